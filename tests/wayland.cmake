# The program as a Wayland client of Debian's weston, nested with its X11
# backend in the test's own Xvfb (tests/wayland/with-weston.sh): the avx2
# screenshot run against the X11 one, and face tracking end to end once.
# Left to the plain build: our code draws and tracks the same on either
# platform, so under the sanitizers these would repeat the X11 runs, slower.
if(PELVORA_SANITIZE OR PELVORA_TSAN)
  return()
endif()
set(PELVORA_WESTON ${CMAKE_CURRENT_LIST_DIR}/wayland/with-weston.sh)

add_executable(window_samples ${CMAKE_CURRENT_LIST_DIR}/wayland/window_samples.cpp)
target_link_libraries(window_samples PRIVATE pelvora_desktop_generic pelvora_warnings)

add_test(NAME wayland.shots.avx2
  COMMAND ${PELVORA_XVFB} ${PELVORA_WESTON} ${CMAKE_CURRENT_LIST_DIR}/wayland/shots.sh
          $<TARGET_FILE:pelvora-avx2> ${PROJECT_BINARY_DIR}/test-shots/wayland-avx2
          ${PROJECT_BINARY_DIR}/test-shots/avx2 $<TARGET_FILE:window_samples>)
set_tests_properties(wayland.shots.avx2 PROPERTIES FIXTURES_REQUIRED shots_avx2 TIMEOUT 2400)

add_executable(wayland_e2e_test ${CMAKE_CURRENT_LIST_DIR}/wayland/e2e_test.cpp)
target_link_libraries(wayland_e2e_test PRIVATE pelvora_webcam_fixtures pelvora_desktop_generic GTest::gtest_main)
target_link_libraries(wayland_e2e_test PRIVATE pelvora_warnings)
add_dependencies(wayland_e2e_test virtual-camera)
add_test(NAME wayland.e2e.generic COMMAND ${PELVORA_XVFB} ${PELVORA_WESTON} $<TARGET_FILE:wayland_e2e_test>)
set_tests_properties(wayland.e2e.generic PROPERTIES
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>" TIMEOUT 900)

# The window's Wayland app_id, which docks match to the menu entry.
add_test(NAME wayland.window_name
  COMMAND ${PELVORA_XVFB} ${PELVORA_WESTON} ${CMAKE_CURRENT_LIST_DIR}/shell/window-name.sh wayland
          $<TARGET_FILE:pelvora-generic> ${PELVORA_DESKTOP_ID})
set_tests_properties(wayland.window_name PROPERTIES TIMEOUT 300)
