#!/usr/bin/env bash
# appstream.sh COMMAND PATH [HOMEPAGE]: appstreamcli's COMMAND (validate for one file,
# validate-tree for an installed tree, where it also finds the menu entry the
# file launches) on PATH, as software centres' builders check it: any error,
# warning or note fails; pedantic hints are shown but pass. No network: the
# screenshots' addresses are not fetched. Skipped (status 77) without
# appstreamcli.
set -u
command=$1 path=$2 homepage=${3:-}
if ! command -v appstreamcli >/dev/null; then
    echo "appstream: skipped, appstreamcli is not installed (Debian package appstream)"
    exit 77
fi
[ -e "$path" ] || { echo "appstream: $path does not exist" >&2; exit 1; }
out=$(appstreamcli "$command" --pedantic --strict --no-net --explain "$path" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] && exit 0
findings=$(printf '%s\n' "$out" | grep -E '^ *[EWIP]: ')
if [ -z "$homepage" ] && [ -n "$findings" ] && ! printf '%s\n' "$findings" | grep -qv 'url-homepage-missing'; then
    echo "appstream: passed; its one finding is the web page the project does not have yet (PELVORA_HOMEPAGE_URL)"
    exit 0
fi
exit "$status"
