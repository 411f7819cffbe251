#!/usr/bin/env bash
# wide_registers.sh OBJDUMP NM EXE none|some ARCHIVE...
#
# Disassembles EXE and looks, in every function that one of the ARCHIVEs
# defines (the detection module and the detector linked into EXE), for
# instructions on ymm or zmm registers, which only AVX and later have.
# "none" fails when there is one; "some" fails when there is none, so the
# same check shows it can see them. Either fails when EXE holds none of
# those functions, or not facedetect_cnn and face_detect.
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: wide_registers.sh OBJDUMP NM EXE none|some ARCHIVE..." >&2; exit 2; }
objdump=$1 nm=$2 exe=$3 expect=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for archive in "$@"; do
    "$nm" --defined-only "$archive" 2>/dev/null | awk '$2 ~ /^[TtWw]$/ { print $3 }'
done | sort -u >"$work/symbols"
[ -s "$work/symbols" ] || { echo "no function symbols in $*" >&2; exit 1; }

"$objdump" -d --no-show-raw-insn "$exe" >"$work/disassembly"
awk -v symbols="$work/symbols" '
    BEGIN { while ((getline s < symbols) > 0) wanted[s] = 1 }
    /^[0-9a-f]+ <.*>:$/ {
        name = $2; sub(/^</, "", name); sub(/>:$/, "", name)
        current = (name in wanted) ? name : ""
        if (current != "") seen[current] = 1
        next
    }
    current != "" && /%[yz]mm[0-9]/ { wide[current]++ }
    END {
        for (f in seen) { functions++; if (f in wide) { with_wide++; print "wide\t" f "\t" wide[f] } }
        printf "functions\t%d\t%d\n", functions, with_wide
    }' "$work/disassembly" >"$work/found"

read -r _ functions with_wide < <(grep -P '^functions\t' "$work/found")
echo "$exe: $functions detection functions, $with_wide of them with ymm/zmm instructions"
for required in face_detect _Z14facedetect_cnnPhS_iii; do
    grep -qx "$required" "$work/symbols" || continue
    grep -q "^$required" <(awk '/^[0-9a-f]+ <.*>:$/ { n = $2; sub(/^</, "", n); sub(/>:$/, "", n); print n }' "$work/disassembly") \
        || { echo "$exe holds no $required" >&2; exit 1; }
done
[ "$functions" -gt 0 ] || { echo "$exe holds none of the detection functions" >&2; exit 1; }

case $expect in
none)
    if [ "$with_wide" -gt 0 ]; then
        echo "functions with ymm/zmm instructions (count):"
        grep -P '^wide\t' "$work/found" | sort -t$'\t' -k3,3nr | head -n 20 | cut -f2,3
        exit 1
    fi ;;
some)
    [ "$with_wide" -gt 0 ] || { echo "no ymm/zmm instruction at all: the check would miss them" >&2; exit 1; } ;;
*)
    echo "expect must be none or some, not $expect" >&2; exit 2 ;;
esac
