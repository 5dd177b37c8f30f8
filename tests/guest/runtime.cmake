# The guest runtime's own fixture: argument passing, stack use, nesting, memory access through
# the recompiler, variadic imports and faulting instructions, in ARM and Thumb code.
add_guest_library(guest_runtime
  ARM ${CMAKE_CURRENT_LIST_DIR}/runtime/runtime_arm.S ${CMAKE_CURRENT_LIST_DIR}/runtime/calls.c
  THUMB ${CMAKE_CURRENT_LIST_DIR}/runtime/calls_thumb.c
  LDFLAGS -Wl,-Bsymbolic)
