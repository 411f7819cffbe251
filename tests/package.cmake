# The Debian package, built as `make package` builds it, in a package build
# folder of its own (PELVORA_PACKAGE_DIR/build), and unpacked with dpkg -x
# (fixture "package", in PELVORA_PACKAGE_DIR/root): lintian's verdict, the
# hardening of its executables, that a second cpack gives the same bytes, the
# screenshot run through its launcher against the build folder's, the
# launcher itself, and the package installed by apt into a clean Debian root.
# Left to the plain build: a package of sanitizer builds is nothing anyone
# installs (dpkg-shlibdeps would make it depend on libasan), and its
# screenshot run would only repeat the build folder's, slower.
if(PELVORA_SANITIZE OR PELVORA_TSAN)
  return()
endif()
set(PELVORA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/test-package)
set(PELVORA_DEB pelvora_${PROJECT_VERSION}_amd64.deb)
set(PELVORA_PACKAGE_TESTS ${CMAKE_CURRENT_LIST_DIR}/package)

add_test(NAME package.build
  COMMAND ${PELVORA_PACKAGE_TESTS}/build-package.sh ${PROJECT_SOURCE_DIR} ${PELVORA_PACKAGE_DIR} ${PELVORA_DEB})
set_tests_properties(package.build PROPERTIES FIXTURES_SETUP package TIMEOUT 1800)

add_test(NAME package.changelog
  COMMAND ${PELVORA_PACKAGE_TESTS}/changelog.sh ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_VERSION})

add_test(NAME package.lintian
  COMMAND ${PELVORA_PACKAGE_TESTS}/lintian.sh ${PELVORA_PACKAGE_DIR}/${PELVORA_DEB} "${PELVORA_HOMEPAGE_URL}")
set_tests_properties(package.lintian PROPERTIES FIXTURES_REQUIRED package TIMEOUT 600)

add_test(NAME package.hardening
  COMMAND ${PELVORA_PACKAGE_TESTS}/hardening.sh ${PELVORA_PACKAGE_DIR}/root ${PELVORA_PACKAGE_DIR}/build
          ${PROJECT_SOURCE_DIR}/.deps/prefix)
set_tests_properties(package.hardening PROPERTIES FIXTURES_REQUIRED package SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME package.reproducible
  COMMAND ${PELVORA_PACKAGE_TESTS}/reproducible.sh ${PELVORA_PACKAGE_DIR} ${PELVORA_DEB})
set_tests_properties(package.reproducible PROPERTIES FIXTURES_REQUIRED package TIMEOUT 600)

add_test(NAME package.shots
  COMMAND ${PELVORA_PACKAGE_TESTS}/shots.sh ${PELVORA_PACKAGE_DIR}/root
          ${PELVORA_PACKAGE_DIR}/shots ${PROJECT_BINARY_DIR}/test-shots)
set_tests_properties(package.shots PROPERTIES
  FIXTURES_REQUIRED "package;shots_generic;shots_avx2" TIMEOUT 2400)

add_executable(package_launcher_test ${PELVORA_PACKAGE_TESTS}/launcher_test.cpp)
target_link_libraries(package_launcher_test PRIVATE pelvora_warnings)
target_link_libraries(package_launcher_test PRIVATE pelvora_test_support GTest::gtest_main)
add_test(NAME package.launcher COMMAND ${PELVORA_XVFB} $<TARGET_FILE:package_launcher_test>)
set_tests_properties(package.launcher PROPERTIES FIXTURES_REQUIRED package
  ENVIRONMENT "PELVORA_PACKAGE_ROOT=${PELVORA_PACKAGE_DIR}/root;PELVORA_BUILD_DIR=${PROJECT_BINARY_DIR}" TIMEOUT 2400)

# The AppStream file that software centres list the package by, in the
# package beside the menu entry it launches; and, since the screenshots are
# listed only once PELVORA_SCREENSHOT_URL says where they are published, the
# same file with them at a stand-in address.
add_test(NAME package.appstream
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/package/appstream.sh validate-tree ${PELVORA_PACKAGE_DIR}/root "${PELVORA_HOMEPAGE_URL}")
set_tests_properties(package.appstream PROPERTIES FIXTURES_REQUIRED package SKIP_RETURN_CODE 77 TIMEOUT 120)
# The software centre's catalog made from the installed package where no SVG
# loader is installed: it lists the icon, from the package's PNGs.
add_test(NAME package.appstream.icons COMMAND ${PELVORA_PACKAGE_TESTS}/appstream-icons.sh ${PELVORA_PACKAGE_DIR}/root)
set_tests_properties(package.appstream.icons PROPERTIES FIXTURES_REQUIRED package SKIP_RETURN_CODE 77 TIMEOUT 120)
set(PELVORA_SCREENSHOTS_METAINFO ${PROJECT_BINARY_DIR}/test-appstream/${PELVORA_DESKTOP_ID}.metainfo.xml)
pelvora_metainfo(${PELVORA_SCREENSHOTS_METAINFO} https://example.org/pelvora https://example.org/pelvora)
add_test(NAME package.appstream.screenshots
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/package/appstream.sh validate ${PELVORA_SCREENSHOTS_METAINFO} https://example.org/pelvora)
set_tests_properties(package.appstream.screenshots PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The package's copyright file against the static libraries the linker put
# into the executables, as their linker maps list them.
list(TRANSFORM PELVORA_FLAVOURS REPLACE "^.+$" "${PROJECT_BINARY_DIR}/pelvora-\\0.map"
  OUTPUT_VARIABLE PELVORA_LINK_MAPS)
add_test(NAME package.copyright
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/package/copyright.sh ${PELVORA_PACKAGE_DIR}/root/usr/share/doc/pelvora/copyright
          ${PROJECT_BINARY_DIR} ${PELVORA_LINK_MAPS})
set_tests_properties(package.copyright PROPERTIES FIXTURES_REQUIRED package TIMEOUT 120)

# Slow (a Debian root, apt fetching the dependencies): `make check` runs it,
# `ctest -LE slow` leaves it out.
add_test(NAME package.clean_root
  COMMAND ${PELVORA_PACKAGE_TESTS}/clean-root.sh ${PROJECT_SOURCE_DIR} ${PELVORA_PACKAGE_DIR}/${PELVORA_DEB}
          ${PROJECT_BINARY_DIR}/test-shots)
set_tests_properties(package.clean_root PROPERTIES
  FIXTURES_REQUIRED "package;shots_generic;shots_avx2" LABELS slow SKIP_RETURN_CODE 77 TIMEOUT 3600)
