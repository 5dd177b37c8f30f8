# The mixer against SDL_MixAudioFormat and a plain loop, and the stream decoder on a 3-minute
# stream encoded at build time with the packaged Vorbis encoder.
set(bench_stream_wav ${CMAKE_BINARY_DIR}/bench/long_stream.wav)
set(bench_stream ${CMAKE_BINARY_DIR}/bench/long_stream.ogg)
add_custom_command(OUTPUT ${bench_stream}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bench
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/sound/make_stream.py ${bench_stream_wav} 180
  COMMAND oggenc -Q -o ${bench_stream} ${bench_stream_wav}
  COMMAND ${CMAKE_COMMAND} -E remove ${bench_stream_wav}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sound/make_stream.py
  COMMENT "3-minute stream for bench_sound"
  VERBATIM)
add_custom_target(bench_sound_stream ALL DEPENDS ${bench_stream})

add_executable(bench_sound ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp)
target_link_libraries(bench_sound PRIVATE vqcore)
target_compile_definitions(bench_sound PRIVATE VQ_BENCH_STREAM="${bench_stream}")
add_dependencies(bench_sound bench_sound_stream)
