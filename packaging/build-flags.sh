#!/bin/sh
# build-flags.sh c|cxx|ld: Debian's hardened build flags for C, C++ or the
# linker, on one line: what dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, with the preprocessor's flags
# folded into the compilers' (CMake takes no CPPFLAGS). Both the package's
# own build and the static libraries that go into it (scripts/setup.sh) take
# them from here, so the two agree.
#
# Debian 12's dpkg-buildflags knows no "branch" or "stackclash" features;
# what Debian 13's adds for them (-fcf-protection, -fstack-clash-protection)
# is added here when it is missing.
#
# Run from the top of the checkout, so that -ffile-prefix-map maps the
# checkout to "." and no build path is left in the objects.
set -eu
cd "$(dirname "$0")/.."
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
with_extras() {
    flags=$1
    for extra in -fcf-protection -fstack-clash-protection; do
        case " $flags " in *" $extra"[\ =]*) ;; *) flags="$flags $extra" ;; esac
    done
    printf '%s\n' "$flags"
}
case ${1:-} in
    c) with_extras "$(flag CPPFLAGS) $(flag CFLAGS)" ;;
    cxx) with_extras "$(flag CPPFLAGS) $(flag CXXFLAGS)" ;;
    ld) flag LDFLAGS ;;
    *) echo "usage: build-flags.sh c|cxx|ld" >&2; exit 2 ;;
esac
