# Start-up, step by step in a real window, and the real executables from exec
# to their first frame (run it under tests/with-xvfb.sh). The preloaded shim
# marks the first presented frame; the runs with face tracking get a private
# PipeWire session and the virtual camera from the webcam tests' fixtures.
add_library(first_swap MODULE ${CMAKE_CURRENT_LIST_DIR}/startup/first_swap.c)
# Preloaded ahead of everything, so it must not bring a sanitizer runtime along.
target_compile_options(first_swap PRIVATE -fno-sanitize=all)
target_link_libraries(first_swap PRIVATE pelvora_warnings)
target_include_directories(first_swap PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_options(first_swap PRIVATE -fno-sanitize=all)
target_link_libraries(first_swap PRIVATE ${CMAKE_DL_LIBS})

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup/startup_bench.cpp)
target_link_libraries(bench_startup PRIVATE pelvora_warnings)
target_compile_definitions(bench_startup PRIVATE PELVORA_BUILD_DIR="${PROJECT_BINARY_DIR}"
  PELVORA_GENERIC_EXE="$<TARGET_FILE:pelvora-generic>" PELVORA_AVX2_EXE="$<TARGET_FILE:pelvora-avx2>"
  FIRST_SWAP_SHIM="$<TARGET_FILE:first_swap>")
target_link_libraries(bench_startup PRIVATE pelvora_desktop_generic pelvora_webcam_fixtures
  pelvora_bench_support benchmark::benchmark)
add_dependencies(bench_startup first_swap pelvora-generic pelvora-avx2 virtual-camera pelvora_assets)
