# Face detection: the choice of face and the fit on hand-made result buffers,
# the chosen detector on real photos, our dlib provider against dlib itself
# (wherever dlib is, beside libfacedetection too), and the generic build's
# detector free of AVX2.
set(PELVORA_DETECT_TESTS ${CMAKE_CURRENT_LIST_DIR}/detect)
find_library(PELVORA_STB_LIB stb REQUIRED)
# The test photos are dlib's examples, in the doc folder of its runtime
# package, which Debian names after the soname (libdlib19.1 on Debian 12,
# libdlib19.2 on 13): found by the package's files, else by a glob.
execute_process(COMMAND dpkg-query -S "*/examples/faces/bald_guys.jpg"
  OUTPUT_VARIABLE dlib_photo_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "/[^\n]*/examples/faces/bald_guys.jpg" dlib_photo "${dlib_photo_owner}")
if(NOT dlib_photo)
  file(GLOB dlib_photos /usr/share/doc/libdlib*/examples/faces/bald_guys.jpg)
  if(dlib_photos)
    list(SORT dlib_photos)
    list(GET dlib_photos -1 dlib_photo)
  endif()
endif()
if(NOT dlib_photo OR NOT EXISTS "${dlib_photo}")
  message(FATAL_ERROR "no dlib example photos: the tests need the package libdlib-dev "
    "(whose runtime package libdlib19.x carries them in /usr/share/doc)")
