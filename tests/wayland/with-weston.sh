#!/usr/bin/env bash
# with-weston.sh COMMAND...: runs COMMAND beside a private Wayland compositor,
# Debian's weston with its X11 backend nested in the X server named by DISPLAY
# (the test's own Xvfb: run it under with-xvfb.sh). WAYLAND_DISPLAY is set to
# the compositor's socket by absolute path, so a client may keep whatever
# XDG_RUNTIME_DIR it likes (a private PipeWire session's, say). DISPLAY stays
# set for tools such as xdotool; a client that must not see X11 unsets it.
# weston's headless backend offers no seat, and GLFW's initialisation then
# crashes, hence the nested X11 one. The command's exit status is the script's.
set -u
command -v weston >/dev/null || { echo "with-weston: weston is not installed" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "with-weston: no X server to nest in (DISPLAY is not set)" >&2; exit 1; }

runtime=$(mktemp -d /tmp/pelvora-weston.XXXXXX)
socket=wayland-pelvora
# The X window is the Xvfb screen's size, so a 1280 x 800 client fits whole.
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --width=1280 --height=800 \
    --socket="$socket" --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston=$!
trap 'kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$runtime"' EXIT

for _ in $(seq 200); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "with-weston: weston did not start; its log:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
fi

export WAYLAND_DISPLAY="$runtime/$socket"
"$@"
