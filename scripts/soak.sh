#!/usr/bin/env bash
# soak.sh: a long run of the real program against a virtual camera.
#
#   soak.sh [--exe PATH] [--tool PATH] [--seconds N] [--phase N] [--log FILE]
#
# Runs PATH (build/pelvora-generic unless told) under a private Xvfb and a
# private PipeWire session, watching a 30 fps virtual camera (build/
# virtual-camera unless told) that goes round four situations, each --phase
# seconds long (15 unless told): a face; no face; the camera stopped; the
# camera started again (still no face); then the face again, and so on for
# --seconds (600 unless told). Then it presses Escape.
#
# Every line of the program's standard output is printed with a time stamp,
# and so is each change of situation. It checks that the watcher's first
# line after each change is the one the situation calls for, that the
# program survives and ends with status 0 on Escape, that no sanitizer spoke
# on its standard error, and that its resident memory grows by less than
# 1 MB between the end of the first minute and the end of the run (for runs
# of more than two minutes; with the default phases both lie at the end of
# a round). Status 0 when all of that holds.
set -u

die() { echo "soak: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
exe="$root/build/pelvora-generic"
tool="$root/build/virtual-camera"
seconds=600
phase=15
log=""
inside=0
while [ $# -gt 0 ]; do
    case "$1" in
    --exe) exe=$2; shift 2 ;;
    --tool) tool=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --phase) phase=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --inside) inside=1; shift ;;
    *) die "unknown option $1" ;;
    esac
done
[ -x "$exe" ] || die "no program at $exe"
[ -x "$tool" ] || die "no virtual camera at $tool"
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
[ -n "$log" ] || log=$(mktemp "${TMPDIR:-/tmp}/pelvora-soak.XXXXXX")
touch "$log" && log=$(cd "$(dirname "$log")" && pwd)/$(basename "$log")

# The run itself needs a display and a PipeWire of its own: start both and
# come back in through them.
if [ "$inside" -eq 0 ]; then
    command -v xdotool >/dev/null || die "xdotool is not installed"
    exec "$root/tests/with-xvfb.sh" "$here/pipewire-session.sh" run \
        "$0" --inside --exe "$exe" --tool "$tool" --seconds "$seconds" --phase "$phase" --log "$log"
fi

# The tests' photos: the face the build cuts out of one of dlib's examples,
# beside the virtual camera in its build folder, and dlib's street of cars.
FACE_PHOTO=$(dirname "$tool")/tests/photos/frontal_face.png
examples=$(dpkg-query -S '*/examples/faces/bald_guys.jpg' 2>/dev/null | sed -n '1s/^.*: //p')
NO_FACE_PHOTO=${examples%/faces/bald_guys.jpg}/mmod_cars_test_image.jpg
[ -f "$FACE_PHOTO" ] || die "no face photo at $FACE_PHOTO (built with the tests)"
[ -f "$NO_FACE_PHOTO" ] || die "no photo without a face: dlib's examples are missing (libdlib-dev)"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelvora-soak-run.XXXXXX") || die "mktemp failed"
camera_pid=""
program_pid=""
finish() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
    [ -n "$camera_pid" ] && kill "$camera_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT


