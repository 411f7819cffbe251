# The character: walk cycle and measurement, the walker, the follow camera and
# the look controller as pure arithmetic; fatal stops, screenshots and foot
# slip on the real executable with model files.
set(PELVORA_CHARACTER_TESTS ${CMAKE_CURRENT_LIST_DIR}/character)

add_executable(character_test
  ${PELVORA_CHARACTER_TESTS}/walk_test.cpp
  ${PELVORA_CHARACTER_TESTS}/camera_test.cpp
  ${PELVORA_CHARACTER_TESTS}/look_test.cpp)
target_link_libraries(character_test PRIVATE pelvora_desktop_generic GTest::gtest_main pelvora_warnings)
gtest_discover_tests(character_test TEST_PREFIX character. DISCOVERY_TIMEOUT 60)

# Character files made on the spot for the fatal-stop runs.
find_package(TinyGLTF REQUIRED)
add_library(character_fixture STATIC ${PELVORA_CHARACTER_TESTS}/fixture.cpp)
target_link_libraries(character_fixture PUBLIC TinyGLTF::TinyGLTF PRIVATE pelvora_warnings)
target_include_directories(character_fixture PUBLIC ${PELVORA_CHARACTER_TESTS})

add_executable(character_run_test ${PELVORA_CHARACTER_TESTS}/run_test.cpp)
target_link_libraries(character_run_test PRIVATE pelvora_desktop_generic character_fixture pelvora_test_support
  GTest::gtest_main pelvora_warnings)
# The screenshot runs take minutes each under software GL: one test apiece.
pelvora_add_test_parts(character.run character_run_test TIMEOUT 1200
  PARTS stops:CharacterStops.* close_ups:ScreenshotRun.TheCloseUpsFollowTheWalker
        shots:ScreenshotRun.MeasuresOnceAndShowsTheWalkerInTheCloseUps
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>;PELVORA_SHOTS=${PROJECT_BINARY_DIR}/test-shots/generic")
set_tests_properties(character.run.shots PROPERTIES FIXTURES_REQUIRED shots_generic)

add_executable(character_slip_test ${PELVORA_CHARACTER_TESTS}/slip_test.cpp)
target_link_libraries(character_slip_test PRIVATE pelvora_desktop_generic character_fixture
  pelvora_test_support GTest::gtest_main pelvora_warnings)
add_test(NAME character.slip COMMAND ${PELVORA_XVFB} $<TARGET_FILE:character_slip_test>)
set_tests_properties(character.slip PROPERTIES
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>" TIMEOUT 300)

add_executable(character_asset_test ${PELVORA_CHARACTER_TESTS}/asset_test.cpp)
target_link_libraries(character_asset_test PRIVATE pelvora_desktop_generic character_fixture
  pelvora_test_support GTest::gtest_main pelvora_warnings)
add_test(NAME character.assets COMMAND ${PELVORA_XVFB} $<TARGET_FILE:character_asset_test>)
set_tests_properties(character.assets PROPERTIES TIMEOUT 120)

# Close-ups of the generated character in a window, each saving its pictures
# for a person to look at in build/TOPIC-shots:
# neck: turned by the look controller, the collar's skin stretch measured
#   through raylib's skinning;
# face: from the front at its program scale, the eyes and the neckerchief's edge.
foreach(topic neck face)
  add_executable(character_${topic}_test ${PELVORA_CHARACTER_TESTS}/${topic}_test.cpp)
  target_link_libraries(character_${topic}_test PRIVATE pelvora_desktop_generic pelvora_test_support
    GTest::gtest_main pelvora_warnings)
  add_dependencies(character_${topic}_test pelvora_assets)
  add_test(NAME character.${topic} COMMAND ${PELVORA_XVFB} $<TARGET_FILE:character_${topic}_test>
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  string(TOUPPER ${topic} name)
  set_tests_properties(character.${topic} PROPERTIES TIMEOUT 300
    ENVIRONMENT "PELVORA_${name}_SHOTS=${PROJECT_BINARY_DIR}/${topic}-shots")
endforeach()
