# The meadow's CPU side: the generator, the layout and the per-frame fade.
add_executable(bench_meadow ${CMAKE_CURRENT_LIST_DIR}/meadow/meadow_bench.cpp)
target_link_libraries(bench_meadow PRIVATE pelvora_desktop_generic pelvora_bench_support benchmark::benchmark pelvora_warnings)
