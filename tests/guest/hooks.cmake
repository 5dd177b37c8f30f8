# Thumb hook targets and the ARM and Thumb callers that check what a call preserved. No
# initialisers, no JNI_OnLoad and none of the game's hooked functions: it also serves as the
# library that boots with nothing to run.
add_guest_library(hook_targets
  ARM ${CMAKE_CURRENT_LIST_DIR}/hooks/callers.S
  THUMB ${CMAKE_CURRENT_LIST_DIR}/hooks/targets.S)
