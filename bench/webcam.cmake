# The capture module's conversion, once for any x86-64 and once for AVX2.
foreach(flavour generic avx2)
  add_executable(webcam_convert_bench_${flavour} ${CMAKE_CURRENT_LIST_DIR}/webcam/convert_bench.cpp
    ${PROJECT_SOURCE_DIR}/webcam/convert.cpp)
  target_include_directories(webcam_convert_bench_${flavour} PRIVATE ${PROJECT_SOURCE_DIR}/webcam)
  target_include_directories(webcam_convert_bench_${flavour} SYSTEM PRIVATE ${PIPEWIRE_INCLUDE_DIRS})
  target_compile_options(webcam_convert_bench_${flavour} PRIVATE ${PELVORA_WARNINGS})
  target_link_libraries(webcam_convert_bench_${flavour} PRIVATE benchmark::benchmark_main)
endforeach()
target_compile_options(webcam_convert_bench_avx2 PRIVATE -mavx2 -mfma)
