#!/usr/bin/env bash
# run-shots.sh EXE DIR: one screenshot run of EXE, shared by the tests that
# look at its pictures. Started from DIR/cwd (not the executable's folder) with
# a trailing slash on the picture folder; leaves DIR/pictures/, DIR/stdout,
# DIR/stderr and DIR/status (the exit status).
set -u
exe=$1 dir=$2
rm -rf "$dir"
mkdir -p "$dir/pictures" "$dir/cwd"
cd "$dir/cwd" || exit 1
"$(dirname "$0")/../with-xvfb.sh" "$exe" --shots "$dir/pictures/" >"$dir/stdout" 2>"$dir/stderr"
status=$?
echo "$status" >"$dir/status"
exit "$status"
