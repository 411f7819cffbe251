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
# the same. Xvfb on Debian 13 offers none, so there the X11 run draws into
# the program's own 4-sample framebuffer and resolves it, while the Wayland
# window's samples are read back one per pixel by Mesa's software driver: the
# pictures then differ only where a pixel is partly covered, measured at
# 41,888 to 53,230 of the 1,024,000 pixels (docs/testing.md).
set -u
exe=$1 out=$2 x11=$3 samples_exe=$4
RESOLVED_EDGE_PIXELS=54000
# A run drawn without any multisampling has hard edges too, a fraction of a
# pixel from the one-sample ones, and differs at 16,766 to 19,610 pixels:
# fewer than this many means the edges were not blended.
BLENDED_EDGE_PIXELS=35000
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
echo "the X server offers ${x11_samples:-no} samples: the X11 run resolves its own framebuffer"
"$(dirname "$0")/../shots/near-pictures.sh" "$out/pictures" "$x11/pictures" "the X11 run" "$RESOLVED_EDGE_PIXELS" "$BLENDED_EDGE_PIXELS" || failed=1
exit "$failed"
