@ Data words for the loader tests, in a fixed relocation order (the library is linked with
@ -z nocombreloc, so its REL table follows this file): the four data objects the host supplies,
@ a second reference to each of two of them, an import referenced as data, and words moved by
@ R_ARM_RELATIVE and R_ARM_ABS32.
    .syntax unified
    .data
    .align 2
    .global data_objects
    .type data_objects, %object
data_objects:
    .word __sF                  @ [0] the standard records: the first supplied object
    .word __page_size           @ [1] a slot of its own after the 252-byte records
    .word __sF + 84             @ [2] the same records, plus the stdout offset
    .word __page_size           @ [3] a second, different slot
    .word __dso_handle          @ [4]
    .word __stack_chk_guard     @ [5]
    .word loader_probe          @ [6] the first import: its stub address
    .size data_objects, . - data_objects

    .global shared_value
    .type shared_value, %object
shared_value:
    .word 7
    .size shared_value, 4

local_value:
    .word 11

    .global moved_words
    .type moved_words, %object
moved_words:
    .word local_value           @ [0] R_ARM_RELATIVE: image offset + base
    .word shared_value + 8      @ [1] R_ARM_ABS32 against an exported symbol, addend 8 in place
    .size moved_words, 8

    .section .note.GNU-stack,"",%progbits
