# A game's save and resource code calling the file handlers (stdio, descriptors, stat, mmap).
add_guest_library(guest_files
  ARM ${CMAKE_CURRENT_LIST_DIR}/files/save_game.c
  LDFLAGS -Wl,-Bsymbolic)

# The same kind of code as the native Init of a game that vqhost boots from an APK: its file
# imports are linked by the real loader, its save and data folders come from --save and --data.
add_guest_library(files_run ARM ${CMAKE_CURRENT_LIST_DIR}/files/run_game.c)
add_test_apk(files_run LIBRARY files_run)
