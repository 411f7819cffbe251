# The conversion of camera buffers under libFuzzer, with AddressSanitizer.
# libFuzzer comes with clang and the rest of the build is g++'s, so the
# fuzzer is compiled by a command of its own, and only where clang++ exists.
# The suite runs it for a few seconds; scripts/sanitize.sh fuzz runs 10^6 cases.
find_program(PELVORA_CLANGXX NAMES clang++ clang++-14)
if(PELVORA_CLANGXX)
  set(PELVORA_FUZZER ${PROJECT_BINARY_DIR}/fuzz/convert_fuzz)
  set(fuzz_includes)
  foreach(dir IN LISTS PIPEWIRE_INCLUDE_DIRS)
    list(APPEND fuzz_includes -isystem ${dir})
  endforeach()
  # The conversion itself without comparison tracing: its inner loop would
  # spend most of the time in the tracer, and the harness already aims at the
  # boundaries that matter. UBSan stays with the g++ sanitizer build, where
  # the conversion tests run too; here it would make every case four times slower.
  set(fuzz_flags -std=c++17 -g -O2 -Wall -Wextra -fsanitize=fuzzer,address -fno-omit-frame-pointer
                 -I${PROJECT_SOURCE_DIR}/webcam -I${CMAKE_CURRENT_LIST_DIR}/webcam ${fuzz_includes})
  set(fuzz_convert ${PROJECT_BINARY_DIR}/fuzz/convert.o)
  add_custom_command(OUTPUT ${PELVORA_FUZZER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/fuzz
    COMMAND ${PELVORA_CLANGXX} ${fuzz_flags} -fno-sanitize-coverage=trace-cmp
            -c ${PROJECT_SOURCE_DIR}/webcam/convert.cpp -o ${fuzz_convert}
    COMMAND ${PELVORA_CLANGXX} ${fuzz_flags} ${CMAKE_CURRENT_LIST_DIR}/fuzz/convert_fuzz.cpp
            ${CMAKE_CURRENT_LIST_DIR}/webcam/gst_layout.cpp ${fuzz_convert} -o ${PELVORA_FUZZER}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/convert_fuzz.cpp ${PROJECT_SOURCE_DIR}/webcam/convert.cpp
            ${PROJECT_SOURCE_DIR}/webcam/convert.h ${PROJECT_SOURCE_DIR}/webcam/format_names.h
            ${CMAKE_CURRENT_LIST_DIR}/webcam/gst_layout.cpp ${CMAKE_CURRENT_LIST_DIR}/webcam/gst_layout.h
    COMMENT "Building the conversion fuzzer with clang++"
    VERBATIM)
  add_custom_target(convert_fuzz ALL DEPENDS ${PELVORA_FUZZER})

  # A fixed seed and no corpus: the same few seconds of search on every run,
  # and nothing written unless something is found. Inputs are long enough for
  # four blocks from the start, or the short run would stay at a few bytes.
  # The seed inputs are planar pictures in one block as PipeWire 1.4's
  # GStreamer sink sends them (its luma stride, its frame size), which a few
  # seconds of search from nothing seldom reach.
  file(GLOB fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds/*)
  list(JOIN fuzz_seeds "," fuzz_seeds)
  add_test(NAME fuzz.convert
    COMMAND ${PELVORA_FUZZER} -seed=1 -max_total_time=5 -len_control=0 -max_len=128 -print_final_stats=1
            -seed_inputs=${fuzz_seeds} -artifact_prefix=${PROJECT_BINARY_DIR}/fuzz/)
  set_tests_properties(fuzz.convert PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endif()