endif()
get_filename_component(dlib_faces "${dlib_photo}" DIRECTORY)
get_filename_component(PELVORA_DLIB_EXAMPLES "${dlib_faces}" DIRECTORY)
message(STATUS "test photos: ${PELVORA_DLIB_EXAMPLES}")
# One face looking straight at the camera, cut out of the collage at build
# time: dlib's photos of a single face are turned or tilted.
add_executable(pelvora_face_photo ${PELVORA_DETECT_TESTS}/face_photo.cpp)
target_link_libraries(pelvora_face_photo PRIVATE ${PELVORA_STB_LIB} pelvora_warnings)
set(PELVORA_FACE_PHOTO ${CMAKE_CURRENT_BINARY_DIR}/photos/frontal_face.png)
add_custom_command(OUTPUT ${PELVORA_FACE_PHOTO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/photos
  COMMAND pelvora_face_photo ${dlib_faces}/bald_guys.jpg ${PELVORA_FACE_PHOTO}
  DEPENDS pelvora_face_photo ${dlib_faces}/bald_guys.jpg VERBATIM)
add_custom_target(pelvora_face_photo_file ALL DEPENDS ${PELVORA_FACE_PHOTO})

add_library(pelvora_detect_photos STATIC ${PELVORA_DETECT_TESTS}/photo.cpp)
add_dependencies(pelvora_detect_photos pelvora_face_photo_file)
target_compile_definitions(pelvora_detect_photos PRIVATE PELVORA_DLIB_EXAMPLES="${PELVORA_DLIB_EXAMPLES}"
  PELVORA_FACE_PHOTO="${PELVORA_FACE_PHOTO}")
target_include_directories(pelvora_detect_photos PUBLIC ${PELVORA_DETECT_TESTS})
target_link_libraries(pelvora_detect_photos PRIVATE pelvora_warnings)
target_link_libraries(pelvora_detect_photos PUBLIC ${PELVORA_STB_LIB})

get_property(pelvora_face_detector GLOBAL PROPERTY PELVORA_FACE_DETECTOR)
get_property(pelvora_detect_kinds GLOBAL PROPERTY PELVORA_DETECT_KINDS)
set(pelvora_detect_topics choice photo)
if("dlib" IN_LIST pelvora_detect_kinds)
  find_package(dlib 19.24 CONFIG REQUIRED)
  list(APPEND pelvora_detect_topics provider)
endif()

foreach(topic IN LISTS pelvora_detect_topics)
  set(definitions "")
  if(topic STREQUAL "photo" AND pelvora_face_detector STREQUAL "libfacedetection")
    set(definitions PELVORA_DETECTOR_LIBFACEDETECTION)
  endif()
  set(detect pelvora_detect_<flavour>)
  set(dlib "")
  if(topic STREQUAL "provider")
    if(NOT pelvora_face_detector STREQUAL "dlib")
      set(detect pelvora_detect_dlib_<flavour>)
    endif()
    set(dlib dlib::dlib)
  endif()
  # Built with the flavour's flags: dlib's templates must be compiled alike
  # in the test and in the provider, or the linker may mix the two builds.
  pelvora_flavoured_executable(detect_${topic}_test_<flavour> SOURCES ${PELVORA_DETECT_TESTS}/${topic}_test.cpp
    DEFINITIONS ${definitions} LINK ${detect} pelvora_detect_photos GTest::gtest_main ${dlib})
endforeach()
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  foreach(topic IN LISTS pelvora_detect_topics)
    gtest_discover_tests(detect_${topic}_test_${flavour} TEST_PREFIX "detect.${flavour}." DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endforeach()
endforeach()

# A landmark model that is missing, cut short or of the wrong kind: the
# provider built again with its model path pointing at such a file.
if("dlib" IN_LIST pelvora_detect_kinds)
  set(fault_index 0)
  foreach(fault missing cut_short wrong_model)
    set(test detect_model_${fault}_test)
    if(fault STREQUAL "missing")
      set(model ${CMAKE_CURRENT_BINARY_DIR}/detect-no-such-folder/shape_predictor_68_face_landmarks.dat)
    else()
      set(model ${CMAKE_CURRENT_BINARY_DIR}/detect-model-${fault}.dat)
    endif()
    add_executable(${test} ${PELVORA_DETECT_TESTS}/model_fault_test.cpp
      ${PROJECT_SOURCE_DIR}/detect/detect.cpp ${PROJECT_SOURCE_DIR}/detect/facedetect_dlib.cpp)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/detect)
    target_link_libraries(${test} PRIVATE pelvora_warnings)
    target_compile_definitions(${test} PRIVATE PELVORA_SHAPE_MODEL="${model}"
      PELVORA_MODEL_FAULT=${fault_index} PELVORA_REAL_SHAPE_MODEL="${PELVORA_SHAPE_MODEL}")
    target_link_libraries(${test} PRIVATE pelvora_detect_photos dlib::dlib
      GTest::gtest_main)
    gtest_discover_tests(${test} TEST_PREFIX "detect.model_${fault}." DISCOVERY_TIMEOUT 60)
    math(EXPR fault_index "${fault_index} + 1")
  endforeach()
endif()

# The generic executable must run on any x86-64 processor: no function of its
# detection code, ours or the detector's, may touch a ymm or zmm register. The
# AVX2 executable must, or the check would be looking at the wrong functions.
find_program(PELVORA_OBJDUMP objdump REQUIRED)
find_program(PELVORA_NM nm REQUIRED)
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  if(flavour STREQUAL "generic")
    set(expect none)
  else()
    set(expect some)
  endif()
  set(archives $<TARGET_FILE:pelvora_detect_${flavour}>)
  if(pelvora_face_detector STREQUAL "libfacedetection" AND TARGET pelvora_facedetection_${flavour})
    get_target_property(lfd_type pelvora_facedetection_${flavour} TYPE)
    if(lfd_type STREQUAL "STATIC_LIBRARY")
      list(APPEND archives $<TARGET_PROPERTY:pelvora_facedetection_${flavour},IMPORTED_LOCATION>)
    endif()
  endif()
  add_test(NAME detect.${flavour}.wide_registers
    COMMAND ${PELVORA_DETECT_TESTS}/wide_registers.sh ${PELVORA_OBJDUMP} ${PELVORA_NM}
      $<TARGET_FILE:pelvora-${flavour}> ${expect} ${archives})
  set_tests_properties(detect.${flavour}.wide_registers PROPERTIES TIMEOUT 120)
endforeach()
