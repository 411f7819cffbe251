# Robustness of the real executable: broken model files beside a copy of it.
# (The sanitizer, fuzzing and soak runs: scripts/sanitize.sh, scripts/soak.sh.)
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
add_executable(robust_assets_test ${CMAKE_CURRENT_LIST_DIR}/robust/assets_test.cpp)
target_link_libraries(robust_assets_test PRIVATE pelvora_test_support nlohmann_json::nlohmann_json ZLIB::ZLIB
  GTest::gtest_main pelvora_warnings)
add_dependencies(robust_assets_test pelvora-generic)
# The texture run draws 30 frames with software GL: a test of its own.
pelvora_add_test_parts(robust.assets robust_assets_test TIMEOUT 1200
  PARTS broken:BrokenModels.EachStops* rewritten:BrokenModels.AFileRewritten*
        readable:BrokenModels.ShapesRaylibHandles*
        texture:BrokenModels.ATextureThatCannotBeDecoded*
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>")

# Screenshots that cannot be saved, closed standard streams and a relative
# folder: each case runs the real executable under software GL, to its first
# or second picture.
add_executable(robust_screenshot_test ${CMAKE_CURRENT_LIST_DIR}/robust/screenshot_test.cpp)
target_link_libraries(robust_screenshot_test PRIVATE pelvora_test_support GTest::gtest_main pelvora_warnings)
add_dependencies(robust_screenshot_test pelvora-generic)
pelvora_add_test_parts(robust.screenshots robust_screenshot_test TIMEOUT 1200
  PARTS faults:ScreenshotFaults.* streams:StandardStreams.* relative_missing:RelativeShotsFolder.Missing*
        relative:RelativeShotsFolder.IsTaken*
  ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>")

# Standard output's readers: gone after the first line, a small pipe nobody
# reads while the camera changes hundreds of times, none at all; each with
# the real executable, a private PipeWire session and the virtual camera,
# read off the screen. They run alone for the notice tests' reason: on a
# packed machine detection falls behind and a face flickers. Left to the
# plain build: the writer's own tests (shell.output) run under the
# sanitizers, and these would repeat three sessions there at a detection
# every one to three seconds.
if(NOT PELVORA_SANITIZE AND NOT PELVORA_TSAN)
  add_executable(robust_readers_test ${CMAKE_CURRENT_LIST_DIR}/robust/readers_test.cpp)
  target_link_libraries(robust_readers_test PRIVATE pelvora_webcam_fixtures pelvora_notice_sight GTest::gtest_main
    pelvora_warnings)
  add_dependencies(robust_readers_test virtual-camera pelvora-generic)
  pelvora_add_test_parts(robust.readers robust_readers_test TIMEOUT 1800
    PARTS gone:Readers.AReaderThatGoes* full:Readers.ASmallPipe* none:Readers.NoReader*
    ENVIRONMENT "PELVORA_EXE=$<TARGET_FILE:pelvora-generic>")
  set_tests_properties(robust.readers.gone robust.readers.full robust.readers.none PROPERTIES RUN_SERIAL TRUE)
endif()
