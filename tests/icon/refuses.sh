#!/usr/bin/env bash
# refuses.sh PELVORA_ICON: the icon drawer stops, with a message naming what
# it cannot draw, on SVG it does not draw (so an edit of the icon that needs
# more fails the build instead of giving a wrong PNG), and on bad arguments;
# it leaves no PNG behind, under its name or a temporary one. One SVG that
# it does draw, of the same shapes, shows the cases fail for their one
# difference.
set -u
icon=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

svg() {
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">%s</svg>\n' "$1"
}

# expect STATUS MESSAGE_PART SIZE SVG_BODY (or @FILE for a file's path)
expect() {
    local status=$1 part=$2 size=$3 body=$4 input=$work/in.svg out=$work/out.png got
    rm -f "$out" "$out.part"
    if [ "${body:0:1}" = @ ]; then input=${body:1}; else svg "$body" >"$input"; fi
    got=$("$icon" "$input" "$size" "$out" 2>&1)
    local code=$?
    if [ "$code" -ne "$status" ] || ! grep -qF -- "$part" <<<"$got"; then
        echo "FAIL: $body at $size: status $code, '$got'; wanted status $status and '$part'"
        failed=1
    elif [ "$status" -ne 0 ] && { [ -e "$out" ] || [ -e "$out.part" ]; }; then
        echo "FAIL: $body: an output file was left behind"
        failed=1
    elif [ "$status" -eq 0 ] && [ ! -s "$out" ]; then
        echo "FAIL: $body: no PNG was written"
        failed=1
    else
        echo "ok: ${got:-drawn}"
    fi
}

expect 0 "" 16 '<circle cx="8" cy="8" r="6" fill="#102030"/><path d="M2 2 C4 6 8 6 10 2" fill="none" stroke="#405060" stroke-width="2" stroke-linecap="round"/>'
expect 1 "has transform" 16 '<circle cx="8" cy="8" r="6" fill="#102030" transform="scale(2)"/>'
expect 1 "has opacity" 16 '<circle cx="8" cy="8" r="6" fill="#102030" opacity="0.5"/>'
expect 1 "has fill-opacity" 16 '<circle cx="8" cy="8" r="6" fill="#102030" fill-opacity="0.5"/>'
expect 1 "has style" 16 '<circle cx="8" cy="8" r="6" style="fill:#102030"/>'
expect 1 "colour 'red' is not #rrggbb" 16 '<circle cx="8" cy="8" r="6" fill="red"/>'
expect 1 "<polygon> is not a shape" 16 '<polygon points="0,0 8,8 0,8" fill="#102030"/>'
expect 1 "path command 'A'" 16 '<path d="M2 2 A4 4 0 0 1 10 2 Z" fill="#102030"/>'
expect 1 "without round ends" 16 '<path d="M2 2 C4 6 8 6 10 2" fill="none" stroke="#405060" stroke-width="2"/>'
expect 1 "has gradientUnits" 16 '<defs><linearGradient id="s" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#000000"/></linearGradient></defs><rect width="16" height="16" fill="url(#s)"/>'
expect 1 "names no gradient" 16 '<rect width="16" height="16" fill="url(#sky)"/>'
expect 1 "names no clip path" 16 '<g clip-path="url(#disc)"><rect width="16" height="16" fill="#102030"/></g>'
expect 1 "has transform" 16 '<g transform="translate(1 1)"><rect width="16" height="16" fill="#102030"/></g>'
expect 1 "<text> is not a shape" 16 '<text x="0" y="8">P</text>'
expect 1 "</svg> closes <g>" 16 '<g><rect width="16" height="16" fill="#102030"/>'
printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 8"><rect width="16" height="8"/></svg>\n' >"$work/wide.svg"
expect 1 "not a square from 0 0" 16 "@$work/wide.svg"
printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16"/>\n' >"$work/open.svg"
expect 1 "<svg> is never closed" 16 "@$work/open.svg"
expect 2 "is not a number of pixels" 0 '<rect width="16" height="16" fill="#102030"/>'
expect 2 "is not a number of pixels" 64px '<rect width="16" height="16" fill="#102030"/>'
expect 1 "cannot read" 16 "@$work/no-such.svg"
exit "$failed"
