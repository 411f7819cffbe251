#!/usr/bin/env bash
# in-clean-root.sh INPUT WHAT: run by clean-root.sh inside a fresh minimal
# Debian root, as root, from the folder holding the checkout and INPUT (the
# package and, in INPUT/expected, the build's pictures, known as WHAT).
set -u
input=$1 what=$2
export DEBIAN_FRONTEND=noninteractive
debs=("$input"/pelvora_*.deb)
apt-get update -q >/dev/null || { echo "in-clean-root: apt-get update failed" >&2; exit 1; }
apt-get install -y -q -o APT::Install-Recommends=true "./${debs[0]}" >"$input/apt.log" 2>&1 ||
    { cat "$input/apt.log" >&2; echo "in-clean-root: apt could not install ${debs[0]}" >&2; exit 1; }
# The display for the run: nothing the package itself needs.
apt-get install -y -q --no-install-recommends xvfb xauth >>"$input/apt.log" 2>&1 ||
    { cat "$input/apt.log" >&2; echo "in-clean-root: apt could not install xvfb" >&2; exit 1; }

# Each package that the .deb depends on or recommends (one of its
# alternatives) is installed now: a package of that name, or one that
# provides it (a virtual name such as default-libdecor-0-plugin-1, which
# Debian 13's GTK plugin provides), as dpkg itself has them.
installed=$(dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Provides}\n' | awk -F'\t' '$1 ~ /^ii/')
# "NAME PACKAGE" lines: each installed package under its own name and under
# every name it provides (versions and architecture qualifiers left off).
names=$(printf '%s\n' "$installed" | awk -F'\t' '{
    print $2, $2
    n = split($3, provided, ",")
    for (i = 1; i <= n; i++) {
        name = provided[i]; sub(/\(.*/, "", name); gsub(/ /, "", name); sub(/:.*/, "", name)
        if (name != "") print name, $2
    }
}')
failed=0
for field in Depends Recommends; do
    while IFS= read -r wanted; do
        [ -n "$wanted" ] || continue
        found=
        for name in ${wanted//|/ }; do
            found=$(printf '%s\n' "$names" | awk -v name="${name%%:*}" '$1 == name { print $2; exit }')
            if [ -n "$found" ]; then
                [ "$found" = "${name%%:*}" ] && found="$found installed" || found="$name provided by $found"
                break
            fi
        done
        if [ -n "$found" ]; then echo "$field: $found"; else echo "$field: none of '$wanted' is installed" >&2; failed=1; fi
    done < <(dpkg-deb -f "${debs[0]}" "$field" | tr ',' '\n' | sed 's/([^)]*)//g; s/^ *//; s/ *$//')
done

# From a folder of its own, as a user would, through the launcher.
here=$(pwd)
mkdir -p /tmp/run /tmp/pictures
( cd /tmp/run && "$here/tests/with-xvfb.sh" /usr/games/pelvora --shots /tmp/pictures ) >"$input/run.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { tail -n 20 "$input/run.log" >&2; echo "in-clean-root: the run ended with status $status" >&2; exit 1; }
tests/shots/same-pictures.sh /tmp/pictures "$input/expected" "$what" || failed=1
exit "$failed"
