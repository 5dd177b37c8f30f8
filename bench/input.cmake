# Input: from a pushed SDL event to the game's Event, and the steering hooks per game tick.
add_guest_library(bench_input_guest ARM ${CMAKE_SOURCE_DIR}/tests/guest/input/game.c CFLAGS -DINPUT_QUIET
  LDFLAGS -Wl,--section-start=.heropos=0x3d30bc)

add_executable(bench_input ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp)
target_compile_options(bench_input PRIVATE -Wall -Wextra)
target_link_libraries(bench_input PRIVATE vqcore)
target_compile_definitions(bench_input PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}")
add_dependencies(bench_input bench_input_guest)
