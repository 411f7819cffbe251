#!/usr/bin/env bash
# same-pictures.sh DIR REFERENCE WHAT: whether the four screenshots in DIR are
# byte for byte those in REFERENCE; says so for each, naming the reference as
# WHAT. Status 0 when all four are.
set -u
dir=$1 reference=$2 what=$3
failed=0
for n in 030 048 240 600; do
    if cmp "$dir/shot_$n.png" "$reference/shot_$n.png"; then
        echo "shot_$n.png: identical to $what"
    else
        failed=1
    fi
done
exit "$failed"
