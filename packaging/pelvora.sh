#!/bin/sh
# pelvora: starts the build of Pelvora that suits this processor, from the
# lib/pelvora folder beside the games folder this launcher really lives in
# (so a symlink to it, or a package unpacked anywhere, finds the right one).
# PELVORA_FLAVOUR=generic or avx2 forces a choice. The chosen program replaces
# this shell, so its arguments and exit status pass through untouched.
# Messages go through printf '%s': dash's echo would take a backslash in a
# value or a path as an escape.
set -u

say() { printf '%s\n' "pelvora: $*" >&2; }

self=$(readlink -f -- "$0") || { say "cannot find where $0 lives"; exit 1; }
lib=$(dirname -- "$(dirname -- "$self")")/lib/pelvora

case ${PELVORA_FLAVOUR:-} in
    generic | avx2)
        flavour=$PELVORA_FLAVOUR ;;
    '')
        # The kernel lists a feature only when it also saves the registers.
        flavour=generic
        if grep -qw avx2 /proc/cpuinfo 2>/dev/null && grep -qw fma /proc/cpuinfo 2>/dev/null; then
            flavour=avx2
        fi ;;
    *)
        say "PELVORA_FLAVOUR is '$PELVORA_FLAVOUR'; it must be generic or avx2"
        exit 2 ;;
esac

program=$lib/pelvora-$flavour
[ -x "$program" ] || { say "$program is missing"; exit 1; }
exec "$program" "$@"
