#!/usr/bin/env bash
# near-pictures.sh DIR REFERENCE WHAT MAX [MIN]: whether each of the four
# screenshots in DIR has the size of the one in REFERENCE and differs from it
# at no more than MAX pixels (ImageMagick's compare, any difference counts),
# and at no fewer than MIN (0 when not given); says so for each, naming the
# reference as WHAT. Status 0 when all four do.
set -u
dir=$1 reference=$2 what=$3 max=$4 min=${5:-0}
failed=0
for n in 030 048 240 600; do
    a=$dir/shot_$n.png b=$reference/shot_$n.png
    size_a=$(identify -format '%wx%h' "$a" 2>/dev/null) size_b=$(identify -format '%wx%h' "$b" 2>/dev/null)
    if [ -z "$size_a" ] || [ "$size_a" != "$size_b" ]; then
        echo "shot_$n.png: ${size_a:-unreadable} here, ${size_b:-unreadable} in $what" >&2
        failed=1
        continue
    fi
    differing=$(compare -metric AE "$a" "$b" null: 2>&1 | awk '{ printf "%d", $1 }')
    if [ -z "$differing" ]; then
        echo "shot_$n.png: could not be compared with $what" >&2
        failed=1
    elif [ "$differing" -gt "$max" ]; then
        echo "shot_$n.png: $differing pixels differ from $what, more than $max" >&2
        failed=1
    elif [ "$differing" -lt "$min" ]; then
        echo "shot_$n.png: only $differing pixels differ from $what, fewer than $min" >&2
        failed=1
    else
        echo "shot_$n.png: $differing pixels differ from $what ($min to $max)"
    fi
done
exit "$failed"
