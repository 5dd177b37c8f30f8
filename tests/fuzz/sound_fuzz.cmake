# The sound decoders' libFuzzer target, built with clang beside the normal build like the
# loader's, and a short bounded run seeded with the sound fixtures and the demo's sounds.
find_program(VQ_FUZZ_CC NAMES clang-14 clang)
if(VQ_FUZZ_CXX AND VQ_FUZZ_CC)
  set(sound_fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  set(sound_fuzz_bin ${sound_fuzz_dir}/sound_fuzz)
  set(sound_fuzz_flags -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  # The packaged decoder itself is not ours to mend: it gets the address checks but not the
  # undefined-behaviour ones (its shifts and sums overflow harmlessly on fuzzed input).
  set(stb_flags -g -O1 -fsanitize=fuzzer-no-link,address)
  set(stb_object ${sound_fuzz_dir}/stb_vorbis_decoder.o)
  set(sound_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/sound_fuzz.cpp ${CMAKE_SOURCE_DIR}/java/sound_decoders.cpp)
  add_custom_command(OUTPUT ${sound_fuzz_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sound_fuzz_dir}
    COMMAND ${VQ_FUZZ_CC} ${stb_flags} -I/usr/include/stb -w -c
            ${CMAKE_CURRENT_LIST_DIR}/stb_vorbis_decoder.c -o ${stb_object}
    COMMAND ${VQ_FUZZ_CXX} -std=c++20 ${sound_fuzz_flags} -I${CMAKE_SOURCE_DIR} -I/usr/include/stb
            ${sound_fuzz_sources} ${stb_object} -o ${sound_fuzz_bin}
    DEPENDS ${sound_fuzz_sources} ${CMAKE_CURRENT_LIST_DIR}/stb_vorbis_decoder.c ${CMAKE_SOURCE_DIR}/java/sound.h
    COMMENT "sound fuzzer"
    VERBATIM)
  add_custom_target(sound_fuzz ALL DEPENDS ${sound_fuzz_bin})
  if(VQ_TESTS)
    # A crashing input is written to ${sound_fuzz_dir}/sound-crash-* (keep it as a case in
    # sound_loading_test.cpp). The decoder's set-up may take seconds on a huge codebook under
    # the sanitizers, and longer on a busy machine: only a far longer run counts as a hang.
    # The seeds include the hostile streams of the sound-bounds game: a decompression bomb (18 KB
    # that decode to 1 GiB) and a stream that claims 2^32 frames. The target decodes to at most
    # 16 MiB of samples; an allocation of more than 256 MiB means the decoder went past that
    # bound (or trusted a claimed length), and the fuzzer reports it as a crash.
    add_test(NAME SoundFuzz
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              sh -c "mkdir -p sound-corpus sound-seeds && cp \"$0\"/sound_fixture.raw/*.ogg \"$0\"/sound_bounds.raw/*.ogg \"$0\"/sound_fixture.data/Tarnix/com.tarnix.velkin/SE/*.wav sound-seeds/ && \"$1\" -max_total_time=20 -timeout=30 -rss_limit_mb=1024 -malloc_limit_mb=256 -max_len=16384 -artifact_prefix=./sound- sound-corpus sound-seeds"
              ${GUEST_OUTPUT_DIR} ${sound_fuzz_bin}
      WORKING_DIRECTORY ${sound_fuzz_dir})
    set_tests_properties(SoundFuzz PROPERTIES TIMEOUT 120)
  endif()
endif()
