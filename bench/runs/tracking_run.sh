#!/usr/bin/env bash
# tracking_run.sh BUILD EXE OUT SECONDS: inside a private PipeWire session and
# an X display, one interactive run of EXE with face tracking from the
# virtual camera (a face at 30 frames a second) for SECONDS, ended with Escape
# in its window as a user would end it. Leaves in OUT: run.time ("wall-seconds
# peak-KiB" from /usr/bin/time), run.out and camera.log.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 exe=$2 out=$3 seconds=$4
# The test photo of one face, cut out of dlib's bald_guys.jpg by the build.
face=$build/tests/photos/frontal_face.png

"$top/scripts/virtual-camera.sh" --tool "$build/virtual-camera" --name bench-run-cam --rate 30 "$face" \
    >"$out/camera.log" 2>&1 &
camera=$!
for _ in $(seq 150); do
    grep -q ' ready node ' "$out/camera.log" && break
    sleep 0.1
done
if ! grep -q ' ready node ' "$out/camera.log"; then
    echo "tracking_run: the virtual camera did not start" >&2
    kill "$camera" 2>/dev/null
    exit 1
fi

/usr/bin/time -f '%e %M' -o "$out/run.time" "$exe" --webcam bench-run-cam >"$out/run.out" 2>&1 &
timer=$!
sleep "$seconds"
xdotool search --sync --onlyvisible --name '^Pelvora$' windowfocus --sync key Escape >/dev/null 2>&1
for _ in $(seq 300); do
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.1
done
status=0
if kill -0 "$timer" 2>/dev/null; then
    echo "tracking_run: Escape did not end the run" >&2
    kill $(pgrep -P "$timer") 2>/dev/null
    status=1
fi
wait "$timer" 2>/dev/null
kill "$camera" 2>/dev/null
wait "$camera" 2>/dev/null
exit $status
