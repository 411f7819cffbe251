#!/usr/bin/env bash
# clean-root.sh SOURCE DEB SHOTS: the package installed as a user would, with
# apt and its recommendations, into a minimal root of the Debian release it
# was built on (its dependencies are that release's) made by
# scripts/in-root.sh, and the screenshot run there under Xvfb: its four
# pictures must be byte for byte those of the build folder's run of the same
# flavour (SHOTS/FLAVOUR/pictures). SOURCE is the checkout. Without root or
# debootstrap, in-root.sh says so and ends with 77: skipped.
set -u
source=$1 deb=$2 shots=$3
in_root=$source/scripts/in-root.sh
[ -x "$in_root" ] || { echo "clean-root: $in_root is missing" >&2; exit 1; }
[ -f "$deb" ] || { echo "clean-root: no package $deb" >&2; exit 1; }

suite=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
flavour=generic
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then flavour=avx2; fi
work=$(mktemp -d /tmp/pelvora-clean-root.XXXXXX)
trap 'rm -rf "$work"' EXIT
input=$work/clean-root-input
mkdir -p "$input"
cp "$deb" "$input/" && cp -r "$shots/$flavour/pictures" "$input/expected" || exit 1
start=$(date +%s)
"$in_root" --with "$input" "$suite" bash tests/package/in-clean-root.sh clean-root-input "the build folder's $flavour run"
status=$?
echo "clean-root: $(( $(date +%s) - start )) s in the root, status $status"
exit "$status"
