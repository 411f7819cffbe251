#!/usr/bin/env bash
# same-as-librsvg.sh ICONS SVG: the PNG icons in ICONS/hicolor (the build's,
# drawn by pelvora-icon) against the same SVG drawn by librsvg, the renderer
# desktops use for it: the six folders the theme and AppStream look in, each
# PNG at its folder's size (twice it in the @2 folders), and at most one
# pixel in 4,000 off by more than a tenth in any channel, alpha included.
# Edges are drawn a little differently by the two (samples here, exact areas
# there), and by librsvg's releases: Debian 12's leaves no pixel off, Debian
# 13's two at 128 px, on an edge. A shape left out or misplaced, a wrong
# colour or a gradient the wrong way round is far more (an eye left out: 8
# pixels at 48 px, 144 at 256).
# Skipped (77) without rsvg-convert (librsvg2-bin) or ImageMagick's compare.
set -u
icons=$1 svg=$2
for tool in rsvg-convert compare identify; do
    command -v "$tool" >/dev/null || { echo "icon: skipped, $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
found=$(cd "$icons/hicolor" && ls -d -- */ | tr -d / | sort | tr '\n' ' ')
wanted="128x128 128x128@2 48x48 48x48@2 64x64 64x64@2 "
[ "$found" = "$wanted" ] || { echo "icon: folders are '$found', not '$wanted'"; failed=1; }
for folder in 48x48 48x48@2 64x64 64x64@2 128x128 128x128@2; do
    size=${folder%%x*} scale=1
    [ "${folder#*@}" = 2 ] && scale=2
    pixels=$((size * scale))
    png=$icons/hicolor/$folder/apps/pelvora.png
    got=$(identify -format '%w x %h' "$png" 2>&1) || { echo "icon: $png: $got"; failed=1; continue; }
    [ "$got" = "$pixels x $pixels" ] || { echo "icon: $png is $got, not $pixels x $pixels"; failed=1; continue; }
    rsvg-convert -w "$pixels" -h "$pixels" -o "$work/$folder.png" "$svg" || { echo "icon: rsvg-convert failed"; exit 1; }
    off=$(compare -metric AE -fuzz 10% "$png" "$work/$folder.png" null: 2>&1)
    rmse=$(compare -metric RMSE "$png" "$work/$folder.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
    echo "$folder ($pixels px): $off pixels off by more than 10 %, RMSE $rmse"
    allowed=$((pixels * pixels / 4000))
    [ "$off" -le "$allowed" ] 2>/dev/null || { echo "icon: $folder: more than $allowed off"; failed=1; }
done
exit "$failed"
