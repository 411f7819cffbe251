# What the benchmark programs share: the figure lines that scripts/bench.sh
# gathers into its table, and a wall clock.
add_library(pelvora_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/figures.cpp)
target_include_directories(pelvora_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(pelvora_bench_support PRIVATE pelvora_warnings)
