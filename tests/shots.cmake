# One screenshot run per executable, made once and looked at by several tests
# (FIXTURES_REQUIRED shots_generic / shots_avx2, directory in PELVORA_SHOTS).
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  set(PELVORA_SHOTS_${flavour} ${PROJECT_BINARY_DIR}/test-shots/${flavour})
  add_test(NAME shots.run.${flavour}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/shots/run-shots.sh $<TARGET_FILE:pelvora-${flavour}>
            ${PELVORA_SHOTS_${flavour}})
  set_tests_properties(shots.run.${flavour} PROPERTIES FIXTURES_SETUP shots_${flavour} TIMEOUT 2400)
endforeach()

# The generic run again on a display without multisampled configs (Debian
# 13's Xvfb has none; a preloaded shim hides this Xvfb's): the pictures must
# not depend on what the display offers. Left to the plain build, as the
# Wayland run is (its window_samples comes from tests/wayland.cmake): under
# the sanitizers it would repeat the run.
if(NOT PELVORA_SANITIZE AND NOT PELVORA_TSAN)
  add_library(no_multisampling MODULE ${CMAKE_CURRENT_LIST_DIR}/support/no_multisampling.c)
  target_link_libraries(no_multisampling PRIVATE pelvora_warnings ${CMAKE_DL_LIBS})
  add_test(NAME shots.without_multisampling
    COMMAND ${PELVORA_XVFB} ${CMAKE_CURRENT_LIST_DIR}/shots/without-multisampling.sh
            $<TARGET_FILE:pelvora-generic> ${PROJECT_BINARY_DIR}/test-shots/without-multisampling
            $<TARGET_FILE:no_multisampling> $<TARGET_FILE:window_samples> ${PELVORA_SHOTS_generic})
  set_tests_properties(shots.without_multisampling PROPERTIES FIXTURES_REQUIRED shots_generic TIMEOUT 2400
    SKIP_RETURN_CODE 77)
endif()
