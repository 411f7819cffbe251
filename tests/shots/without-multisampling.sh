#!/usr/bin/env bash
# without-multisampling.sh EXE OUT SHIM SAMPLES REFERENCE: the screenshot run
# of EXE, into OUT, on a display that offers no multisampled config at all (as
# Debian 13's Xvfb does): SHIM (no_multisampling.so), preloaded, hides every
# such config of the test's own X server (run it under with-xvfb.sh). SAMPLES
# (window_samples) must see the window get fewer than 4 samples under it, or
# the run would prove nothing; the program then draws its scene into a
# 4-sample framebuffer of its own and resolves it. Where the shared run in
# REFERENCE/pictures drew that way too (an X server without multisampled
# configs), the four pictures must be byte for byte the same. Where it had
# the window's own samples, Mesa's software driver read those back one per
# pixel: the pictures then differ where a pixel is partly covered, measured
# at 41,888 to 53,230 of the 1,024,000 pixels (docs/testing.md), and in
# nothing else.
set -u
RESOLVED_EDGE_PIXELS=54000
# A run drawn without any multisampling has hard edges too, a fraction of a
# pixel from the one-sample ones, and differs at 16,766 to 19,610 pixels:
# fewer than this many means the edges were not blended.
BLENDED_EDGE_PIXELS=35000
exe=$1 out=$2 shim=$3 samples_exe=$4 reference=$5
rm -rf "$out"
mkdir -p "$out/pictures"
samples=$(LD_PRELOAD=$shim "$samples_exe" | awk '/^samples/ { print $2 }')
echo "samples per pixel of the window without multisampled configs: ${samples:-?}"
if [ -z "$samples" ] || [ "$samples" -ge 4 ]; then
    echo "the window still has ${samples:-an unknown number of} samples: the display was not changed" >&2
    exit 1
fi
LD_PRELOAD=$shim "$exe" --shots "$out/pictures" >"$out/stdout" 2>"$out/stderr"
status=$?
[ "$status" -eq 0 ] || { echo "the run ended with status $status:" >&2; cat "$out/stderr" >&2; exit 1; }
window_samples=$("$samples_exe" | awk '/^samples/ { print $2 }')
if [ "${window_samples:-0}" -lt 4 ]; then
    "$(dirname "$0")/same-pictures.sh" "$out/pictures" "$reference/pictures" "the shared run"
    exit
fi
"$(dirname "$0")/near-pictures.sh" "$out/pictures" "$reference/pictures" \
    "the shared run, whose window had ${window_samples} samples" "$RESOLVED_EDGE_PIXELS" "$BLENDED_EDGE_PIXELS"
