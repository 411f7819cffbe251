#!/usr/bin/env bash
# build-package.sh SOURCE OUT DEB: builds the Debian package of the checkout
# SOURCE as `make package` does, in OUT/build (the package's own settings,
# packaging/package-build.cmake: Release, no tests, Debian's flags), makes it
# with CPack into OUT and unpacks it with dpkg -x into OUT/root, where the
# tests that share it look. DEB is the package's file name. The build folder
# is kept from run to run, so a second run only rebuilds what changed.
set -u
source=$1 out=$2 deb=$3
log=$out/build.log
rm -rf "$out/root" "$out/$deb" "$out/_CPack_Packages"
mkdir -p "$out"
step() {
    "$@" >>"$log" 2>&1 || { cat "$log" >&2; echo "build-package: failed: $*" >&2; exit 1; }
}
: >"$log"
step cmake -C "$source/packaging/package-build.cmake" -S "$source" -B "$out/build"
step cmake --build "$out/build" --target pelvora_package -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
step cpack -G DEB --config "$out/build/CPackConfig.cmake" -B "$out"
[ -f "$out/$deb" ] || { echo "build-package: cpack made no $deb" >&2; ls "$out" >&2; exit 1; }
dpkg -x "$out/$deb" "$out/root" || { echo "build-package: dpkg -x failed on $deb" >&2; exit 1; }
echo "$out/$deb:"
dpkg-deb --field "$out/$deb" Package Version Architecture Section Depends Recommends
sha256sum "$out/$deb"
