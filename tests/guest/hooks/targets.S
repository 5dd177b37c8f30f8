@ Thumb functions to hook. Each hookable one begins with push {r4-r7, lr}, clobbers r4-r7 and
@ restores them from what the prologue pushed, and returns arg + its number * 0x100 + 1, so a
@ run shows in the result. not_hookable begins with push {r4, lr}.
    .syntax unified
    .text
    .thumb

    .irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
    .global hookable_\n
    .type hookable_\n, %function
    .thumb_func
hookable_\n:
    push {r4-r7, lr}
    movs r4, #0
    movs r5, #0
    movs r6, #0
    movs r7, #\n
    lsls r7, r7, #8
    adds r7, r7, #1
    adds r0, r0, r7
    pop {r4-r7, pc}
    .size hookable_\n, . - hookable_\n
    .endr

    .global not_hookable
    .type not_hookable, %function
    .thumb_func
not_hookable:
    push {r4, lr}
    adds r0, r0, #1
    pop {r4, pc}
    .size not_hookable, . - not_hookable

    .section .note.GNU-stack,"",%progbits
