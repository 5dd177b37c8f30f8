# Fixture games for start-up, the frame driver and the headless harness, run through vqhost.
set(RUN_GAME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/run/game.c)
foreach(variant game finish_in_init finish_early runaway no_render no_init clear pause_spin)
  string(TOUPPER ${variant} macro)
  set(defines)
  if(NOT variant STREQUAL "game")
    set(defines -DRUN_${macro})
  endif()
  add_guest_library(run_${variant} ARM ${RUN_GAME_SOURCE} CFLAGS ${defines})
  add_test_apk(run_${variant} LIBRARY run_${variant} DATA)
endforeach()

# An archive without the game library, and a non-archive.
set(RUN_NOLIB_APK ${GUEST_OUTPUT_DIR}/run_nolib.apk)
add_custom_command(OUTPUT ${RUN_NOLIB_APK}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pack-apk ${RUN_NOLIB_APK}
          assets/readme.txt=${CMAKE_CURRENT_LIST_DIR}/run/game.c
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-apk ${CMAKE_CURRENT_LIST_DIR}/run/game.c
  COMMENT "test apk run_nolib.apk"
  VERBATIM)
add_custom_target(run_nolib_apk ALL DEPENDS ${RUN_NOLIB_APK})
set_property(GLOBAL APPEND PROPERTY VQ_GUEST_TARGETS run_nolib_apk)
