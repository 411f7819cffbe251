#!/usr/bin/env bash
# window-name.sh PLATFORM EXE ID: the name EXE's window gives the desktop,
# which docks match against the menu entry ID.desktop, must be ID. PLATFORM
# x11 (under with-xvfb.sh): both parts of the window's WM_CLASS, as xprop
# reads them. PLATFORM wayland (under with-weston.sh): the app_id the client
# sends with xdg_toplevel.set_app_id, as WAYLAND_DEBUG=1 logs it (as
# xdg_toplevel@N, or xdg_toplevel#N from libwayland 1.23 on). The program
# runs in screenshot mode into a folder of its own and is stopped once the
# name is read.
set -u
platform=$1 exe=$2 id=$3
work=$(mktemp -d /tmp/pelvora-window-name.XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "window name ($platform): $*" >&2; tail -n 20 "$work/stderr" >&2; exit 1; }

# wait_for COMMAND...: true once COMMAND succeeds, false when the program has
# ended or two minutes have gone by (start-up on software OpenGL under load).
wait_for() {
    for _ in $(seq 1200); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

mkdir "$work/shots"
case $platform in
x11)
    [ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set"
    env -u WAYLAND_DISPLAY "$exe" --shots "$work/shots" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    find_window() { xdotool search --name '^Pelvora$' >"$work/window" 2>/dev/null; }
    wait_for find_window || fail "no window titled Pelvora appeared"
    got=$(xprop -id "$(head -n 1 "$work/window")" WM_CLASS) || fail "xprop could not read WM_CLASS"
    want="WM_CLASS(STRING) = \"$id\", \"$id\""
    ;;
wayland)
    [ -n "${WAYLAND_DISPLAY:-}" ] || fail "WAYLAND_DISPLAY is not set"
    env -u DISPLAY WAYLAND_DEBUG=1 "$exe" --shots "$work/shots" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    sent_app_id() { grep -q -E -- '-> xdg_toplevel[@#][0-9]+\.set_app_id\(' "$work/stderr"; }
    wait_for sent_app_id || fail "the client sent no xdg_toplevel.set_app_id"
    got=$(grep -o -E -- '-> xdg_toplevel[@#][0-9]+\.set_app_id\(.*\)' "$work/stderr" | sed 's/^.*set_app_id/set_app_id/' | sort -u)
    want="set_app_id(\"$id\")"
    ;;
*)
    fail "unknown platform; x11 or wayland"
    ;;
esac
[ "$got" = "$want" ] || fail "got '$got', want '$want'"
echo "$got"
