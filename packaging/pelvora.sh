#!/bin/sh
# pelvora: starts the build of Pelvora that suits this processor, from the
# lib/pelvora folder beside the bin folder this launcher really lives in (so a
# symlink to it, or a package unpacked anywhere, finds the right one).
# PELVORA_FLAVOUR=generic or avx2 forces a choice. The chosen program replaces
# this shell, so its arguments and exit status pass through untouched.
set -u

self=$(readlink -f -- "$0") || { echo "pelvora: cannot find where $0 lives" >&2; exit 1; }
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
        echo "pelvora: PELVORA_FLAVOUR is '$PELVORA_FLAVOUR'; it must be generic or avx2" >&2
        exit 2 ;;
esac

program=$lib/pelvora-$flavour
[ -x "$program" ] || { echo "pelvora: $program is missing" >&2; exit 1; }
exec "$program" "$@"
