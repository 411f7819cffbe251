#!/usr/bin/env bash
# bench.sh [BUILD]: runs every benchmark of the build and the whole-program
# measurements, and prints one table per benchmark binary.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)

echo "machine: $(nproc) cores, $(awk '/model name/ { sub(/.*: /, ""); print; exit }' /proc/cpuinfo)"
echo

shopt -s nullglob
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_format=console --benchmark_counters_tabular=true
    echo
done

# Whole runs of the real program: a --shots run's wall time against the 10 s
# that 600 frames at 60 fps need, and its peak resident memory.
for flavour in generic avx2; do
    exe="$build/pelvora-$flavour"
    [ -x "$exe" ] || continue
    dir=$(mktemp -d)
    start=$(date +%s.%N)
    "$top/tests/with-xvfb.sh" /usr/bin/env time -f '%M' -o "$dir/rss" "$exe" --shots "$dir" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v f="$flavour" -v rss="$(cat "$dir/rss")" \
        'BEGIN { w = e - s; printf "pelvora-%s --shots: %.1f s wall (%.2f x the 10 s of 600 frames), peak RSS %.0f MB\n", f, w, w / 10, rss / 1024 }'
    rm -rf "$dir"
done
