# The software rasteriser against Mesa's llvmpipe on the same scenes.
add_executable(bench_gl ${CMAKE_CURRENT_LIST_DIR}/gl_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/gl_bench_scenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gl_bench_desktop.cpp ${CMAKE_CURRENT_LIST_DIR}/gl_bench_overlays.cpp ${CMAKE_CURRENT_LIST_DIR}/gl_bench_guest.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/guest_env.cpp)
target_compile_options(bench_gl PRIVATE -Wall -Wextra)
target_include_directories(bench_gl PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_gl PRIVATE vqcore)
target_compile_definitions(bench_gl PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}")
