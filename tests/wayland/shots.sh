#!/usr/bin/env bash
# shots.sh EXE OUT X11 SAMPLES: the screenshot run of EXE as a Wayland client
# (no DISPLAY, only WAYLAND_DISPLAY: run it under with-weston.sh), into OUT;
# raylib must report GLFW's Wayland platform, and the four pictures must be
# byte for byte those of the X11 run in X11/pictures: the program
# multisamples in a framebuffer of its own on either platform.
#
# SAMPLES (window_samples) tells how many samples the program's window gets
# on each platform: none, since it asks for none, though weston gives a
# window that asks for 4 its samples.
set -u
exe=$1 out=$2 x11=$3 samples_exe=$4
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
offered=$(env -u DISPLAY "$samples_exe" --asking | awk '/^samples/ { print $2 }')
echo "samples per pixel of the program's window: Wayland ${wayland_samples:-?}, X11 ${x11_samples:-?}; of a Wayland window that asks for 4: ${offered:-?}"
if [ "${wayland_samples:-}" != 0 ] || [ "${x11_samples:-}" != 0 ]; then
    echo "the program's window has samples of its own (Wayland ${wayland_samples:-?}, X11 ${x11_samples:-?}), not the none it asks for" >&2
    failed=1
fi
"$(dirname "$0")/../shots/same-pictures.sh" "$out/pictures" "$x11/pictures" "the X11 run" || failed=1
exit "$failed"
