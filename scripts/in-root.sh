#!/usr/bin/env bash
# in-root.sh [--with PATH]... SUITE CMD [ARG...]
#
# Runs CMD in a fresh minimal Debian root of SUITE (bookworm or trixie, or 12
# or 13), in a copy of this checkout, as a new user's login shell would:
#
# - The root is made once with debootstrap (minbase, plus git, make and
#   ca-certificates: a new user's machine with git and make installed) from
#   the mirror this machine's apt uses, and kept pristine in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/pelvora/roots/SUITE for later runs and
#   later clones. It is made under a temporary name and renamed when done, so
#   a half-made root is never taken for a made one.
# - Every run works in a throwaway copy of it, removed afterwards, so every
#   run starts from the same clean root.
# - The copy takes over this machine's network set-up: the apt settings no
#   package installed (proxy, retries, ...), apt's auth files, a sources list
#   for SUITE from the same mirror, and the extra CA certificates in
#   /usr/local/share/ca-certificates.
# - Downloaded .deb files are shared between runs of a suite (in
#   pelvora/debs/SUITE), so a second run does not fetch them again.
# - The checkout's tracked and untracked-but-not-ignored files (no build
#   folders, no .deps) are copied to /root/pelvora in the root, and every
#   --with PATH (file or folder) beside them under its own name; CMD runs
#   there.
# - CMD starts with a clean environment, but for JOBS when it is set, so that
#   `JOBS=2 scripts/in-root.sh trixie make test` bounds the builds in the
#   root as `make test JOBS=2` does outside it.
# - proc, sys, dev (with its own pts and shm) are mounted in a mount and PID
#   namespace of the run's own: they vanish with it, even when CMD fails or
#   is killed.
#
# CMD's exit status is the script's. Without root or debootstrap it says so
# in one line and exits with 77 (a test reads that as "skipped").
set -euo pipefail

SKIP=77
say() { printf 'in-root: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

withs=()
while [ $# -gt 0 ]; do
    case $1 in
        --with) [ $# -ge 2 ] || die "--with needs a path"
                [ -e "$2" ] || die "--with $2: no such file or folder"
                withs+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
        --) shift; break ;;
        -*) die "unknown option $1 (usage: in-root.sh [--with PATH]... SUITE CMD [ARG...])" ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || die "usage: in-root.sh [--with PATH]... SUITE CMD [ARG...]"
case $1 in
    bookworm|12) suite=bookworm ;;
    trixie|13) suite=trixie ;;
    *) die "unknown suite $1: bookworm (12) or trixie (13)" ;;
esac
shift

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: needs root (debootstrap, chroot and mounts)"; exit $SKIP
fi
export PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:$PATH"
command -v unshare >/dev/null || die "unshare (util-linux) is not installed"

top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/apt-mirror.sh
. "$top/scripts/apt-mirror.sh"
mirror=$(apt_mirror_uri) || die "could not find a Debian mirror in the machine's apt sources"
security=$(apt_mirror_uri security || true)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/pelvora
roots=$cache/roots
debs=$cache/debs/$suite
pristine=$roots/$suite
mkdir -p "$roots" "$debs"

# --- the pristine root, once ------------------------------------------------
make_root() {
    local partial=$roots/.$suite.partial.$$
    rm -rf --one-file-system "$roots/.$suite.partial."*
    say "making a $suite root in $pristine with debootstrap from $mirror (once)"
    if ! debootstrap --variant=minbase --include=ca-certificates,git,make \
            "$suite" "$partial" "$mirror" >"$roots/.$suite.log" 2>&1; then
        tail -n 20 "$roots/.$suite.log" >&2
        rm -rf --one-file-system "$partial"
        die "debootstrap $suite failed; its log is $roots/.$suite.log"
    fi
    rm -f "$partial/etc/apt/sources.list"
    {
        printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$suite" "$suite"
        printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
        if [ -n "$security" ]; then
            printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$suite"
            printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
        fi
    } >"$partial/etc/apt/sources.list.d/debian.sources"
    rm -rf "$partial/var/cache/apt/archives/"*.deb "$partial/var/lib/apt/lists/"*
    mv "$partial" "$pristine"
    rm -f "$roots/.$suite.log"
    say "the $suite root is made"
}

# One maker at a time; the others wait and then take its root. Only making
# one needs debootstrap: a run inside a root (the clean-root test in the
# Debian 13 suite) finds the machine's roots already made.
exec 9>"$roots/.$suite.lock"
flock 9
if [ ! -d "$pristine" ]; then
    if ! command -v debootstrap >/dev/null; then
        say "skipped: debootstrap is not installed (apt-get install debootstrap)"; exit $SKIP
    fi
    make_root
fi
flock -u 9

