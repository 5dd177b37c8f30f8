# The heap and runtime-support imports called from compiled C, every function guarded by the
# stack protector.
add_guest_library(runtime_support
  ARM ${CMAKE_CURRENT_LIST_DIR}/runtime_support/support.c ${CMAKE_CURRENT_LIST_DIR}/runtime_support/abort_call.S
  CFLAGS -fstack-protector-all)
