# The sound-bounds game (sound_bounds/game.c runs a script of sound calls) in an APK of hostile
# files made by sound_bounds/make_files.py (with loose copies of two streams, seeds for the
# sound fuzzer); the tests lay out its data folder and script.
add_guest_library(sound_bounds ARM ${CMAKE_CURRENT_LIST_DIR}/sound_bounds/game.c)
set(SOUND_BOUNDS_APK ${GUEST_OUTPUT_DIR}/sound_bounds.apk)
set(SOUND_BOUNDS_RAW ${GUEST_OUTPUT_DIR}/sound_bounds.raw)
add_custom_command(OUTPUT ${SOUND_BOUNDS_APK} ${SOUND_BOUNDS_RAW}/bomb.ogg ${SOUND_BOUNDS_RAW}/forged0.ogg
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/sound_bounds/make_files.py ${SOUND_BOUNDS_APK}
          ${GUEST_OUTPUT_DIR}/sound_bounds.so ${SOUND_BOUNDS_RAW}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sound_bounds/make_files.py ${CMAKE_SOURCE_DIR}/demo/ogg_vorbis.py sound_bounds
          ${GUEST_OUTPUT_DIR}/sound_bounds.so
  COMMENT "sound bounds apk"
  VERBATIM)
add_custom_target(sound_bounds_apk ALL DEPENDS ${SOUND_BOUNDS_APK})
set_property(GLOBAL APPEND PROPERTY VQ_GUEST_TARGETS sound_bounds_apk)
