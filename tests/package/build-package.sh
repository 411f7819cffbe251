#!/usr/bin/env bash
# build-package.sh BUILD OUT DEB: makes the Debian package of the build folder
# BUILD into OUT with CPack, as `make package` does, and unpacks it with
# dpkg -x into OUT/root, where the tests that share it look. DEB is the
# package's file name.
set -u
build=$1 out=$2 deb=$3
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; echo "build-package: cpack failed" >&2; exit 1; }
[ -f "$out/$deb" ] || { echo "build-package: cpack made no $deb" >&2; ls "$out" >&2; exit 1; }
dpkg -x "$out/$deb" "$out/root" || { echo "build-package: dpkg -x failed on $deb" >&2; exit 1; }
echo "$out/$deb:"
dpkg-deb --field "$out/$deb" Package Version Architecture Depends
