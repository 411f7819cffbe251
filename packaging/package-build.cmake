# The package's own build folder, given to cmake with -C by `make package`
# (build-package/) and by the package tests: only what ships, built as
# Debian builds a package, in a Release build like the test build's so that
# its pictures are the same.
set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type")
set(BUILD_TESTING OFF CACHE BOOL "No tests, fuzzers or benchmarks")
set(PELVORA_DEBIAN_FLAGS ON CACHE BOOL "Debian's hardening flags")
# cpack installs what `cmake --build --target pelvora_package` built, rather
# than building everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON CACHE BOOL "")
