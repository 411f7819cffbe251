# The capture module's conversion, once for any x86-64 and once for AVX2.
pelvora_flavoured_executable(bench_convert_<flavour> SOURCES ${CMAKE_CURRENT_LIST_DIR}/webcam/convert_bench.cpp
  DEFINITIONS PELVORA_FLAVOUR="<flavour>"
  LINK pelvora_convert_<flavour> pelvora_bench_support benchmark::benchmark)
