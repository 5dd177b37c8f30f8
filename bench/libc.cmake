# The C library's hot imports (memcpy, sprintf) from guest code against native.
add_guest_library(bench_libc_guest ARM ${CMAKE_CURRENT_LIST_DIR}/libc/hot_calls.c LDFLAGS -Wl,-Bsymbolic)

add_executable(bench_libc ${CMAKE_CURRENT_LIST_DIR}/libc_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/guest_env.cpp)
target_compile_options(bench_libc PRIVATE -Wall -Wextra)
target_include_directories(bench_libc PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_libc PRIVATE vqcore)
target_compile_definitions(bench_libc PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}")
add_dependencies(bench_libc bench_libc_guest)
