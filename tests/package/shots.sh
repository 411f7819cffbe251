#!/usr/bin/env bash
# shots.sh ROOT OUT SHOTS: the screenshot run through the launcher of the
# package unpacked in ROOT, into OUT, from a working directory of its own;
# its four pictures must be byte for byte those of the build folder's run of
# the same flavour (SHOTS/FLAVOUR/pictures, by the shots_* fixtures).
set -u
root=$1 out=$2 shots=$3
here=$(dirname "$0")
flavour=generic
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then flavour=avx2; fi
env -u PELVORA_FLAVOUR "$here/../shots/run-shots.sh" "$root/usr/games/pelvora" "$out"
status=$?
[ "$status" -eq 0 ] || { echo "the packaged run ended with status $status:" >&2; cat "$out/stderr" >&2; exit 1; }
"$here/../shots/same-pictures.sh" "$out/pictures" "$shots/$flavour/pictures" "the build folder's $flavour run"
