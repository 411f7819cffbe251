# The Debian package: `make package` builds it in a folder of its own
# (build-package/, set up by package-build.cmake: Release, no tests, Debian's
# hardening flags) and runs cpack there, which makes pelvora_<version>_amd64.deb.
# Debian puts a desktop toy like this in section games: the launcher is
# /usr/games/pelvora, which picks one of the two executables in
# /usr/lib/pelvora. The program reads its models from assets/ beside itself;
# being the same on every architecture they live in /usr/share/pelvora/assets,
# and /usr/lib/pelvora/assets is a symlink to them.
set(PELVORA_PACKAGING ${CMAKE_CURRENT_LIST_DIR})
set(PELVORA_MAINTAINER "Pelvora developers <pelvora@users.noreply.github.com>")
set(PELVORA_DOC ${PROJECT_BINARY_DIR}/packaging)

# The changelog is kept by hand; its top entry names the version, which must
# be the project's (package.changelog checks), and its date is the package's
# time stamp: every file and folder in the .deb carries it, so the same
# source gives the same package, byte for byte.
execute_process(COMMAND dpkg-parsechangelog -l ${PELVORA_PACKAGING}/changelog -S Timestamp
  OUTPUT_VARIABLE PELVORA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELVORA_PACKAGING}/changelog)
# Debian wants the manual page and the changelog compressed with gzip -9n
# (no name or time stamp inside, so the package is reproducible).
configure_file(${PELVORA_PACKAGING}/pelvora.6 ${PELVORA_DOC}/pelvora.6 @ONLY)
configure_file(${PELVORA_PACKAGING}/changelog ${PELVORA_DOC}/changelog COPYONLY)
# The AppStream file's release is the changelog's top entry: its version is
# the project's, its date the entry's. AppStream takes screenshots only from
# the web, so the pictures in docs/ are listed once they are published there:
# PELVORA_SCREENSHOT_URL is the address of that folder.
set(PELVORA_SCREENSHOT_URL "" CACHE STRING
  "web folder holding docs/'s shot_030.jpg, shot_240.jpg and close_in.jpg, for the AppStream screenshots (empty: none)")
set(PELVORA_SCREENSHOTS
  "shot_030.jpg:The walker on the dirt path through the fenced meadow"
  "shot_240.jpg:The meadow from above, with the path around its middle"
  "close_in.jpg:The walker turns to look at the viewer in front of the webcam")
# The AppStream release's date is the changelog entry's, the day of the
# time stamp read above.
execute_process(COMMAND date -u -d @${PELVORA_SOURCE_DATE_EPOCH} +%Y-%m-%d
  OUTPUT_VARIABLE PELVORA_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The project's web page, once it has one: AppStream 1.0 (Debian 13) warns
# about a component without it, and lintian there passes the warning on.
set(PELVORA_HOMEPAGE_URL "" CACHE STRING "the project's web page, for the AppStream file and the package (empty: none)")
# Who made it, in the form the release's AppStream reads: 1.0 deprecates
# developer_name for a developer block, which 0.16 (Debian 12) does not know.
# Without appstreamcli, the release tells: Debian 13 has AppStream 1.0.
execute_process(COMMAND appstreamcli --version OUTPUT_VARIABLE pelvora_appstream ERROR_QUIET)
string(REGEX MATCH "[0-9]+" pelvora_appstream_major "${pelvora_appstream}")
if(pelvora_appstream_major STREQUAL "")
  file(STRINGS /etc/os-release pelvora_release REGEX "^VERSION_ID=")
  string(REGEX MATCH "[0-9]+" pelvora_release "${pelvora_release}")
  set(pelvora_appstream_major 0)
  if(pelvora_release GREATER_EQUAL 13)
    set(pelvora_appstream_major 1)
  endif()
endif()
if(pelvora_appstream_major GREATER_EQUAL 1)
  set(PELVORA_DEVELOPER_XML "  <developer id=\"org.pelvora\">\n    <name>The Pelvora developers</name>\n  </developer>\n")
else()
  set(PELVORA_DEVELOPER_XML "  <developer_name>The Pelvora developers</developer_name>\n")
endif()

# pelvora_metainfo(OUT SCREENSHOTS HOMEPAGE): the AppStream file, with the
# screenshots in the web folder SCREENSHOTS and the web page HOMEPAGE when
# they are not empty.
function(pelvora_metainfo out url homepage)
  set(PELVORA_HOMEPAGE_XML "")
  if(homepage)
    set(PELVORA_HOMEPAGE_XML "  <url type=\"homepage\">${homepage}</url>\n")
  endif()
  set(PELVORA_SCREENSHOTS_XML "")
  if(url)
    string(APPEND PELVORA_SCREENSHOTS_XML "  <screenshots>\n")
    set(type " type=\"default\"")
    foreach(shot IN LISTS PELVORA_SCREENSHOTS)
      string(REPLACE ":" ";" shot ${shot})
      list(GET shot 0 name)
      list(GET shot 1 caption)
      string(APPEND PELVORA_SCREENSHOTS_XML "    <screenshot${type}>\n"
        "      <caption>${caption}</caption>\n"
        "      <image>${url}/${name}</image>\n"
        "    </screenshot>\n")
      set(type "")
    endforeach()
    string(APPEND PELVORA_SCREENSHOTS_XML "  </screenshots>\n")
  endif()
  configure_file(${PELVORA_PACKAGING}/${PELVORA_DESKTOP_ID}.metainfo.xml ${out} @ONLY)
endfunction()
pelvora_metainfo(${PELVORA_DOC}/${PELVORA_DESKTOP_ID}.metainfo.xml "${PELVORA_SCREENSHOT_URL}" "${PELVORA_HOMEPAGE_URL}")

set(PELVORA_GZIPPED)
foreach(name pelvora.6 changelog)
  add_custom_command(OUTPUT ${PELVORA_DOC}/${name}.gz
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2.part\" && mv \"$2.part\" \"$2\"" sh
            ${PELVORA_DOC}/${name} ${PELVORA_DOC}/${name}.gz
    DEPENDS ${PELVORA_DOC}/${name} VERBATIM)
  list(APPEND PELVORA_GZIPPED ${PELVORA_DOC}/${name}.gz)
endforeach()
add_custom_target(pelvora_package_docs ALL DEPENDS ${PELVORA_GZIPPED})
# What the package is made of, and all the package's build builds.
add_custom_target(pelvora_package)
add_dependencies(pelvora_package pelvora-generic pelvora-avx2 pelvora_assets pelvora_icons pelvora_package_docs)

# install() copies a symlink as a symlink.
file(CREATE_LINK ../../share/pelvora/assets ${PELVORA_DOC}/assets SYMBOLIC)
install(TARGETS pelvora-generic pelvora-avx2 RUNTIME DESTINATION lib/pelvora)
install(FILES ${PELVORA_DOC}/assets DESTINATION lib/pelvora)
install(DIRECTORY ${PROJECT_BINARY_DIR}/assets/ DESTINATION share/pelvora/assets)
install(PROGRAMS ${PELVORA_PACKAGING}/pelvora.sh DESTINATION games RENAME pelvora)
# The same launcher for the build folder, which `make run` starts: a copy in
# launcher/games, with links to the build's executables in launcher/lib/pelvora,
# so that it chooses among them as the installed one does.
configure_file(${PELVORA_PACKAGING}/pelvora.sh ${PROJECT_BINARY_DIR}/launcher/games/pelvora COPYONLY)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/launcher/lib/pelvora)
foreach(flavour IN LISTS PELVORA_FLAVOURS)
  file(CREATE_LINK ../../../pelvora-${flavour} ${PROJECT_BINARY_DIR}/launcher/lib/pelvora/pelvora-${flavour} SYMBOLIC)
