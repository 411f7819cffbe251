# The meadow: its generator and layout, the see-through fade, the shaders and
# the shadow map.
add_executable(meadow_test
  ${CMAKE_CURRENT_LIST_DIR}/meadow/rng_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meadow/layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meadow/fade_test.cpp)
target_link_libraries(meadow_test PRIVATE pelvora_desktop_generic GTest::gtest_main pelvora_warnings)
gtest_discover_tests(meadow_test TEST_PREFIX meadow.)

add_executable(meadow_gl_test ${CMAKE_CURRENT_LIST_DIR}/meadow/gl_test.cpp)
target_link_libraries(meadow_gl_test PRIVATE pelvora_desktop_generic GTest::gtest pelvora_warnings)
add_test(NAME meadow.gl COMMAND ${PELVORA_XVFB} $<TARGET_FILE:meadow_gl_test>)
set_tests_properties(meadow.gl PROPERTIES TIMEOUT 300)

# The real program's screenshots, checked against the replayed walker and camera.
add_executable(meadow_shots_test ${CMAKE_CURRENT_LIST_DIR}/meadow/shots_test.cpp)
target_link_libraries(meadow_shots_test PRIVATE pelvora_desktop_generic pelvora_test_support GTest::gtest_main pelvora_warnings)
add_test(NAME meadow.shots COMMAND ${PELVORA_XVFB} $<TARGET_FILE:meadow_shots_test>)
set_tests_properties(meadow.shots PROPERTIES
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>;PELVORA_SHOTS=${PROJECT_BINARY_DIR}/test-shots/generic"
  FIXTURES_REQUIRED shots_generic TIMEOUT 600)

# The scene's 4-sample framebuffer and its bounds (the driver's limits, and
# an 8000 x 8000 window), in a window that asks for no samples, as the
# program's does, and again in one that asks for 4, which the framebuffer
# must serve the same.
add_executable(scene_target_test ${CMAKE_CURRENT_LIST_DIR}/meadow/scene_target_test.cpp)
target_link_libraries(scene_target_test PRIVATE pelvora_desktop_generic GTest::gtest pelvora_warnings)
add_test(NAME meadow.scene_target COMMAND ${PELVORA_XVFB} $<TARGET_FILE:scene_target_test>)
add_test(NAME meadow.scene_target.multisampled_window
  COMMAND ${PELVORA_XVFB} $<TARGET_FILE:scene_target_test> --multisampled-window)
set_tests_properties(meadow.scene_target meadow.scene_target.multisampled_window PROPERTIES TIMEOUT 300)

# The shadow map of the program's frames against the map drawn whole.
add_executable(shadow_map_test ${CMAKE_CURRENT_LIST_DIR}/meadow/shadow_map_test.cpp)
target_link_libraries(shadow_map_test PRIVATE pelvora_desktop_generic GTest::gtest pelvora_warnings)
add_dependencies(shadow_map_test pelvora_assets)
add_test(NAME meadow.shadow_map COMMAND ${PELVORA_XVFB} $<TARGET_FILE:shadow_map_test>
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(meadow.shadow_map PROPERTIES TIMEOUT 300)
