# One screenshot run per executable, made once and looked at by several tests
# (FIXTURES_REQUIRED shots_generic / shots_avx2, directory in PELVORA_SHOTS).
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  set(PELVORA_SHOTS_${flavour} ${PROJECT_BINARY_DIR}/test-shots/${flavour})
  add_test(NAME shots.run.${flavour}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/shots/run-shots.sh $<TARGET_FILE:pelvora-${flavour}>
            ${PELVORA_SHOTS_${flavour}})
  set_tests_properties(shots.run.${flavour} PROPERTIES FIXTURES_SETUP shots_${flavour} TIMEOUT 2400)
endforeach()
