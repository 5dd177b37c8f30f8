# A library shaped like the game for the boot sequence: initialisers, JNI_OnLoad, the three
# hooked game functions and the global their predicate reads.
add_guest_library(boot_game
  ARM ${CMAKE_CURRENT_LIST_DIR}/boot/boot.c ${CMAKE_CURRENT_LIST_DIR}/hooks/callers.S
  THUMB ${CMAKE_CURRENT_LIST_DIR}/boot/game_functions.S)
