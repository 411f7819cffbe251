# Camera capture: the conversion without PipeWire, the capture module and the
# face watcher against a private PipeWire daemon with our virtual camera, and
# both executables end to end under Xvfb.
set(PELVORA_WEBCAM_TESTS ${CMAKE_CURRENT_LIST_DIR}/webcam)

add_library(pelvora_webcam_fixtures STATIC ${PELVORA_WEBCAM_TESTS}/fixtures.cpp ${PELVORA_WEBCAM_TESTS}/gst_layout.cpp)
target_include_directories(pelvora_webcam_fixtures PUBLIC ${PELVORA_WEBCAM_TESTS})
target_link_libraries(pelvora_webcam_fixtures PUBLIC pelvora_convert_generic pelvora_test_support pelvora_detect_photos)
target_link_libraries(pelvora_webcam_fixtures PRIVATE pelvora_warnings)
target_compile_definitions(pelvora_webcam_fixtures PRIVATE
  PELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VIRTUAL_CAMERA_EXE="$<TARGET_FILE:virtual-camera>")

add_executable(webcam_convert_test ${PELVORA_WEBCAM_TESTS}/convert_test.cpp)
target_link_libraries(webcam_convert_test PRIVATE pelvora_webcam_fixtures GTest::gtest_main)
target_link_libraries(webcam_convert_test PRIVATE pelvora_warnings)
gtest_discover_tests(webcam_convert_test TEST_PREFIX "webcam.convert." PROPERTIES TIMEOUT 120)

# The offered formats as PipeWire receives them, without PipeWire.
add_executable(webcam_offered_format_test ${PELVORA_WEBCAM_TESTS}/offered_format_test.cpp)
target_link_libraries(webcam_offered_format_test PRIVATE pelvora_convert_generic GTest::gtest_main)
target_link_libraries(webcam_offered_format_test PRIVATE pelvora_warnings)
gtest_discover_tests(webcam_offered_format_test TEST_PREFIX "webcam.convert." PROPERTIES TIMEOUT 120)

add_executable(webcam_live_test ${PELVORA_WEBCAM_TESTS}/live_test.cpp ${PELVORA_WEBCAM_TESTS}/silence.cpp)
target_link_libraries(webcam_live_test PRIVATE pelvora_webcam_fixtures pelvora_desktop_generic GTest::gtest_main)
target_link_libraries(webcam_live_test PRIVATE pelvora_warnings)
add_dependencies(webcam_live_test virtual-camera)
gtest_discover_tests(webcam_live_test TEST_PREFIX "webcam.live." PROPERTIES TIMEOUT 300)

# GStreamer's own pipewiresink as the camera, with the capture module built
# here around a face_detect of the test's that keeps the picture it is given.
add_executable(webcam_sink_test ${PELVORA_WEBCAM_TESTS}/sink_test.cpp ${PROJECT_SOURCE_DIR}/webcam/webcam.cpp
  ${PROJECT_SOURCE_DIR}/webcam/registry.cpp)
target_include_directories(webcam_sink_test PRIVATE ${PROJECT_SOURCE_DIR}/webcam ${PROJECT_SOURCE_DIR}/detect)
target_link_libraries(webcam_sink_test PRIVATE pelvora_webcam_fixtures PkgConfig::PIPEWIRE Threads::Threads
  GTest::gtest_main pelvora_warnings)
add_test(NAME webcam.live.gstreamer_sink COMMAND webcam_sink_test)
set_tests_properties(webcam.live.gstreamer_sink PROPERTIES TIMEOUT 300)

