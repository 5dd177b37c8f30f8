@ __aeabi_uldivmod returns quotient and remainder in r0-r3, which C cannot express: this
@ routine makes the call and stores both.
    .arm
    .text
    .syntax unified

    .global call_uldivmod
    .type call_uldivmod, %function
call_uldivmod:                  @ void call_uldivmod(fn, u64 out[2], u64 n in r2:r3, u64 d on the stack)
    push {r1, r4, r5, lr}       @ keeps out; 16 bytes keep the stack 8-aligned
    mov r12, r0
    mov r0, r2
    mov r1, r3
    ldr r2, [sp, #16]
    ldr r3, [sp, #20]
    blx r12
    ldr r12, [sp]
    stmia r12, {r0-r3}
    pop {r1, r4, r5, pc}

    .section .note.GNU-stack,"",%progbits
