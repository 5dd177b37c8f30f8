# Sound fixtures: effects in a data folder and streams in an APK (whose library is the JNI
# fixture; the sound tests place that library themselves and call the methods through it).
set(SOUND_DATA ${GUEST_OUTPUT_DIR}/sound_fixture.data)
set(SOUND_SE ${SOUND_DATA}/Tarnix/com.tarnix.velkin/SE)
set(SOUND_RAW ${GUEST_OUTPUT_DIR}/sound_fixture.raw)
set(SOUND_STREAMS melody stereo empty headers cut)
set(SOUND_FILES ${SOUND_SE}/tone.wav ${SOUND_SE}/tone8.wav)
set(SOUND_ENTRIES)
foreach(stream ${SOUND_STREAMS})
  list(APPEND SOUND_FILES ${SOUND_RAW}/${stream}.ogg)
  list(APPEND SOUND_ENTRIES res/raw/${stream}.ogg=${SOUND_RAW}/${stream}.ogg)
endforeach()
add_custom_command(OUTPUT ${SOUND_FILES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/sound/make_sounds.py ${SOUND_SE} ${SOUND_RAW}
  COMMAND ${CMAKE_COMMAND} -E touch ${SOUND_DATA}/Tarnix/com.tarnix.velkin/resources.mzq
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sound/make_sounds.py ${CMAKE_SOURCE_DIR}/demo/ogg_vorbis.py
  COMMENT "sound fixtures"
  VERBATIM)
add_custom_target(sound_fixture_files ALL DEPENDS ${SOUND_FILES})
set_property(GLOBAL APPEND PROPERTY VQ_GUEST_TARGETS sound_fixture_files)
add_test_apk(sound_fixture LIBRARY guest_jni_arm ENTRIES ${SOUND_ENTRIES})
add_dependencies(sound_fixture_apk sound_fixture_files)
