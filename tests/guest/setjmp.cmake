# setjmp/longjmp from ARM and Thumb callers, several frames deep, across qsort's callback, and a
# register probe of the jump.
add_guest_library(libc_setjmp
  ARM ${CMAKE_CURRENT_LIST_DIR}/setjmp/jump.c ${CMAKE_CURRENT_LIST_DIR}/setjmp/regs.S
  THUMB ${CMAKE_CURRENT_LIST_DIR}/setjmp/jump_thumb.c
  LDFLAGS -Wl,-Bsymbolic)