start_ns=$(date +%s%N)
stamp() {
    local ms=$((($(date +%s%N) - start_ns) / 1000000))
    printf '%4d.%03d' $((ms / 1000)) $((ms % 1000))
}
note() { echo "$(stamp) soak: $*" | tee -a "$log"; }
# Alive and not yet a zombie waiting for us.
alive() {
    local state
    state=$(awk '{print $3}' "/proc/$program_pid/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$program_pid/status" 2>/dev/null; }
# The watcher's lines from line $1 of the log on, without their stamps.
watcher_lines() { tail -n +"$(($1 + 1))" "$log" | grep -v " soak: " | grep "webcam:" | sed 's/^ *[0-9]*\.[0-9]* //'; }

"$here/virtual-camera.sh" --tool "$tool" --name soak-cam --rate 30 "$FACE_PHOTO" "$NO_FACE_PHOTO" \
    >"$work/camera.out" 2>"$work/camera.err" &
camera_pid=$!
for _ in $(seq 100); do
    grep -q " ready node \| streaming node " "$work/camera.out" && break
    sleep 0.1
done
grep -q " ready node \| streaming node " "$work/camera.out" || die "the virtual camera did not start: $(cat "$work/camera.err")"

# Each line of the program, stamped as it comes.
"$exe" --webcam soak-cam 2>"$work/program.err" \
    > >(while IFS= read -r line; do echo "$(stamp) $line"; done >>"$log") &
program_pid=$!
note "started $(basename "$exe") (pid $program_pid), camera soak-cam at 30 fps, phases of ${phase} s for ${seconds} s"

# The schedule starts once the face has been seen, however long start-up took.
for _ in $(seq 1200); do
    grep -q "webcam: there you are" "$log" && break
    alive || break
    sleep 0.1
done
first_face=$(grep -n "webcam: there you are" "$log" | head -1 | cut -d: -f1)
[ -n "$first_face" ] || die "the watcher never saw the face: $(tail -5 "$work/program.err")"

# The four situations in turn, each with the watcher line it calls for.
SITUATIONS=("face" "no face" "camera stopped" "camera restarted")
EXPECTED=("webcam: there you are" "webcam: no face in view" "webcam: no picture yet; is it switched on?"
          "webcam: no face in view")
failures=0
fail() { note "FAIL: $*"; failures=$((failures + 1)); }

# Exactly one watcher line in a situation, the one it calls for.
check_situation() {
    local index=$1 from=$2 lines count
    lines=$(watcher_lines "$from")
    count=$(printf '%s' "$lines" | grep -c "webcam:")
    if [ "$count" -ne 1 ] || [ "${lines#"${EXPECTED[$index]}"}" = "$lines" ]; then
        fail "in \"${SITUATIONS[$index]}\" the watcher said [${lines//$'\n'/ | }], not \"${EXPECTED[$index]}\""
    fi
}

schedule_ns=$(date +%s%N)
elapsed() { echo $((($(date +%s%N) - schedule_ns) / 1000000000)); }
index=0
from=$((first_face - 1))
note "situation: ${SITUATIONS[0]}"
next_change=$phase
rss_minute=""
rss_last=""
rss_peak=0
last_sample=-1
while :; do
    sleep 0.5
    alive || { fail "the program ended on its own"; break; }
    now=$(elapsed)
    if [ $((now % 10)) -eq 0 ] && [ "$now" -ne "$last_sample" ]; then
        last_sample=$now
        rss_last=$(rss_kb)
        note "resident memory ${rss_last} kB"
        if [ -z "$rss_minute" ] && [ "$now" -ge 60 ]; then
            rss_minute=$rss_last
            rss_peak=$rss_last
        fi
        [ -n "$rss_minute" ] && [ "$rss_last" -gt "$rss_peak" ] && rss_peak=$rss_last
    fi
    [ "$now" -ge "$next_change" ] || continue
    check_situation "$index" "$from"
    [ "$now" -ge "$seconds" ] && break
    index=$(((index + 1) % 4))
    from=$(wc -l <"$log")
    case "$index" in
    0|1) kill -USR1 "$camera_pid" ;;  # the other photo
    2|3) kill -USR2 "$camera_pid" ;;  # stop, start again
    esac
    note "situation: ${SITUATIONS[$index]}"
    next_change=$((next_change + phase))
done

if alive; then
    rss_last=$(rss_kb)
    xdotool search --sync --onlyvisible --name '^Pelvora$' windowfocus --sync key Escape >/dev/null 2>&1 \
        || fail "xdotool could not press Escape"
    for _ in $(seq 300); do
        alive || break
        sleep 0.1
    done
    if alive; then
        fail "the program did not end 30 s after Escape"
    else
        wait "$program_pid"
        status=$?
        note "the program ended with status $status after Escape"
        [ "$status" -eq 0 ] || fail "status $status"
    fi
fi
ended_pid=$program_pid
program_pid=""

# Standard error goes into the log as well, for the sanitizer runs.
sed 's/^/stderr: /' "$work/program.err" >>"$log"
grep -q "Sanitizer" "$work/program.err" && fail "a sanitizer reported (see the stderr lines of the log)"

# Memory swings by a few MB with the situation (the camera's buffers come
# and go); the first minute ends where the run does, after "camera
# restarted", so the two are compared at the same point of the round.
if [ -n "$rss_minute" ] && [ "$seconds" -gt 120 ]; then
    note "resident memory: ${rss_minute} kB after the first minute, ${rss_last} kB at the end (growth $((rss_last - rss_minute)) kB), highest ${rss_peak} kB"
    [ $((rss_last - rss_minute)) -lt 1024 ] || fail "resident memory grew by 1 MB or more"
fi
note "pid $ended_pid: $failures failures; log in $log"
[ "$failures" -eq 0 ]
