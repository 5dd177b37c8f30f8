# The software presenter: the present step against bare SDL, and --fast-present against the full path.
add_executable(bench_present ${CMAKE_CURRENT_LIST_DIR}/present_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/guest_env.cpp)
target_compile_options(bench_present PRIVATE -Wall -Wextra)
target_include_directories(bench_present PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_present PRIVATE vqcore)
target_compile_definitions(bench_present PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}"
  VQ_HOST_BINARY="$<TARGET_FILE:vqhost>" VQ_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
