#!/usr/bin/env bash
# compare.sh [BENCH_DIR] [FIGURES]: runs every detect_compare_DETECTOR_FLAVOUR
# program in BENCH_DIR (build/bench unless told) one after the other, on the
# same photos, and prints the detectors side by side as a Markdown table,
# then the photos one by one. With FIGURES, the figures against their
# targets are appended to that file as scripts/bench.sh gathers them.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
figures=${2:-}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
ran=0
for detector in libfacedetection dlib; do
    for flavour in generic avx2; do
        program="$dir/detect_compare_${detector}_${flavour}"
        [ -x "$program" ] || continue
        "$program" "$detector" "$flavour" >>"$out" || { echo "compare: $program failed" >&2; exit 1; }
        ran=$((ran + 1))
    done
done
[ "$ran" -gt 0 ] || { echo "compare: no detect_compare_* program in $dir" >&2; exit 1; }

echo "load average on $(nproc) cores: $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; times are medians of a call, wall clock (CPU time of the thread)"
echo
echo "| detector | flavour | 480 × 270 | 480 × 360 | face photos with a face | mirror check: median / worst | street, no face |"
echo "|---|---|---|---|---|---|---|"
awk -F'\t' '$1 == "compare" {
    printf "| %s | %s | %.1f ms (%.1f) | %.1f ms (%.1f) | %d of %d | %.1f° / %.1f° (%d photos) | %s |\n",
        $2, $3, $4, $12, $5, $13, $6, $7, $9, $10, $8, $11 == 0 ? "no face" : "a face"
}' "$out"
echo
awk -F'\t' '$1 == "compare" { ms[$2, $3] = $4; cpu[$2, $3] = $12; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
    END {
        for (i = 0; i < n; i++) {
            d = order[i]
            if (ms[d, "generic"] != "" && ms[d, "avx2"] != "")
                printf "%s: generic / avx2 at 480 × 270 = %.2f (CPU time %.2f)\n", d, ms[d, "generic"] / ms[d, "avx2"],
                    cpu[d, "generic"] / cpu[d, "avx2"]
        }
    }' "$out"
echo
echo "turn of each face photo, of its mirror image, and |sum| (degrees):"
awk -F'\t' '$1 == "photo" { printf "  %-16s %-7s %-26s %7s %7s %6s\n", $2, $3, $4, $5, $6, $7 }' "$out"

if [ -n "$figures" ]; then
    awk -F'\t' '$1 == "compare" { ms[$2, $3] = $4; found[$2, $3] = $6; total[$2, $3] = $7 }
        END {
            d = "libfacedetection"
            if (ms[d, "avx2"] != "") {
                a = ms[d, "avx2"]
                printf("figure\tdetectors: libfacedetection avx2, one face 480 x 270\t%.1f ms\t<= 16.7 ms\t%s\n", a,
                    a <= 16.7 ? "met" : sprintf("missed: %.2f x the target", a / 16.7))
                if (ms[d, "generic"] != "") {
                    r = ms[d, "generic"] / a
                    printf("figure\tdetectors: libfacedetection generic / avx2, 480 x 270\t%.1f ms / %.1f ms = %.2f\t>= 2\t%s\n",
                        ms[d, "generic"], a, r, r >= 2 ? "met" : sprintf("missed: %.2f", r))
                }
                f = found[d, "avx2"]; t = total[d, "avx2"]
                printf("figure\tdetectors: libfacedetection avx2, face photos with a face\t%d of %d\t>= all but one\t%s\n", f, t,
                    f >= t - 1 ? "met" : "missed")
            }
            d = "dlib"
            if (ms[d, "avx2"] != "")
                printf "figure\tdetectors: dlib provider avx2, face photos with a face\t%d of %d\t\t\n", found[d, "avx2"], total[d, "avx2"]
        }' "$out" >>"$figures"
fi
