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
for n in 030 048 240 600; do
    if cmp "$out/pictures/shot_$n.png" "$x11/pictures/shot_$n.png"; then
        echo "shot_$n.png: identical to the X11 run"
    else
        failed=1
    fi
done
exit "$failed"
