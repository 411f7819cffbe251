#!/usr/bin/env bash
# shots.sh EXE OUT X11 SAMPLES: the screenshot run of EXE as a Wayland client
# (no DISPLAY, only WAYLAND_DISPLAY: run it under with-weston.sh), into OUT;
# raylib must report GLFW's Wayland platform, and the four pictures must be
# those of the X11 run in X11/pictures.
#
# SAMPLES (window_samples) tells how many samples the window gets on each
# platform. The window asks for 4x multisampling, and the Wayland one must
# have it. Where the X server has multisampled configs as well (Xvfb on
# Debian 12), both runs draw the same and the pictures must be byte for byte
# the same. Xvfb on Debian 13 (xorg-server 21.1.16, Mesa 25) offers no GLX
# config with samples at all, so there the X11 run is drawn without
# multisampling: the two pictures then differ only where a pixel is partly
# covered, along triangle edges and the horizon, measured at 16,766 to 19,610
# of the 1,024,000 pixels; a picture differing at more than MAX_EDGE_PIXELS
# differs in more than its edges.
set -u
exe=$1 out=$2 x11=$3 samples_exe=$4
MAX_EDGE_PIXELS=25600   # 2.5 % of 1280 x 800
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "wayland shots: WAYLAND_DISPLAY is not set" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/pictures"
env -u DISPLAY "$exe" --shots "$out/pictures" >"$out/stdout" 2>"$out/stderr"
status=$?
[ "$status" -eq 0 ] || { echo "the Wayland run ended with status $status:" >&2; cat "$out/stderr" >&2; exit 1; }
failed=0
if grep -F "(GLFW - Wayland): Initialized successfully" "$out/stdout"; then :; else
    echo "raylib did not report the Wayland platform:" >&2
    grep -F "PLATFORM:" "$out/stdout" >&2
    failed=1
fi

wayland_samples=$(env -u DISPLAY "$samples_exe" | awk '/^samples/ { print $2 }')
x11_samples=$(env -u WAYLAND_DISPLAY "$samples_exe" | awk '/^samples/ { print $2 }')
echo "samples per pixel: Wayland ${wayland_samples:-?}, X11 ${x11_samples:-?}"
if [ "${wayland_samples:-}" != 4 ]; then
    echo "the Wayland window has ${wayland_samples:-no} samples per pixel, not the 4 it asks for" >&2
    exit 1
fi
if [ "${x11_samples:-}" = "$wayland_samples" ]; then
    "$(dirname "$0")/../shots/same-pictures.sh" "$out/pictures" "$x11/pictures" "the X11 run" || failed=1
    exit "$failed"
fi
echo "the X server offers ${x11_samples:-no} samples: the X11 run is compared along its edges only"
for n in 030 048 240 600; do
    a=$out/pictures/shot_$n.png b=$x11/pictures/shot_$n.png
    size_a=$(identify -format '%wx%h' "$a" 2>/dev/null) size_b=$(identify -format '%wx%h' "$b" 2>/dev/null)
    if [ -z "$size_a" ] || [ "$size_a" != "$size_b" ]; then
        echo "shot_$n.png: ${size_a:-unreadable} here, ${size_b:-unreadable} in the X11 run" >&2
        failed=1
        continue
    fi
    differing=$(compare -metric AE "$a" "$b" null: 2>&1 | awk '{ printf "%d", $1 }')
    if [ -n "$differing" ] && [ "$differing" -le "$MAX_EDGE_PIXELS" ]; then
        echo "shot_$n.png: $differing pixels differ from the X11 run (at most $MAX_EDGE_PIXELS)"
    else
        echo "shot_$n.png: ${differing:-?} pixels differ from the X11 run, more than the $MAX_EDGE_PIXELS of its edges" >&2
        failed=1
    fi
done
exit "$failed"
