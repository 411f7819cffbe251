#!/usr/bin/env bash
# appstream-icons.sh ROOT: `appstreamcli compose` on the installed tree ROOT,
# as a software centre's catalog is made, on a system without an SVG loader
# (gdk-pixbuf is given its loaders less librsvg's): the catalog lists the
# program's icon at 64 and 128 pixels and at twice those, and each icon it
# made is the package's own PNG of that size, pixel for pixel. Skipped (77)
# without appstreamcli's compose (Debian package appstream-compose) or
# ImageMagick's compare.
set -u
root=$1
if ! command -v appstreamcli >/dev/null || ! appstreamcli compose --help >/dev/null 2>&1; then
    echo "appstream-icons: skipped, appstreamcli compose is not installed (Debian package appstream-compose)"
    exit 77
fi
command -v compare >/dev/null || { echo "appstream-icons: skipped, ImageMagick's compare is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
id=org.pelvora.pelvora

# gdk-pixbuf's own list of loaders, less the SVG one; PNG is built into it.
: >"$work/loaders.cache"
for cache in /usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache; do
    [ -f "$cache" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" } !/svg/' "$cache" >"$work/loaders.cache"
done
export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache

# compose TREE OUT: the catalog of TREE into OUT; prints its report.
compose() {
    appstreamcli compose --no-net --print-report=full --origin=pelvora --result-root="$2" "$1" 2>&1
}

# The same tree with the SVG alone shows whether the loader is really gone.
mkdir -p "$work/svg-only"
cp -a "$root/." "$work/svg-only/"
find "$work/svg-only/usr/share/icons" -name '*.png' -delete
compose "$work/svg-only" "$work/svg-only-out" >/dev/null
if zcat "$work"/svg-only-out/usr/share/swcatalog/xml/*.xml.gz 2>/dev/null | grep -q '<icon type="cached"'; then
    echo "note: this compose draws the SVG without gdk-pixbuf's SVG loader; the icons below must still be the PNGs"
else
    echo "without an SVG loader, the SVG alone gives no icon, as expected"
fi

report=$(compose "$root" "$work/out")
status=$?
printf '%s\n' "$report"
failed=0
[ "$status" -eq 0 ] || { echo "appstream-icons: compose ended with status $status"; failed=1; }
catalog=$(zcat "$work"/out/usr/share/swcatalog/xml/*.xml.gz 2>/dev/null)
[ -n "$catalog" ] || { echo "appstream-icons: compose made no catalog"; exit 1; }
for icon in 64x64 128x128 64x64@2 128x128@2; do
    size=${icon%%x*}
    scale=""
    [ "${icon#*@}" = 2 ] && scale=' scale="2"'
    if ! grep -qF "<icon type=\"cached\" width=\"$size\" height=\"$size\"$scale>$id.png</icon>" <<<"$catalog"; then
        echo "appstream-icons: the catalog lists no $icon icon"
        failed=1
        continue
    fi
    made=$work/out/usr/share/swcatalog/icons/pelvora/$icon/$id.png
    ours=$root/usr/share/icons/hicolor/$icon/apps/pelvora.png
    off=$(compare -metric AE "$made" "$ours" null: 2>&1)
    echo "$icon: listed; $off pixels differ from the package's $icon PNG"
    [ "$off" = 0 ] || failed=1
done
exit "$failed"
