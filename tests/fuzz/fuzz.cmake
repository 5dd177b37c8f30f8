# The loader's libFuzzer target, built with clang++-14 beside the normal build (whatever the
# main compiler is), and a short bounded run over the built fixture libraries as seeds.
find_program(VQ_FUZZ_CXX NAMES clang++-14 clang++)
if(VQ_FUZZ_CXX)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  set(fuzz_bin ${fuzz_dir}/loader_fuzz)
  set(fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/loader_fuzz.cpp ${CMAKE_SOURCE_DIR}/host/elf_file.cpp)
  add_custom_command(OUTPUT ${fuzz_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fuzz_dir}
    COMMAND ${VQ_FUZZ_CXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${fuzz_sources} -o ${fuzz_bin}
    DEPENDS ${fuzz_sources} ${CMAKE_SOURCE_DIR}/host/elf_file.h
    COMMENT "loader fuzzer"
    VERBATIM)
  add_custom_target(loader_fuzz ALL DEPENDS ${fuzz_bin})
  if(VQ_TESTS)
    # Seeds: every fixture library; new inputs go to a corpus folder in the build tree, and a
    # crashing input is written to ${fuzz_dir}/crash-* (keep it as a case in loader_test.cpp).
    add_test(NAME LoaderFuzz
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              sh -c "mkdir -p corpus seeds && cp \"$0\"/*.so seeds/ && \"$1\" -max_total_time=20 -timeout=5 -rss_limit_mb=2048 -artifact_prefix=./ corpus seeds"
              ${GUEST_OUTPUT_DIR} ${fuzz_bin}
      WORKING_DIRECTORY ${fuzz_dir})
    set_tests_properties(LoaderFuzz PROPERTIES TIMEOUT 120)
  endif()
endif()
