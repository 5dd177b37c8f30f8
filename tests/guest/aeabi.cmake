# Compiled soft-float C calling the arithmetic imports through pointers, from ARM and Thumb.
add_guest_library(libc_aeabi
  ARM ${CMAKE_CURRENT_LIST_DIR}/aeabi/arith.c ${CMAKE_CURRENT_LIST_DIR}/aeabi/divmod.S
  THUMB ${CMAKE_CURRENT_LIST_DIR}/aeabi/arith_thumb.c
  LDFLAGS -Wl,-Bsymbolic)
