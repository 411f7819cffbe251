#!/usr/bin/env bash
# hardening.sh ROOT BUILD PREFIX: hardening-check on the two executables of
# the package unpacked in ROOT, and the control-flow protection notes of
# everything linked into them: the object files and static libraries of the
# package build BUILD and the static GLFW, raylib and libfacedetection in
# PREFIX (.deps/prefix).
#
# hardening-check's "Control flow integrity" needs the executable's own
# IBT/SHSTK note, which the linker gives only when every input has it; Debian
# 12's start files (crt1.o, crti.o, crtn.o) have none, so no executable
# linked there gets it. It is left to the second check, every input of ours
# having the note, and hardening-check runs with --nocfprotection where the
# start files lack it.
set -u
root=$1 build=$2 prefix=$3
command -v hardening-check >/dev/null || { echo "hardening-check (devscripts) is not installed: skipped"; exit 77; }
command -v readelf >/dev/null || { echo "readelf is not installed: skipped"; exit 77; }

failed=0
skip_cf=()
crt=$(gcc -print-file-name=crt1.o 2>/dev/null)
if [ -f "$crt" ] && ! readelf -n "$crt" | grep -q 'x86 feature: IBT, SHSTK'; then
    echo "$crt has no IBT/SHSTK note: hardening-check runs with --nocfprotection"
    skip_cf=(--nocfprotection)
fi
# Branch protection is AArch64's (BTI, PAC); Debian 13's hardening-check asks
# for it on every architecture.
if [ "$(uname -m)" = x86_64 ] && grep -q nobranchprotection "$(command -v hardening-check)"; then
    skip_cf+=(--nobranchprotection)
fi
for flavour in generic avx2; do
    exe=$root/usr/lib/pelvora/pelvora-$flavour
    hardening-check "${skip_cf[@]}" "$exe" || failed=1
done

# Every ELF object in an archive or folder: those without the note.
unmarked() {
    readelf -n "$@" 2>/dev/null | awk '
        /^File: / { if (file != "" && !marked) print file; file = $2; marked = 0 }
        /x86 feature: IBT, SHSTK/ { marked = 1 }
        END { if (file != "" && !marked) print file }'
}
inputs=()
while IFS= read -r -d '' f; do inputs+=("$f"); done < <(
    find "$build" -path '*/CMakeFiles/*.dir/*' -name '*.o' -print0
    find "$prefix/lib" "$prefix"/libfacedetection-*/lib -maxdepth 1 -name '*.a' -print0)
[ ${#inputs[@]} -gt 4 ] || { echo "hardening: found only ${#inputs[@]} object files and libraries in $build and $prefix" >&2; exit 1; }
missing=$(unmarked "${inputs[@]}")
if [ -n "$missing" ]; then
    echo "built without -fcf-protection (no IBT/SHSTK note):" >&2
    printf '  %s\n' $missing >&2
    failed=1
else
    echo "all ${#inputs[@]} object files and static libraries carry the IBT/SHSTK note"
fi
exit "$failed"
