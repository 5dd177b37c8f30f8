@ Hand-written ARM routines for the guest runtime tests: register and stack probes, raw memory
@ accesses of every width, and instructions that must end the run.
    .arm
    .text
    .syntax unified

    .global get_sp
    .type get_sp, %function
get_sp:                         @ u32 get_sp(void): the stack pointer at entry
    mov r0, sp
    bx lr

    .global get_cpsr
    .type get_cpsr, %function
get_cpsr:                       @ u32 get_cpsr(void)
    mrs r0, cpsr
    bx lr

    .global read32
    .type read32, %function
read32:                         @ u32 read32(u32 addr)
    ldr r0, [r0]
    bx lr

    .global write32
    .type write32, %function
write32:                        @ void write32(u32 addr, u32 value)
    str r1, [r0]
    bx lr

    .global read64
    .type read64, %function
read64:                         @ u64 read64(u32 addr): two words through ldrd
    mov r2, r0
    ldrd r0, r1, [r2]
    bx lr

    .global write64
    .type write64, %function
write64:                        @ void write64(u32 addr, u64 value in r2:r3)
    strd r2, r3, [r0]
    bx lr

    .global write8
    .type write8, %function
write8:                         @ void write8(u32 addr, u8 value)
    strb r1, [r0]
    bx lr

    .global read16
    .type read16, %function
read16:                         @ u32 read16(u32 addr)
    ldrh r0, [r0]
    bx lr

    .global undefined_insn
    .type undefined_insn, %function
undefined_insn:                 @ a permanently undefined encoding
    .word 0xe7f000f0
    bx lr

    .global svc_3
    .type svc_3, %function
svc_3:
    svc #3
    bx lr

    .global svc_10000
    .type svc_10000, %function
svc_10000:
    svc #0x10000
    bx lr

    .global clobber_and_call
    .type clobber_and_call, %function
clobber_and_call:               @ u32 clobber_and_call(u32 (*fn)(u32), u32 x): sets r4-r11 to
    push {r4-r11, lr}           @ known values, calls fn(x), returns fn(x) + r4 + ... + r11
    mov r4, #4
    mov r5, #5
    mov r6, #6
    mov r7, #7
    mov r8, #8
    mov r9, #9
    mov r10, #10
    mov r11, #11
    mov r2, r0
    mov r0, r1
    blx r2
    add r0, r0, r4
    add r0, r0, r5
    add r0, r0, r6
    add r0, r0, r7
    add r0, r0, r8
    add r0, r0, r9
    add r0, r0, r10
    add r0, r0, r11
    pop {r4-r11, pc}

@ Coprocessor instructions, each one instruction after the function's start. The guest CPU has
@ no coprocessors: each is an undefined instruction once it executes.
    .global coproc_mrc
    .type coproc_mrc, %function
coproc_mrc:                     @ u32 coproc_mrc(u32 take): reads p15's thread register when take is not 0
    cmp r0, #0
    mrcne p15, 0, r0, c13, c0, 3
    moveq r0, #7
    bx lr

    .global coproc_mcr
    .type coproc_mcr, %function
coproc_mcr:
    mov r0, #0
    mcr p15, 0, r0, c7, c10, 5
    bx lr

    .global coproc_cdp
    .type coproc_cdp, %function
coproc_cdp:
    nop
    cdp p3, 0, c1, c2, c3, 0
    bx lr

    .global coproc_ldc
    .type coproc_ldc, %function
coproc_ldc:
    nop
    ldc p4, c0, [sp]
    bx lr

    .global coproc_mrrc
    .type coproc_mrrc, %function
coproc_mrrc:
    nop
    mrrc p6, 0, r0, r1, c2
    bx lr

    .thumb
    .global thumb_coproc_mrc
    .type thumb_coproc_mrc, %function
    .thumb_func
thumb_coproc_mrc:               @ mrc p15, 0, r0, c13, c0, 3 in its 32-bit Thumb form
    nop
    .short 0xee1d, 0x0f70
    bx lr
    .arm

    .section .note.GNU-stack,"",%progbits