add_executable(webcam_e2e_test ${PELVORA_WEBCAM_TESTS}/e2e_test.cpp ${PELVORA_WEBCAM_TESTS}/silence.cpp)
target_link_libraries(webcam_e2e_test PRIVATE pelvora_webcam_fixtures pelvora_desktop_generic GTest::gtest_main)
target_link_libraries(webcam_e2e_test PRIVATE pelvora_warnings)
add_dependencies(webcam_e2e_test virtual-camera)
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  add_test(NAME webcam.e2e.${flavour} COMMAND ${PELVORA_XVFB} $<TARGET_FILE:webcam_e2e_test>)
  set_tests_properties(webcam.e2e.${flavour} PROPERTIES
    ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-${flavour}>" TIMEOUT 900)
endforeach()

# The look on the real screen: captures of the Xvfb screen while the virtual
# camera shows no face, a face and no face again. Software GL draws slowly,
# all the more on a busy machine, so the test polls and has room. It runs
# alone: a face sample counts only while it is younger than 0.4 s, and on a
# machine packed with other tests (a sanitizer build above all) detection
# falls so far behind that the look barely holds.
add_executable(webcam_look_screen_test ${PELVORA_WEBCAM_TESTS}/look_screen_test.cpp)
target_link_libraries(webcam_look_screen_test PRIVATE pelvora_webcam_fixtures pelvora_test_support pelvora_desktop_generic
  GTest::gtest_main)
target_link_libraries(webcam_look_screen_test PRIVATE pelvora_warnings)
add_dependencies(webcam_look_screen_test virtual-camera pelvora-generic)
add_test(NAME webcam.e2e.look COMMAND ${PELVORA_XVFB} $<TARGET_FILE:webcam_look_screen_test>)
set_tests_properties(webcam.e2e.look PROPERTIES RUN_SERIAL TRUE
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>" TIMEOUT 1800)

# The fast conversion against a plain sample-by-sample one, as built for any
# x86-64 and as built for AVX2.
set(convert_exact_sources ${PELVORA_WEBCAM_TESTS}/convert_exact_test.cpp ${PELVORA_WEBCAM_TESTS}/convert_reference.cpp
  ${PELVORA_WEBCAM_TESTS}/gst_layout.cpp)
add_executable(webcam_convert_exact_test ${convert_exact_sources})
target_link_libraries(webcam_convert_exact_test PRIVATE pelvora_convert_generic GTest::gtest_main)
target_link_libraries(webcam_convert_exact_test PRIVATE pelvora_warnings)
gtest_discover_tests(webcam_convert_exact_test TEST_PREFIX "webcam.convert." PROPERTIES TIMEOUT 120)

add_executable(webcam_convert_exact_avx2_test ${convert_exact_sources})
target_link_libraries(webcam_convert_exact_avx2_test PRIVATE pelvora_convert_avx2 GTest::gtest_main)
target_compile_options(webcam_convert_exact_avx2_test PRIVATE ${PELVORA_FLAVOUR_FLAGS_avx2})
target_link_libraries(webcam_convert_exact_avx2_test PRIVATE pelvora_warnings)
gtest_discover_tests(webcam_convert_exact_avx2_test TEST_PREFIX "webcam.convert.avx2." PROPERTIES TIMEOUT 120)

# Which camera the watcher answers about when one is named, and when none is:
# a face camera and a camera without a face, each case in a private session
# of its own.
add_executable(webcam_named_test ${PELVORA_WEBCAM_TESTS}/named_test.cpp)
target_link_libraries(webcam_named_test PRIVATE pelvora_webcam_fixtures pelvora_desktop_generic GTest::gtest_main)
target_link_libraries(webcam_named_test PRIVATE pelvora_warnings)
add_dependencies(webcam_named_test virtual-camera)
gtest_discover_tests(webcam_named_test TEST_PREFIX "webcam.named." PROPERTIES TIMEOUT 300)

# The watcher through the desktop session's life: the daemon restarted while
# it runs, started after it, and cameras whose formats it cannot read.
add_executable(webcam_session_test ${PELVORA_WEBCAM_TESTS}/session_test.cpp)
target_link_libraries(webcam_session_test PRIVATE pelvora_webcam_fixtures pelvora_desktop_generic GTest::gtest_main)
target_link_libraries(webcam_session_test PRIVATE pelvora_warnings)
add_dependencies(webcam_session_test virtual-camera)
gtest_discover_tests(webcam_session_test TEST_PREFIX "webcam.session." PROPERTIES TIMEOUT 300)
