# face_detect per capture-sized picture, generic and AVX2. The two flavours
# define the same symbols, so each gets its own binary; `bench_detect` runs both.
foreach(flavour generic avx2)
  set(bench detect_bench_${flavour})
  add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/detect/detect_bench.cpp)
  target_compile_options(${bench} PRIVATE ${PELVORA_WARNINGS})
  target_link_libraries(${bench} PRIVATE pelvora_detect_${flavour} pelvora_detect_photos
    benchmark::benchmark)
endforeach()
add_custom_target(bench_detect
  COMMAND echo "== generic" && $<TARGET_FILE:detect_bench_generic>
  COMMAND echo "== avx2 (-mavx2 -mfma)" && $<TARGET_FILE:detect_bench_avx2>
  DEPENDS detect_bench_generic detect_bench_avx2 USES_TERMINAL VERBATIM)
