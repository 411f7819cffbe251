#!/usr/bin/env bash
# count.sh [BENCH_DIR] [FIGURES]: the instructions of frame 240 of the
# screenshot run, pass by pass, counted by callgrind with llvmpipe drawing on
# the program's own thread (LP_NUM_THREADS=0), under a private Xvfb
# (frame_count in BENCH_DIR, build/bench unless told). Unlike a time the
# count does not move with the machine's load: the same build on the same
# machine and driver gives the same count, so it is the frame's figure to
# compare from change to change. With FIGURES, the counts are appended to
# that file as scripts/bench.sh gathers them. Without valgrind it says so and
# counts nothing. Takes a few minutes.
set -euo pipefail
source "$(dirname "$0")/../support/callgrind.sh"
program="$dir/frame_count"
[ -x "$program" ] || { echo "count: no frame_count program in $dir" >&2; exit 1; }

# The program dumps one profile a part of the frame, named after it;
# everything else is left uninstrumented.
if ! LP_NUM_THREADS=0 "$top/tests/with-xvfb.sh" valgrind --tool=callgrind --instr-atstart=no \
        --callgrind-out-file="$out/frame" "$program" >"$out/log" 2>&1; then
    tail -n 20 "$out/log" >&2
    echo "count: $program failed under callgrind" >&2
    exit 1
fi
# One line on the terminal and, with FIGURES, one figure: what was counted,
# its count (in G, or in M below a tenth of a G).
report() {
    local shown
    shown=$(awk -v n="$2" 'BEGIN { if (n >= 1e8) printf "%.2f G", n / 1e9; else printf "%.2f M", n / 1e6 }')
    echo "$1: $2 instructions ($shown)"
    if [ -n "$figures" ]; then
        printf 'figure\tinstructions (callgrind, LP_NUM_THREADS=0): %s\t%s\t\t\n' "$1" "$shown" >>"$figures"
    fi
}

# The dumps are numbered from 1 in the order the program made them: the
# frame's four parts, then presenting nothing and presenting the notice.
counts=()
for ((n = 1; ; n++)); do
    profile="$out/frame.$n"
    [ -f "$profile" ] || break
    part=$(sed -n 's/^desc: Trigger: Client Request: //p' "$profile")
    count=$(awk '$1 == "summary:" { print $2 }' "$profile")
    [ -n "$part" ] || continue
    if ! [[ $count =~ ^[0-9]+$ ]]; then
        echo "count: no count in the profile of $part" >&2
        exit 1
    fi
    counts+=("$count")
    if [ "${#counts[@]}" -le 4 ]; then report "--shots frame 240, $part" "$count"; fi
done
if [ "${#counts[@]}" -ne 6 ]; then
    echo "count: ${#counts[@]} parts counted, not 6 (is frame_count still dumping each?)" >&2
    exit 1
fi
report "--shots frame 240, the whole frame" $((counts[0] + counts[1] + counts[2] + counts[3]))
report "the notice on show, what it adds to presenting a frame" $((counts[5] - counts[4]))
