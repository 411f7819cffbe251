# face_detect per capture-sized picture, generic and AVX2. The two flavours
# define the same symbols, so each gets its own binary; scripts/bench.sh sets
# the two side by side, and `bench_detect` runs both.
pelvora_flavoured_executable(bench_detect_<flavour> SOURCES ${CMAKE_CURRENT_LIST_DIR}/detect/detect_bench.cpp
  DEFINITIONS PELVORA_FLAVOUR="<flavour>"
  LINK pelvora_detect_<flavour> pelvora_detect_photos pelvora_bench_support benchmark::benchmark)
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
  set(program detect_compare_${kind}_<flavour>)
  if(kind STREQUAL pelvora_face_detector)
    set(detect pelvora_detect_<flavour>)
  else()
    set(detect pelvora_detect_${kind}_<flavour>)
  endif()
  pelvora_flavoured_executable(${program} SOURCES ${CMAKE_CURRENT_LIST_DIR}/detect/compare.cpp
    LINK ${detect} pelvora_detect_photos)
  list(TRANSFORM PELVORA_FLAVOURS PREPEND detect_compare_${kind}_ OUTPUT_VARIABLE programs)
  list(APPEND pelvora_compare_programs ${programs})
endforeach()
add_custom_target(bench_detectors
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/detect/compare.sh ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${pelvora_compare_programs} USES_TERMINAL VERBATIM)

# One face_detect call, for callgrind's instruction count
# (bench/detect/count.sh, part of scripts/bench.sh).
pelvora_flavoured_executable(detect_count_<flavour> SOURCES ${CMAKE_CURRENT_LIST_DIR}/detect/detect_count.cpp
  LINK pelvora_detect_<flavour> pelvora_detect_photos)
