#!/usr/bin/env bash
# pipewire-session.sh: a private PipeWire daemon and WirePlumber of their own,
# without systemd, so that tests (several at once) and trials never touch the
# user's session.
#
#   pipewire-session.sh start DIR    start them with DIR as runtime directory
#                                    (made if missing); prints the environment
#                                    lines a client needs; status 1 if they
#                                    did not become ready
#   pipewire-session.sh stop DIR     stop what start started there, by pid
#   pipewire-session.sh run CMD...   start in a fresh directory, run CMD with
#                                    that environment, stop; CMD's status
#
# WirePlumber gets a private session D-Bus, and its ALSA, V4L2 and libcamera
# monitors are turned off so that only cameras we publish ourselves appear.
set -u

die() { echo "pipewire-session: $*" >&2; exit 1; }

session_env() {
    local dir=$1
    export XDG_RUNTIME_DIR="$dir"
    export PIPEWIRE_RUNTIME_DIR="$dir"
    export XDG_CONFIG_HOME="$dir/config"
    export XDG_STATE_HOME="$dir/state"
    export XDG_DATA_HOME="$dir/data"
    unset PIPEWIRE_REMOTE PULSE_SERVER
    if [ -f "$dir/dbus-address" ]; then
        DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/dbus-address")
        export DBUS_SESSION_BUS_ADDRESS
    fi
}

stop_session() {
    local dir=$1 name pid
    for name in wireplumber pipewire dbus; do
        [ -f "$dir/$name.pid" ] || continue
        pid=$(cat "$dir/$name.pid")
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
        rm -f "$dir/$name.pid"
    done
}

wait_until() {
    local tries=$1; shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

has_default_metadata() {
    pw-cli ls Metadata 2>/dev/null | grep -q 'metadata.name = "default"'
}

start_session() {
    local dir=$1
    command -v pipewire >/dev/null || die "pipewire is not installed"
    command -v wireplumber >/dev/null || die "wireplumber is not installed"
    command -v dbus-daemon >/dev/null || die "dbus-daemon is not installed"
    mkdir -p "$dir" || die "cannot make $dir"
    chmod 700 "$dir"
    [ -S "$dir/pipewire-0" ] && [ -f "$dir/pipewire.pid" ] && die "a session already runs in $dir"
    rm -f "$dir/pipewire-0" "$dir/pipewire-0.lock" "$dir/dbus-address"
    mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/state" "$dir/data"
    cat >"$dir/config/wireplumber/main.lua.d/51-private-session.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA

    local bus
    bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
          --address="unix:path=$dir/bus") || die "the session D-Bus did not start"
    echo "$bus" | sed -n 1p >"$dir/dbus-address"
    echo "$bus" | sed -n 2p >"$dir/dbus.pid"
    session_env "$dir"

    pipewire >"$dir/pipewire.log" 2>&1 &
    echo $! >"$dir/pipewire.pid"
    if ! wait_until 100 pw-cli info 0; then
        stop_session "$dir"
        die "pipewire did not become ready (see $dir/pipewire.log)"
    fi
    wireplumber >"$dir/wireplumber.log" 2>&1 &
    echo $! >"$dir/wireplumber.pid"
    if ! wait_until 100 has_default_metadata; then
        stop_session "$dir"
        die "wireplumber did not become ready (see $dir/wireplumber.log)"
    fi
    echo "XDG_RUNTIME_DIR=$dir"
    echo "PIPEWIRE_RUNTIME_DIR=$dir"
    echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
}

case "${1:-}" in
start)
    [ $# -eq 2 ] || die "usage: pipewire-session.sh start DIR"
    start_session "$2"
    ;;
stop)
    [ $# -eq 2 ] || die "usage: pipewire-session.sh stop DIR"
    stop_session "$2"
    ;;
run)
    shift
    [ $# -ge 1 ] || die "usage: pipewire-session.sh run CMD..."
    dir=$(mktemp -d "${TMPDIR:-/tmp}/pelvora-pipewire.XXXXXX") || die "mktemp failed"
    start_session "$dir" >/dev/null || exit 1
    trap 'stop_session "$dir"; rm -rf "$dir"' EXIT
    session_env "$dir"
    "$@"
    ;;
*)
    die "usage: pipewire-session.sh start DIR | stop DIR | run CMD..."
    ;;
esac
