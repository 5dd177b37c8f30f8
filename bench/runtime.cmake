# Guest execution against native code and qemu-arm, and the cost of one import round trip.
add_guest_library(bench_kernel_guest ARM ${CMAKE_CURRENT_LIST_DIR}/kernel/kernel.c LDFLAGS -Wl,-Bsymbolic)

set(qemu_kernel ${CMAKE_BINARY_DIR}/bench/kernel_qemu_arm)
add_custom_command(OUTPUT ${qemu_kernel}
  COMMAND ${GUEST_CC} -O2 -static -march=armv5te -marm -o ${qemu_kernel}
          ${CMAKE_CURRENT_LIST_DIR}/kernel/qemu_main.c ${CMAKE_CURRENT_LIST_DIR}/kernel/kernel.c
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kernel/qemu_main.c ${CMAKE_CURRENT_LIST_DIR}/kernel/kernel.c
  COMMENT "static ARM kernel for qemu-arm"
  VERBATIM)
add_custom_target(bench_kernel_qemu ALL DEPENDS ${qemu_kernel})

add_executable(bench_runtime ${CMAKE_CURRENT_LIST_DIR}/runtime_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/kernel/kernel.c
  ${CMAKE_SOURCE_DIR}/tests/support/guest_env.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/kernel/kernel.c PROPERTIES COMPILE_OPTIONS "-O2")
target_include_directories(bench_runtime PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_runtime PRIVATE vqcore)
target_compile_definitions(bench_runtime PRIVATE VQ_GUEST_DIR="${GUEST_OUTPUT_DIR}"
  VQ_QEMU_KERNEL="${qemu_kernel}")
add_dependencies(bench_runtime bench_kernel_guest bench_kernel_qemu)
