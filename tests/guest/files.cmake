# A game's save and resource code calling the file handlers (stdio, descriptors, stat, mmap).
add_guest_library(guest_files
  ARM ${CMAKE_CURRENT_LIST_DIR}/files/save_game.c
  LDFLAGS -Wl,-Bsymbolic)
