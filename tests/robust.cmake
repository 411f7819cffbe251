# Robustness of the real executable: broken model files beside a copy of it.
# (The sanitizer, fuzzing and soak runs: scripts/sanitize.sh, scripts/soak.sh.)
find_package(nlohmann_json REQUIRED)
add_executable(robust_assets_test ${CMAKE_CURRENT_LIST_DIR}/robust/assets_test.cpp)
target_compile_options(robust_assets_test PRIVATE ${PELVORA_WARNINGS})
target_link_libraries(robust_assets_test PRIVATE pelvora_test_support nlohmann_json::nlohmann_json GTest::gtest_main)
add_dependencies(robust_assets_test pelvora-generic)
# The texture run draws 30 frames with software GL: a test of its own.
foreach(part IN ITEMS broken:BrokenModels.EachStops* rewritten:BrokenModels.AFileRewritten* readable:BrokenModels.ShapesRaylibHandles* texture:BrokenModels.ATextureThatCannotBeDecoded*)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 name)
  list(GET part 1 filter)
  add_test(NAME robust.assets.${name}
    COMMAND ${PELVORA_XVFB} $<TARGET_FILE:robust_assets_test> --gtest_filter=${filter})
  set_tests_properties(robust.assets.${name} PROPERTIES
    ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>" TIMEOUT 1200)
endforeach()
