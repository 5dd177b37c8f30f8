# The "libc torture" library: compiled C in ARM and Thumb objects calling the C library imports
# through the real loader and stubs, checking its own results.
add_guest_library(libc_torture
  ARM ${CMAKE_CURRENT_LIST_DIR}/libc_torture/torture_arm.c
  THUMB ${CMAKE_CURRENT_LIST_DIR}/libc_torture/torture_thumb.c)
