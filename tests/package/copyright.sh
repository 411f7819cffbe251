#!/usr/bin/env bash
# copyright.sh COPYRIGHT BUILD MAP...: every static library the executables
# take code from must be named in the package's copyright file COPYRIGHT.
# The libraries come from the linker maps MAP (one for each executable,
# written by the build in BUILD): their "Archive member included" section
# lists each archive that gave the link a member. Our own archives (built in
# BUILD) and the compiler's and C library's runtime archives, which their
# licences' runtime exceptions leave without notices, are not third-party
# code to name.
set -u
copyright=$1 build=$2
shift 2
RUNTIME_ARCHIVES=" libgcc.a libgcc_eh.a libstdc++.a libsupc++.a libc_nonshared.a libdl.a librt.a libpthread.a libm.a libmvec.a "

[ -f "$copyright" ] || { echo "copyright: $copyright does not exist" >&2; exit 1; }
failed=0
for map in "$@"; do
    [ -f "$map" ] || { echo "copyright: no linker map $map" >&2; failed=1; continue; }
    grep -q '^Archive member included to satisfy reference by file (symbol)$' "$map" \
        || { echo "copyright: $map has no archive member section" >&2; failed=1; continue; }
    # The section's entries start in the first column as ARCHIVE(MEMBER); the
    # lines indented under them name what pulled them in.
    archives=$(awk '/^Archive member included to satisfy reference by file \(symbol\)$/ { on = 1; next }
                    on && /^(As-needed library included|Discarded input sections|Allocating common symbols|Memory Configuration)/ { exit }
                    on && /^[^ \t(]+\.a\(/ { sub(/\(.*/, ""); print }' "$map" | sort -u)
    for archive in $archives; do
        case $archive in
            /*) ;;
            *) continue ;;            # relative to the link's folder in BUILD
        esac
        case $archive in "$build"/*) continue ;; esac
        name=$(basename "$archive")
        case $RUNTIME_ARCHIVES in *" $name "*) continue ;; esac
        if grep -q -w -F "$name" "$copyright"; then
            echo "$(basename "$map"): $name named"
        else
            echo "copyright: $(basename "$map") links $archive, which $copyright does not name" >&2
            failed=1
        fi
    done
done
exit "$failed"