endforeach()
install(FILES ${PELVORA_PACKAGING}/${PELVORA_DESKTOP_ID}.desktop DESTINATION share/applications)
install(FILES ${PELVORA_DOC}/${PELVORA_DESKTOP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PELVORA_PACKAGING}/pelvora.svg DESTINATION share/icons/hicolor/scalable/apps)
# The same icon as PNGs (tools/icon), for software centres and desktops
# without an SVG loader.
get_property(pelvora_icon_dir GLOBAL PROPERTY PELVORA_ICON_DIR)
install(DIRECTORY ${pelvora_icon_dir}/hicolor DESTINATION share/icons FILES_MATCHING PATTERN "*.png")
install(FILES ${PELVORA_DOC}/pelvora.6.gz DESTINATION share/man/man6)
install(FILES ${PELVORA_PACKAGING}/copyright DESTINATION share/doc/pelvora)
# A package of its own making, without a Debian revision: a native package,
# whose changelog is changelog.gz.
install(FILES ${PELVORA_DOC}/changelog.gz DESTINATION share/doc/pelvora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PELVORA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "character walking through a meadow, looking back at you")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelvora shows a rigged character walking for ever along a dirt path through
a fenced meadow with trees, rocks and flowers, under a sun with soft shadows,
seen by a slowly orbiting camera. When a PipeWire webcam sees your face, the
camera swings round in front of the walker and the character turns to look
at you.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the executables link; GLFW opens the window
# system's and OpenGL's libraries itself at run time (X11 or Wayland, GLX or
# EGL), so those are named here.
set(PELVORA_RUNTIME_LIBRARIES
  libgl1 libegl1 libxrandr2 libxinerama1 libxcursor1 libxi6
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libxkbcommon0)
get_property(pelvora_package_detector GLOBAL PROPERTY PELVORA_FACE_DETECTOR)
if(pelvora_package_detector STREQUAL "dlib")
  # The dlib detector reads its landmark model from libdlib-data's file.
  list(APPEND PELVORA_RUNTIME_LIBRARIES libdlib-data)
  if(NOT PELVORA_SHAPE_MODEL MATCHES "^/usr/share/dlib/")
    message(WARNING "package: the landmark model ${PELVORA_SHAPE_MODEL} is not libdlib-data's; "
      "the package will not bring it")
  endif()
endif()
list(JOIN PELVORA_RUNTIME_LIBRARIES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The camera daemon is wanted for face tracking, which the scene runs without.
# GNOME draws no title bar for its clients under Wayland; GLFW has libdecor
# draw one when it can load libdecor and one of its plugins; without them the
# window has only GLFW's plain border, with no title and no buttons. The
# plugin is libdecor's cairo one on every release: Debian 13's libdecor-0-0
# recommends its GTK plugin instead, which brings GTK 3 (40 more packages,
# 84 MB more on the disk of a fresh root), for the same title bar. apt
# follows the first recommendation that names a plugin, so the cairo one
# comes before libdecor-0-0 here; any other plugin a user has still meets it.
if(PELVORA_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELVORA_HOMEPAGE_URL})
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pipewire, wireplumber, libdecor-0-plugin-1-cairo | libdecor-0-plugin-1, libdecor-0-0")
# cpack reads this file as it starts: SOURCE_DATE_EPOCH then sets the time
# of every entry in the package, whenever and wherever cpack runs.
configure_file(${PELVORA_PACKAGING}/cpack-options.cmake.in ${PELVORA_DOC}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PELVORA_DOC}/cpack-options.cmake)
include(CPack)
