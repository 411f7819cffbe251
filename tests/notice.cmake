# The window's notice of face tracking's lines: its words and fading as pure
# arithmetic, and on the real screen under Xvfb with a private PipeWire
# session and the virtual camera.
set(PELVORA_NOTICE_TESTS ${CMAKE_CURRENT_LIST_DIR}/notice)

add_executable(notice_test ${PELVORA_NOTICE_TESTS}/notice_test.cpp)
target_link_libraries(notice_test PRIVATE pelvora_desktop_generic GTest::gtest_main pelvora_warnings)
gtest_discover_tests(notice_test TEST_PREFIX "notice." PROPERTIES TIMEOUT 60)

# Captures of the Xvfb screen after each change of what the camera shows, and
# with PipeWire away. Software GL draws few frames a second, so every wait
# polls against a deadline. It runs alone for the same reason as the look on
# the screen: on a packed machine detection falls behind and a face flickers.
add_library(pelvora_notice_sight STATIC ${PELVORA_NOTICE_TESTS}/notice_sight.cpp)
target_include_directories(pelvora_notice_sight PUBLIC ${PELVORA_NOTICE_TESTS})
target_link_libraries(pelvora_notice_sight PUBLIC pelvora_desktop_generic pelvora_test_support PRIVATE pelvora_warnings)

add_executable(notice_screen_test ${PELVORA_NOTICE_TESTS}/notice_screen_test.cpp)
target_link_libraries(notice_screen_test PRIVATE pelvora_webcam_fixtures pelvora_notice_sight
  GTest::gtest_main pelvora_warnings)
add_dependencies(notice_screen_test virtual-camera pelvora-generic)
add_test(NAME notice.e2e COMMAND ${PELVORA_XVFB} $<TARGET_FILE:notice_screen_test>)
set_tests_properties(notice.e2e PROPERTIES RUN_SERIAL TRUE
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>" TIMEOUT 1800)
