# Mutated game libraries booted through the real host: the built fixture libraries and the demo's
# library are the seed corpus; each case is a fixed, seeded set of structure-aware mutations
# packed into an APK and run with --headless under a time and a memory limit (see boot_fuzz.py).
# A failing case prints its seed, mutations and rerun command, and keeps its APK in
# ${CMAKE_BINARY_DIR}/fuzz/boot/failed/.
if(VQ_TESTS)
  if(VQ_SANITIZE)
    # The sanitized host starts several times slower: fewer cases, a longer limit each. The
    # library that nests host-to-guest calls to the bound builds a recompiler per depth, which
    # takes longer than the limit there; its own test covers it.
    set(boot_fuzz_args --cases 64 --seconds 12 --sanitized --skip hard_nested_qsort.so)
  else()
    set(boot_fuzz_args --cases 200 --seconds 4)
  endif()
  add_test(NAME BootFuzz
    COMMAND sh -c "py=$0 script=$1 host=$2 out=$3 guest=$4; shift 4; exec \"$py\" \"$script\" --host \"$host\" --out \"$out\" --jobs 4 --frames 2 \"$@\" \"$guest\"/*.so"
            ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/boot_fuzz.py $<TARGET_FILE:vqhost>
            ${CMAKE_BINARY_DIR}/fuzz/boot ${GUEST_OUTPUT_DIR} ${boot_fuzz_args})
  set_tests_properties(BootFuzz PROPERTIES TIMEOUT 240 PROCESSORS 4)
  if(NOT VQ_SANITIZE)
    # The fuzzer's own verdicts, on stand-in hosts (the host's build does not matter to them).
    add_test(NAME BootFuzzVerdicts COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/boot_fuzz_verdicts.py)
    set_tests_properties(BootFuzzVerdicts PROPERTIES TIMEOUT 60)
  endif()
endif()
