#!/usr/bin/env bash
# reproducible.sh OUT DEB: what a second `make package` does, cpack again on
# the package build in OUT/build, later and into another folder; the new
# package must be OUT/DEB byte for byte.
set -u
out=$1 deb=$2
again=$out/again
rm -rf "$again"
mkdir -p "$again"
# A second apart at least, so that a time stamp of the moment would show.
sleep 1
cpack -G DEB --config "$out/build/CPackConfig.cmake" -B "$again" >"$again/cpack.log" 2>&1 ||
    { cat "$again/cpack.log" >&2; echo "reproducible: cpack failed" >&2; exit 1; }
sha256sum "$out/$deb" "$again/$deb"
if ! cmp "$out/$deb" "$again/$deb"; then
    echo "reproducible: the second package differs from the first; what differs:" >&2
    diff <(dpkg-deb -c "$out/$deb") <(dpkg-deb -c "$again/$deb") >&2
    diff <(dpkg-deb -I "$out/$deb") <(dpkg-deb -I "$again/$deb") >&2
    exit 1
fi
echo "the second package is the first, byte for byte"
