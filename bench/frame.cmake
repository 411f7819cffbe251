# One frame on the main thread in a real window (run it under tests/with-xvfb.sh):
# simulation and posing against raylib's re-skinning, then the draw passes.
add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame/frame_bench.cpp)
target_compile_definitions(bench_frame PRIVATE PELVORA_BUILD_DIR="${PROJECT_BINARY_DIR}")
target_link_libraries(bench_frame PRIVATE pelvora_desktop_generic pelvora_bench_support
  benchmark::benchmark pelvora_warnings)
add_dependencies(bench_frame pelvora_assets)

# Frame 240 for callgrind's instruction count, pass by pass
# (bench/frame/count.sh, part of scripts/bench.sh).
add_executable(frame_count ${CMAKE_CURRENT_LIST_DIR}/frame/frame_count.cpp)
target_compile_definitions(frame_count PRIVATE PELVORA_BUILD_DIR="${PROJECT_BINARY_DIR}")
target_link_libraries(frame_count PRIVATE pelvora_desktop_generic pelvora_bench_support pelvora_warnings)
add_dependencies(frame_count pelvora_assets)
