# The GPU back end against the software rasteriser, and its cost per draw against bare OpenGL.
add_executable(bench_gpu ${CMAKE_CURRENT_LIST_DIR}/gpu_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/gl_bench_scenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_bench_guest.cpp ${CMAKE_SOURCE_DIR}/tests/support/guest_env.cpp)
target_compile_options(bench_gpu PRIVATE -Wall -Wextra)
target_include_directories(bench_gpu PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_gpu PRIVATE vqcore)
target_compile_definitions(bench_gpu PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}")