# --- this run's copy --------------------------------------------------------
# Copies left by runs that were killed outright are swept here.
for old in "$cache"/run.*; do
    [ -d "$old" ] || continue
    pid=${old##*.}
    kill -0 "$pid" 2>/dev/null || rm -rf --one-file-system "$old"
done
run=$cache/run.$$
inner=""
cleanup() {
    # unshare blocks TERM while it waits for its child; KILL is what ends
    # it, and --kill-child then takes the whole PID namespace with it.
    [ -n "$inner" ] && kill -KILL "$inner" 2>/dev/null && wait "$inner" 2>/dev/null
    rm -rf --one-file-system "$run"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$run"
cp -a "$pristine" "$run/root"
root=$run/root

# The machine's network set-up. An apt.conf.d file that no package owns is
# this machine's own setting; the packaged ones are the suite's business.
for f in /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] || continue
    dpkg-query -S "$f" >/dev/null 2>&1 && continue
    cp "$f" "$root/etc/apt/apt.conf.d/"
done
[ -f /etc/apt/auth.conf ] && install -m 600 /etc/apt/auth.conf "$root/etc/apt/auth.conf"
for f in /etc/apt/auth.conf.d/*; do
    [ -f "$f" ] && install -D -m 600 "$f" "$root/etc/apt/auth.conf.d/$(basename "$f")"
done
if [ -d /usr/local/share/ca-certificates ]; then
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp /etc/hosts "$root/etc/hosts"
# Downloaded packages come from, and go back to, the shared cache: hard links
# on the same file system, so sharing costs no copies.
find "$debs" -maxdepth 1 -name '*.deb' -exec cp -l -t "$root/var/cache/apt/archives/" {} + 2>/dev/null \
    || find "$debs" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +

# The checkout, as a clone would have it, and the --with paths beside it.
work=$root/root/pelvora
mkdir -p "$work"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z --cached --others --exclude-standard \
        | tar -C "$top" --null -T - --ignore-failed-read -cf - 2>/dev/null \
        | tar -C "$work" -xf -
else
    tar -C "$top" --exclude='./build*' --exclude=./.deps -cf - . | tar -C "$work" -xf -
fi
for w in "${withs[@]}"; do
    cp -a "$w" "$work/"
done

# --- the run ----------------------------------------------------------------
# Inside: its own proc, sysfs, a small /dev with its own pts and shm, then a
# login shell with a clean environment. It runs as root in the root: CI is
# root, set-up installs packages with apt, and a root of its own is what the
# run throws away; a user account would add sudo and nothing to test.
# CMD and its arguments reach the inner shell as positional parameters,
# never through a string that is parsed again.
mount_and_run='
set -e
r=$1; shift
# The root a mount of its own, so that a run of this script inside it can
# make its mounts private (unshare needs / to be a mount point).
mount --bind "$r" "$r"
mount -t proc proc "$r/proc"
mount -t sysfs sysfs "$r/sys"
mount -t tmpfs -o mode=755,nosuid dev "$r/dev"
for d in null zero full random urandom tty; do
    touch "$r/dev/$d"; mount --bind "/dev/$d" "$r/dev/$d"
done
mkdir -p "$r/dev/pts" "$r/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$r/dev/pts"
ln -s pts/ptmx "$r/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$r/dev/shm"
ln -s /proc/self/fd "$r/dev/fd"
ln -s /proc/self/fd/0 "$r/dev/stdin"
ln -s /proc/self/fd/1 "$r/dev/stdout"
ln -s /proc/self/fd/2 "$r/dev/stderr"
mount -t tmpfs -o mode=755,nosuid,nodev run "$r/run"
mkdir -p "$r/run/lock"
# The machine'"'"'s roots and downloaded packages, for a run of this script
# inside the root: it then copies a root made already instead of making one
# with debootstrap, and shares the downloads. Its run copies stay in the
# root'"'"'s own cache folder and go with it.
mkdir -p "$r/root/.cache/pelvora/roots" "$r/root/.cache/pelvora/debs"
mount --bind "$ROOTS" "$r/root/.cache/pelvora/roots"
mount --bind "$DEBS" "$r/root/.cache/pelvora/debs"
chmod 1777 "$r/tmp"
if [ -x "$r/usr/sbin/update-ca-certificates" ]; then
    chroot "$r" /usr/sbin/update-ca-certificates >/dev/null 2>&1 || true
fi
set +e
chroot "$r" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${JOBS:+"JOBS=$JOBS"} \
    /bin/bash -l -c "cd /root/pelvora && exec \"\$@\"" login-shell "$@"
'
say "running in a copy of the $suite root: $*"
ROOTS=$roots DEBS=$cache/debs unshare --mount --pid --fork --kill-child bash -c "$mount_and_run" mount-and-run "$root" "$@" &
inner=$!
set +e
wait "$inner"
status=$?
set -e
inner=""

# New downloads go back to the shared cache for the next run.
for f in "$root"/var/cache/apt/archives/*.deb; do
    [ -f "$f" ] || continue
    [ -e "$debs/${f##*/}" ] || ln "$f" "$debs/" 2>/dev/null || cp "$f" "$debs/" || true
done
exit "$status"
