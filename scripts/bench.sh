#!/usr/bin/env bash
# bench.sh [BUILD]: runs every benchmark of the build (each under a private
# Xvfb; those with face tracking start their own PipeWire session), then whole
# runs of the real program, and ends with one table of the figures against
# their targets. Takes several minutes, most of it the --shots run and the
# frame's instruction count.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
xvfb="$top/tests/with-xvfb.sh"
tracking_seconds=20

log=$(mktemp -d "${TMPDIR:-/tmp}/pelvora-bench.XXXXXX")
trap 'rm -rf "$log"' EXIT
figures="$log/figures"
: >"$figures"

machine="$(nproc) cores, $(awk '/model name/ { sub(/.*: /, ""); print; exit }' /proc/cpuinfo) at $(awk '/cpu MHz/ { sub(/.*: /, ""); printf "%.0f", $0; exit }' /proc/cpuinfo) MHz"
echo "machine: $machine; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

figure() {
    printf 'figure\t%s\t%s\t%s\t%s\n' "$1" "$2" "${3:-}" "${4:-}" >>"$figures"
}

# The benchmark programs print their table, then their figure lines.
shopt -s nullglob
for b in "$build"/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    name=$(basename "$b")
    echo "== $name"
    status=0
    "$xvfb" "$b" >"$log/$name.out" 2>"$log/$name.err" || status=$?
    grep -v -P '^(figure|detect)\t' "$log/$name.out" || true
    grep -h 'Load Average' "$log/$name.err" || true
    if [ "$status" -ne 0 ]; then
        echo "$name failed with status $status:"
        tail -n 20 "$log/$name.err"
    fi
    grep -h -P '^figure\t' "$log/$name.out" >>"$figures" || true
    echo
done

# Detection, the two flavours of the same case side by side.
cat "$log"/bench_detect_*.out 2>/dev/null | grep -P '^detect\t' >"$log/detect" || true
if [ -s "$log/detect" ]; then
    awk -F'\t' '
        { ms[$3, $2] = $4; if (!($3 in seen)) { seen[$3] = 1; order[n++] = $3 } }
        END {
            for (i = 0; i < n; i++) {
                c = order[i]; g = ms[c, "generic"]; a = ms[c, "avx2"]
                if (g == "" || a == "") continue
                verdict = g / a >= 1.3 ? "met" : sprintf("missed: %.2f, under the 1.3", g / a)
                printf "figure\tdetect: %s, generic / avx2\t%.1f ms / %.1f ms = %.2f\t>= 1.3\t%s\n", c, g, a, g / a, verdict
            }
        }' "$log/detect" >>"$figures"
fi

# Every detector of the build in both flavours on the same photos, side by side.
echo "== detectors side by side (bench/detect/compare.sh)"
bash "$top/bench/detect/compare.sh" "$build/bench" "$figures" || echo "the side-by-side run failed"
echo

# The detector's instruction count, which the machine's load cannot move.
echo "== face_detect's instructions under callgrind (bench/detect/count.sh)"
bash "$top/bench/detect/count.sh" "$build/bench" "$figures" || echo "the instruction count failed"
echo

# The frame's instruction count, which the machine's load cannot move either.
echo "== frame 240's instructions under callgrind (bench/frame/count.sh)"
bash "$top/bench/frame/count.sh" "$build/bench" "$figures" || echo "the frame's instruction count failed"
echo

# A --shots run's wall time against the 10 s that 600 frames at 60 fps need,
# and its peak resident memory. The screenshot run starts no face tracking,
# where alone the two executables differ, so the generic one stands for both.
echo "== pelvora-generic --shots"
shots="$log/shots"
mkdir "$shots"
if "$xvfb" /usr/bin/time -f '%e %M' -o "$log/shots.time" "$build/pelvora-generic" --shots "$shots" \
        >"$log/shots.out" 2>&1; then
    read -r wall kib < <(tail -n 1 "$log/shots.time")
    pictures=$(ls "$shots" | wc -l)
    echo "$wall s wall, peak resident memory $((kib / 1024)) MiB, $pictures screenshots"
    ratio=$(awk -v w="$wall" 'BEGIN { printf "%.2f", w / 10 }')
    verdict=$(awk -v r="$ratio" 'BEGIN { if (r <= 1.5) print "met"; else printf "missed: %.1f x the 1.5 x", r / 1.5 }')
    figure "whole run: pelvora-generic --shots, 600 frames" "$wall s = $ratio x the 10 s" "<= 1.5 x" "$verdict"
    figure "peak resident memory: --shots run (no face tracking)" "$((kib / 1024)) MiB"
else
    echo "the --shots run failed:"
    tail -n 20 "$log/shots.out"
fi
echo

# An interactive run with face tracking from the virtual camera, ended by Escape.
for flavour in generic avx2; do
    exe="$build/pelvora-$flavour"
    [ -x "$exe" ] || continue
    echo "== pelvora-$flavour --webcam, ${tracking_seconds} s with a face"
    run="$log/tracking-$flavour"
    mkdir "$run"
    if "$xvfb" "$top/scripts/pipewire-session.sh" run \
            "$top/bench/runs/tracking_run.sh" "$build" "$exe" "$run" "$tracking_seconds" && [ -s "$run/run.time" ]; then
        read -r wall kib < <(tail -n 1 "$run/run.time")
        seen=$(grep -c 'webcam: there you are' "$run/run.out" || true)
        grep '^webcam: ' "$run/run.out" || true
        echo "$wall s wall, peak resident memory $((kib / 1024)) MiB"
        if [ "$seen" -gt 0 ]; then
            figure "peak resident memory: pelvora-$flavour, ${tracking_seconds} s with face tracking" "$((kib / 1024)) MiB"
        else
            echo "the watcher never saw the face; no figure"
        fi
    else
        echo "the run with face tracking failed:"
        tail -n 20 "$run/run.out" "$run/camera.log" 2>/dev/null || true
    fi
    echo
done

echo "== figures ($machine)"
echo
echo "| figure | measured | target | verdict |"
echo "|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s | %s |\n", $2, $3, $4, $5 }' "$figures"
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
