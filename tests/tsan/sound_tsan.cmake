# The sound tests built again with ThreadSanitizer: only the sound model, the mixer and their
# tests, so the build stays small. Not beside AddressSanitizer, which cannot share a process
# with it.
if(NOT VQ_SANITIZE)
  add_executable(sound_tsan_tests
    ${CMAKE_SOURCE_DIR}/java/sound_model.cpp
    ${CMAKE_SOURCE_DIR}/java/mixer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_links.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/sound_model_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/sound_mixer_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/unit/sound_stress_test.cpp)
  target_compile_options(sound_tsan_tests PRIVATE -fsanitize=thread -Wall -Wextra)
  target_link_options(sound_tsan_tests PRIVATE -fsanitize=thread)
  target_include_directories(sound_tsan_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(sound_tsan_tests PRIVATE SDL2::SDL2 GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME SoundThreadSanitizer COMMAND sound_tsan_tests)
  set_tests_properties(SoundThreadSanitizer PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1" TIMEOUT 120)
endif()
