#!/usr/bin/env bash
# count.sh [BENCH_DIR] [FIGURES]: the instructions of one face_detect call on
# the one-face photo at 480 x 270, in each flavour, counted by callgrind
# (detect_count_FLAVOUR in BENCH_DIR, build/bench unless told). The count
# leaves out the first call, which loads the models. Unlike a time it does
# not move with the machine's load: the same build gives the same count, so
# it is the detector's figure to compare from change to change. With
# FIGURES, the counts are appended to that file as scripts/bench.sh gathers
# them. Without valgrind it says so and counts nothing.
set -euo pipefail
source "$(dirname "$0")/../support/callgrind.sh"

ran=0
for flavour in generic avx2; do
    program="$dir/detect_count_$flavour"
    [ -x "$program" ] || continue
    if ! valgrind --tool=callgrind --collect-atstart=no --toggle-collect=counted_face_detect \
            --callgrind-out-file="$out/$flavour.callgrind" "$program" >"$out/$flavour.log" 2>&1; then
        tail -n 20 "$out/$flavour.log" >&2
        echo "count: $program failed under callgrind" >&2
        exit 1
    fi
    count=$(awk '$1 == "summary:" { print $2 }' "$out/$flavour.callgrind")
    if ! [[ $count =~ ^[0-9]+$ ]] || [ "$count" -eq 0 ]; then
        echo "count: callgrind counted nothing in $program (is counted_face_detect still a call of its own?)" >&2
        exit 1
    fi
    millions=$(awk -v n="$count" 'BEGIN { printf "%.2f", n / 1e6 }')
    echo "face_detect, one face 480 x 270, $flavour: $count instructions ($millions M)"
    [ -n "$figures" ] && printf 'figure\tdetect: face_detect instructions, one face 480 x 270, %s (callgrind)\t%s M\t\t\n' \
        "$flavour" "$millions" >>"$figures"
    ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "count: no detect_count_* program in $dir" >&2; exit 1; }
