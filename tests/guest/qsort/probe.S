@ Register probe around one qsort call, and a comparator that leaves its CPU in disarray.
    .arm
    .text
    .syntax unified
#include "../common/record_regs.inc"

@ void qsort_regs_probe(u32 out[17], u32 qsort, const u32 args[4])
@ Loads args into r0-r3 and known patterns into r4-r12, calls qsort, and records r0-r14 as
@ they are after the call in out[0..14]; out[16] is the SP at the call.
    .global qsort_regs_probe
    .type qsort_regs_probe, %function
qsort_regs_probe:
    push {r0, r4-r11, lr}       @ out at [sp]; 40 bytes keep the stack 8-aligned
    str sp, [r0, #64]
    mov lr, r1
    ldm r2, {r0-r3}
    ldr r4, =0x44444444
    ldr r5, =0x55555555
    ldr r6, =0x66666666
    ldr r7, =0x77777777
    ldr r8, =0x88888888
    ldr r9, =0x99999999
    ldr r10, =0xAAAAAAAA
    ldr r11, =0xBBBBBBBB
    ldr r12, =0xCCCCCCCC
    blx lr
    .global qsort_regs_probe_return
    .type qsort_regs_probe_return, %function
qsort_regs_probe_return:
    record_regs
    add sp, sp, #4
    pop {r4-r11, pc}
    .ltorg

@ int compare_ints_trashing(const int *a, const int *b): compares, then overwrites every
@ register it may reach (callee-saved ones and SP included) before returning.
    .global compare_ints_trashing
    .type compare_ints_trashing, %function
compare_ints_trashing:
    ldr r2, [r0]
    ldr r3, [r1]
    mov r0, #0
    cmp r2, r3
    movlt r0, #-1
    movgt r0, #1
    mov r1, #0xDE
    mov r2, r1
    mov r3, r1
    mov r4, r1
    mov r5, r1
    mov r6, r1
    mov r7, r1
    mov r8, r1
    mov r9, r1
    mov r10, r1
    mov r11, r1
    mov r12, r1
    sub sp, sp, #0x100
    msr cpsr_f, #0xF0000000
    bx lr

    .section .note.GNU-stack,"",%progbits
