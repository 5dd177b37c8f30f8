# The printf family called from compiled C, with register, stack and va_list arguments; the
# same source built once as ARM and once as Thumb code.
add_guest_library(libc_format_arm ARM ${CMAKE_CURRENT_LIST_DIR}/libc_format/format.c LDFLAGS -Wl,-Bsymbolic)
add_guest_library(libc_format_thumb THUMB ${CMAKE_CURRENT_LIST_DIR}/libc_format/format.c LDFLAGS -Wl,-Bsymbolic)
