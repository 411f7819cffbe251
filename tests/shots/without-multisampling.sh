#!/usr/bin/env bash
# without-multisampling.sh EXE OUT SHIM SAMPLES REFERENCE: the screenshot run
# of EXE, into OUT, on a display that offers no multisampled config at all (as
# Debian 13's Xvfb does): SHIM (no_multisampling.so), preloaded, hides every
# such config of the test's own X server (run it under with-xvfb.sh). SAMPLES
# (window_samples) must see a window that asks for 4 samples get fewer under
# it, or the run would prove nothing. The program multisamples in a
# framebuffer of its own whatever the display offers, so the four pictures
# must be byte for byte those of the shared run in REFERENCE/pictures, made
# on the display as it is. Where the display itself gives such a window no
# samples (Debian 13's Xvfb), the shared run is this run already: it says so
# and is skipped (status 77).
set -u
SKIP=77
exe=$1 out=$2 shim=$3 samples_exe=$4 reference=$5
rm -rf "$out"
mkdir -p "$out/pictures"
offered=$("$samples_exe" --asking | awk '/^samples/ { print $2 }')
samples=$(LD_PRELOAD=$shim "$samples_exe" --asking | awk '/^samples/ { print $2 }')
echo "samples per pixel of a window that asks for 4: ${offered:-?} on this display, ${samples:-?} with its multisampled configs hidden"
if [ -n "$offered" ] && [ "$offered" -lt 4 ]; then
    echo "this display offers no multisampled configs: the shared run drew without them already"
    exit $SKIP
fi
if [ -z "$samples" ] || [ "$samples" -ge 4 ]; then
    echo "the window still has ${samples:-an unknown number of} samples: the display was not changed" >&2
    exit 1
fi
LD_PRELOAD=$shim "$exe" --shots "$out/pictures" >"$out/stdout" 2>"$out/stderr"
status=$?
[ "$status" -eq 0 ] || { echo "the run ended with status $status:" >&2; cat "$out/stderr" >&2; exit 1; }
"$(dirname "$0")/same-pictures.sh" "$out/pictures" "$reference/pictures" "the shared run"
