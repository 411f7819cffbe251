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

# Every detector built here (libfacedetection and the dlib provider where
# both exist) in both flavours, on the same photos: bench/detect/compare.sh
# runs them one after the other and prints them side by side.
get_property(pelvora_detect_kinds GLOBAL PROPERTY PELVORA_DETECT_KINDS)
get_property(pelvora_face_detector GLOBAL PROPERTY PELVORA_FACE_DETECTOR)
set(pelvora_compare_programs "")
foreach(kind IN LISTS pelvora_detect_kinds)
  foreach(flavour IN LISTS PELVORA_FLAVOURS)
    set(program detect_compare_${kind}_${flavour})
    add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/detect/compare.cpp)
    target_link_libraries(${program} PRIVATE pelvora_warnings)
    if(kind STREQUAL pelvora_face_detector)
      target_link_libraries(${program} PRIVATE pelvora_detect_${flavour})
    else()
      target_link_libraries(${program} PRIVATE pelvora_detect_${kind}_${flavour})
    endif()
    target_link_libraries(${program} PRIVATE pelvora_detect_photos)
    list(APPEND pelvora_compare_programs ${program})
  endforeach()
endforeach()
add_custom_target(bench_detectors
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/detect/compare.sh ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${pelvora_compare_programs} USES_TERMINAL VERBATIM)
