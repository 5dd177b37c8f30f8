@ Register probe of one setjmp/longjmp pair: what the second return from setjmp sees.
    .arm
    .text
    .syntax unified
#include "../common/record_regs.inc"

@ void jump_regs_probe(u32 out[18], setjmp, longjmp, u32 *buf), out[17] = the longjmp value.
@ Calls setjmp with known patterns in r4-r11; after the first return it changes r4-r11 and SP,
@ puts markers in r2, r3 and r12 and calls longjmp. At each return from setjmp it records r0-r14
@ in out[0..14]; out[15] counts the returns, out[16] is the SP at the setjmp call.
    .global jump_regs_probe
    .type jump_regs_probe, %function
jump_regs_probe:
    push {r4-r11, lr}
    sub sp, sp, #12             @ [sp] out, [sp, #4] longjmp, [sp, #8] buf; 48 bytes in all
    str r0, [sp]
    str r2, [sp, #4]
    str r3, [sp, #8]
    mov r12, #0
    str r12, [r0, #60]
    str sp, [r0, #64]
    ldr r4, =0x40404040
    ldr r5, =0x50505050
    ldr r6, =0x60606060
    ldr r7, =0x70707070
    ldr r8, =0x80808080
    ldr r9, =0x90909090
    ldr r10, =0xA0A0A0A0
    ldr r11, =0xB0B0B0B0
    mov r0, r3
    blx r1
    .global jump_regs_landing
    .type jump_regs_landing, %function
jump_regs_landing:
    record_regs
    ldr r1, [r12, #60]
    add r1, r1, #1
    str r1, [r12, #60]
    cmp r1, #1
    bne 1f
    ldr r0, [sp, #8]
    ldr r1, [r12, #68]
    ldr lr, [sp, #4]
    mvn r4, #4
    mvn r5, #5
    mvn r6, #6
    mvn r7, #7
    mvn r8, #8
    mvn r9, #9
    mvn r10, #10
    mvn r11, #11
    ldr r2, =0x22222222
    ldr r3, =0x33333333
    ldr r12, =0xC0C0C0C0
    sub sp, sp, #64
    blx lr
    .word 0xe7f000f0            @ longjmp came back: end the run
1:
    add sp, sp, #12
    pop {r4-r11, pc}
    .ltorg

    .section .note.GNU-stack,"",%progbits
