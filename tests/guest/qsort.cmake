# qsort called from compiled C with ARM and Thumb comparators, nested sorts, and a register probe.
add_guest_library(libc_qsort
  ARM ${CMAKE_CURRENT_LIST_DIR}/qsort/sort.c ${CMAKE_CURRENT_LIST_DIR}/qsort/probe.S
  THUMB ${CMAKE_CURRENT_LIST_DIR}/qsort/sort_thumb.c
  LDFLAGS -Wl,-Bsymbolic)
