@ abort called from a known place: the return address is call_abort + 4.
    .syntax unified
    .arm
    .text
    .global call_abort
    .type call_abort, %function
call_abort:
    bl abort(PLT)
    bx lr
    .size call_abort, . - call_abort

    .section .note.GNU-stack,"",%progbits
