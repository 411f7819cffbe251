# The command line, the window and screenshot mode, on both executables.
add_executable(shell_test ${CMAKE_CURRENT_LIST_DIR}/shell/shell_test.cpp)
target_link_libraries(shell_test PRIVATE pelvora_desktop_generic pelvora_test_support GTest::gtest_main pelvora_warnings)
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  add_test(NAME shell.${flavour} COMMAND ${PELVORA_XVFB} $<TARGET_FILE:shell_test>)
  set_tests_properties(shell.${flavour} PROPERTIES
    ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-${flavour}>;PELVORA_SHOTS=${PROJECT_BINARY_DIR}/test-shots/${flavour}"
    FIXTURES_REQUIRED shots_${flavour} TIMEOUT 900)
endforeach()

# The window's name for the desktop, which docks match to the menu entry.
add_test(NAME shell.window_name.x11
  COMMAND ${PELVORA_XVFB} ${CMAKE_CURRENT_LIST_DIR}/shell/window-name.sh x11
          $<TARGET_FILE:pelvora-generic> ${PELVORA_DESKTOP_ID})
set_tests_properties(shell.window_name.x11 PROPERTIES TIMEOUT 300)

# The writer of the program's lines, against readers that lag, take nothing
# or go.
add_executable(shell_output_test ${CMAKE_CURRENT_LIST_DIR}/shell/output_test.cpp)
target_link_libraries(shell_output_test PRIVATE pelvora_desktop_generic pelvora_test_support GTest::gtest_main
  pelvora_warnings)
gtest_discover_tests(shell_output_test TEST_PREFIX "shell.output." PROPERTIES TIMEOUT 120)
