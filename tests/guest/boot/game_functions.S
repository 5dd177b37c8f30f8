@ Stand-ins for the three game functions the host hooks, as the game has them: Thumb code that
@ begins with push {r4-r7, lr}. Each counts its calls in calls_<name> (exported), remembers its
@ argument in the word after the count, and returns its argument + 100.
    .syntax unified
    .text
    .thumb

    .macro game_function name
    .global \name
    .type \name, %function
    .thumb_func
\name:
    push {r4-r7, lr}
    movs r4, r0
    ldr r5, 1f
2:  add r5, pc                  @ r5 = the counters (pc reads as 2b + 4)
    ldr r6, [r5]
    adds r6, r6, #1
    str r6, [r5]
    str r4, [r5, #4]
    movs r7, #100
    adds r0, r4, r7
    pop {r4-r7, pc}
    .align 2
1:  .word .Lcalls_\name - (2b + 4)
    .size \name, . - \name
    .endm

    game_function DrawViewGameVirtualKey
    game_function DrawManagerImage
    game_function SetCurrentState

    .data
    .align 2
    .macro game_counter name
    .global calls_\name
    .type calls_\name, %object
calls_\name:
.Lcalls_\name:
    .word 0, 0
    .size calls_\name, 8
    .endm

    game_counter DrawViewGameVirtualKey
    game_counter DrawManagerImage
    game_counter SetCurrentState

    .section .note.GNU-stack,"",%progbits
