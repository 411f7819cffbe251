# face_detect per capture-sized picture, generic and AVX2. The two flavours
# define the same symbols, so each gets its own binary; scripts/bench.sh sets
# the two side by side, and `bench_detect` runs both.
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  set(bench bench_detect_${flavour})
  add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/detect/detect_bench.cpp)
    target_compile_definitions(${bench} PRIVATE PELVORA_FLAVOUR="${flavour}")
target_link_libraries(${bench} PRIVATE pelvora_detect_${flavour} pelvora_detect_photos
    pelvora_bench_support benchmark::benchmark pelvora_warnings)
endforeach()
add_custom_target(bench_detect
  COMMAND echo "== generic" && $<TARGET_FILE:bench_detect_generic>
  COMMAND echo "== avx2 (-mavx2 -mfma)" && $<TARGET_FILE:bench_detect_avx2>
  DEPENDS bench_detect_generic bench_detect_avx2 USES_TERMINAL VERBATIM)
