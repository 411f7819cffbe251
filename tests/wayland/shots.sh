#!/usr/bin/env bash
# shots.sh EXE OUT X11: the screenshot run of EXE as a Wayland client (no
# DISPLAY, only WAYLAND_DISPLAY: run it under with-weston.sh), into OUT; raylib
# must report GLFW's Wayland platform, and the four pictures must be byte for
# byte those of the X11 run in X11/pictures.
set -u
exe=$1 out=$2 x11=$3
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
"$(dirname "$0")/../shots/same-pictures.sh" "$out/pictures" "$x11/pictures" "the X11 run" || failed=1
exit "$failed"
