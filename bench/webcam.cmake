# The capture module's conversion, once for any x86-64 and once for AVX2.
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  set(bench bench_convert_${flavour})
  add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/webcam/convert_bench.cpp ${PROJECT_SOURCE_DIR}/webcam/convert.cpp)
  target_include_directories(${bench} PRIVATE ${PROJECT_SOURCE_DIR}/webcam)
  target_include_directories(${bench} SYSTEM PRIVATE ${PIPEWIRE_INCLUDE_DIRS})
    target_compile_options(${bench} PRIVATE ${PELVORA_FLAVOUR_FLAGS_${flavour}})
  target_compile_definitions(${bench} PRIVATE PELVORA_FLAVOUR="${flavour}")
target_link_libraries(${bench} PRIVATE pelvora_bench_support benchmark::benchmark pelvora_warnings)
endforeach()

