@ Callers for hooked functions. Each loads r4-r7 with known values, calls fn(arg), and returns
@ the result in r0 and in r1 a mask of what the call failed to preserve: bits 0-3 for r4-r7,
@ bit 4 for sp. probe_call calls from ARM state, probe_call_thumb from Thumb state.
    .syntax unified
    .text

    .arm
    .global probe_call
    .type probe_call, %function
probe_call:                     @ u32 probe_call(fn, arg)
    push {r4-r8, lr}
    mov ip, r0
    mov r0, r1
    ldr r4, =0x44444444
    ldr r5, =0x55555555
    ldr r6, =0x66666666
    ldr r7, =0x77777777
    mov r8, sp
    blx ip
    mov r1, #0
    ldr r2, =0x44444444
    cmp r4, r2
    orrne r1, r1, #1
    ldr r2, =0x55555555
    cmp r5, r2
    orrne r1, r1, #2
    ldr r2, =0x66666666
    cmp r6, r2
    orrne r1, r1, #4
    ldr r2, =0x77777777
    cmp r7, r2
    orrne r1, r1, #8
    cmp r8, sp
    orrne r1, r1, #16
    pop {r4-r8, pc}
    .ltorg
    .size probe_call, . - probe_call

    .thumb
    .global probe_call_thumb
    .type probe_call_thumb, %function
    .thumb_func
probe_call_thumb:               @ u32 probe_call_thumb(fn, arg)
    push {r4-r7, lr}
    mov r12, r0
    movs r0, r1
    ldr r4, =0x44444444
    ldr r5, =0x55555555
    ldr r6, =0x66666666
    ldr r7, =0x77777777
    mov r3, sp
    push {r3}                   @ sp before the call is kept on the stack
    blx r12
    pop {r3}
    movs r1, #0
    ldr r2, =0x44444444
    cmp r4, r2
    beq 1f
    adds r1, #1
1:  ldr r2, =0x55555555
    cmp r5, r2
    beq 2f
    adds r1, #2
2:  ldr r2, =0x66666666
    cmp r6, r2
    beq 3f
    adds r1, #4
3:  ldr r2, =0x77777777
    cmp r7, r2
    beq 4f
    adds r1, #8
4:  mov r2, sp
    cmp r2, r3
    beq 5f
    adds r1, #16
5:  pop {r4-r7, pc}
    .ltorg
    .size probe_call_thumb, . - probe_call_thumb

    .section .note.GNU-stack,"",%progbits
