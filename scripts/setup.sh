#!/usr/bin/env bash
# Installs what Pelvora needs to build and test, once.
#
# 1. Debian packages, by name, for Debian 12 (bookworm) or 13 (trixie), read
#    from /etc/os-release (skipped when all are installed already).
# 2. raylib 6.0, which neither release carries, and on Debian 12 GLFW 3.4
#    (Debian 13 has its own): built from Debian's own source packages of later
#    suites into .deps/prefix (skipped when built).
# 3. The glTF validator from npm into .deps/node (skipped when present).
# 4. libfacedetection, the face detector, built twice from its pinned source
#    into .deps/prefix: once for baseline x86-64 and once with AVX2 and FMA
#    (skipped when that source is built already). Without a source the
#    build falls back to our dlib-backed detector.
#
# Re-running it is cheap: every step checks first. JOBS (the Makefile's,
# every core unless told) bounds the parallel jobs of its builds.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
prefix="$deps/prefix"

say() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: %s\n' "$*" >&2; exit 1; }

jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die "JOBS=$jobs is not a number of jobs (1 or more)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        command -v sudo >/dev/null || die "need root for '$*' and sudo is not installed"
        say "not root: using sudo for $1"
        sudo "$@"
    fi
}

# --- 1. Debian packages ------------------------------------------------------
# The release decides where GLFW 3.4 comes from: Debian 13 ships it, Debian 12
# has 3.3, so set-up builds trixie's source package there.
release="" system="a system without /etc/os-release"
if [ -r /etc/os-release ]; then
    release=$(. /etc/os-release && [ "${ID:-}" = debian ] && printf '%s' "${VERSION_CODENAME:-}" || true)
    system=$(. /etc/os-release && printf '%s' "${PRETTY_NAME:-${NAME:-an unknown system}}")
fi
case $release in
    bookworm) glfw_from=source ;;
    trixie) glfw_from=debian ;;
    *) die "this is $system; set-up supports Debian 12 (bookworm) and Debian 13 (trixie) only" ;;
esac

PACKAGES=(
    # build
    cmake g++ make pkg-config dpkg-dev ca-certificates
    # GLFW and raylib build dependencies
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
    libgl-dev libglvnd-dev libxkbcommon-dev libwayland-dev wayland-protocols
    # asset generator
    libtinygltf-dev nlohmann-json3-dev libstb-dev
    # camera and face detection
    libpipewire-0.3-dev libdlib-dev libdlib-data libblas-dev liblapack-dev libjpeg-dev libpng-dev
    # tests: headless window, software OpenGL, real PipeWire daemon, photos
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri x11-utils xdotool
    pipewire pipewire-bin wireplumber dbus
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pipewire
    imagemagick
    # the package and its checkers (lintian, hardening-check, appstreamcli
    # with its catalog composer, librsvg's drawing of the icon to compare
    # ours with); a nested Wayland compositor for the tests; the Debian 13
    # run and the clean-root test (scripts/in-root.sh)
    lintian devscripts appstream appstream-compose librsvg2-bin weston debootstrap
    # benchmarks (valgrind's callgrind counts the detector's instructions),
    # fuzzing and sanitizers
    time valgrind
    clang libclang-rt-dev
)
[ "$glfw_from" = debian ] && PACKAGES+=(libglfw3-dev)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
if ! command -v node >/dev/null; then missing+=(nodejs); fi
if ! command -v npm >/dev/null; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root apt-get -o DPkg::Lock::Timeout=300 update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
else
    say "Debian packages present"
fi

# --- 2. GLFW 3.4 and raylib 6.0 from Debian source packages -----------------
# A private apt configuration: its own source list, lists and cache under
# .deps/apt, with the mirror the machine already uses. The system's own apt
# sources are not touched.
# shellcheck source=scripts/apt-mirror.sh
. "$top/scripts/apt-mirror.sh"

APT_OPTS=()
private_apt() {
    local apt="$deps/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    local uri
    uri=$(apt_mirror_uri) || die "could not find a Debian mirror in the machine's apt sources"
    cat > "$apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri sid main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
EOF
    APT_OPTS=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
              -o APT::Sandbox::User=root)
    say "updating the private source lists (sid and trixie)"
    apt-get "${APT_OPTS[@]}" update -q >/dev/null
}

# fetch NAME SUITE UPSTREAM: unpacks the source package NAME of SUITE whose
# upstream version is UPSTREAM (any Debian revision) and prints its directory.
fetch() {
    local name=$1 suite=$2 upstream=$3 version
    version=$(apt-cache "${APT_OPTS[@]}" showsrc "$name" 2>/dev/null \
        | awk '/^Version:/ { print $2 }' \
        | grep -E "^(1:)?${upstream//./\\.}(\+[a-z0-9.]+)?-[^-]+$" | sort -V | tail -n 1 || true)
    [ -n "$version" ] || die "Debian $suite carries no source package $name $upstream"
    local dir="$deps/src/$name"
    rm -rf "$dir" && mkdir -p "$dir"
    ( cd "$dir" && apt-get "${APT_OPTS[@]}" source -q "$name=$version" >/dev/null 2>&1 ) \
        || die "apt-get source $name=$version failed"
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# The static GLFW, raylib and libfacedetection go into the executables, so
# they are built with the package's hardened flags (packaging/build-flags.sh)
# and so, being flags that change no arithmetic, into every build: Release's
# -O3 comes after Debian's -O2 and wins. A prefix built with other flags is
# built again (the checkout's path, mapped away by -ffile-prefix-map, does
# not count).
DEP_FLAGS=(-DCMAKE_C_FLAGS="$("$top/packaging/build-flags.sh" c)"
           -DCMAKE_CXX_FLAGS="$("$top/packaging/build-flags.sh" cxx)"
           -DCMAKE_EXE_LINKER_FLAGS="$("$top/packaging/build-flags.sh" ld)")
dep_flags_seen() {
    local flags
    flags=$(printf '%s\n' "${DEP_FLAGS[@]}")
    printf '%s\n' "${flags//"$top"/.}"
}
if [ "$(cat "$prefix/.dep-flags" 2>/dev/null)" != "$(dep_flags_seen)" ]; then
    [ -d "$prefix" ] && say "the libraries in .deps/prefix were built with other flags: building them again"
    rm -f "$prefix"/.built-*
    mkdir -p "$prefix"
    dep_flags_seen >"$prefix/.dep-flags"
fi

if [ "$glfw_from" = source ]; then
    stamp="$prefix/.built-glfw-3.4-raylib-6.0-cgltf"
    built="raylib 6.0 and GLFW 3.4"
else
    stamp="$prefix/.built-raylib-6.0-cgltf-debian-glfw"
    built="raylib 6.0 (with Debian's GLFW 3.4)"
fi
if [ -f "$stamp" ]; then
    say "$built present in .deps/prefix"
else
    private_apt
    raylib_src=$(fetch raylib sid 6.0)
    wayland=OFF
    if pkg-config --exists wayland-client wayland-cursor wayland-egl xkbcommon 2>/dev/null \
        && command -v wayland-scanner >/dev/null; then
        wayland=ON
    fi
    # A GLFW of ours left from a Debian 12 set-up would shadow Debian's.
    rm -rf "$prefix/lib/cmake/glfw3" "$prefix/lib/libglfw3.a" "$prefix/lib/pkgconfig/glfw3.pc" \
        "$prefix/include/GLFW" "$prefix"/.built-glfw-* "$prefix"/.built-raylib-*
    if [ "$glfw_from" = source ]; then
    glfw_src=$(fetch glfw3 trixie 3.4)
    say "building GLFW 3.4 (X11, Wayland $wayland) from $glfw_src"
    cmake -S "$glfw_src" -B "$deps/build/glfw" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${DEP_FLAGS[@]}" --no-warn-unused-cli \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF \
        -DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=$wayland >/dev/null
    cmake --build "$deps/build/glfw" -j "$jobs" >/dev/null
    cmake --install "$deps/build/glfw" >/dev/null
    fi
    say "building raylib 6.0 from $raylib_src"
    # Baseline x86-64: no -march=native, so both executables run anywhere.
    cmake -S "$raylib_src" -B "$deps/build/raylib" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DUSE_EXTERNAL_GLFW=ON \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${DEP_FLAGS[@]}" \
        -DOpenGL_GL_PREFERENCE=GLVND -DPLATFORM=Desktop -DGRAPHICS=GRAPHICS_API_OPENGL_33 >/dev/null
    cmake --build "$deps/build/raylib" -j "$jobs" >/dev/null
    cmake --install "$deps/build/raylib" >/dev/null
    # raylib compiles cgltf into itself but installs no header for it; ours
    # checks model files with that same parser before raylib loads them.
    install -m 644 "$raylib_src/src/external/cgltf.h" "$prefix/include/cgltf.h"
    rm -rf "$deps/build" "$deps/src"
    touch "$stamp"
    say "$built installed in .deps/prefix"
fi

# --- 3. the Khronos glTF validator, for the asset tests ----------------------
if [ -f "$deps/node/node_modules/gltf-validator/package.json" ]; then
    say "gltf-validator present"
else
    say "installing gltf-validator into .deps/node"
    mkdir -p "$deps/node"
    ( cd "$deps/node" && [ -f package.json ] || echo '{"private": true}' > package.json )
    ( cd "$deps/node" && npm install --no-audit --no-fund --silent gltf-validator@2.0.0-dev.3.10 >/dev/null ) \
        || die "npm install gltf-validator failed"
fi

# --- 4. libfacedetection, generic and AVX2 -----------------------------------
# The detector has no Debian package. Its source, at one pinned upstream
# commit, comes from the first of: an installed CMake package;
# LIBFACEDETECTION_SRC (the tarball of that commit, checked against its
# sha256, or a source folder); a clone of upstream at that commit. Each
# executable links its own static build of it: generic (no AVX2, nothing
# beyond baseline x86-64) and AVX2 with FMA. OpenMP stays off: detection runs
# on the watcher thread alone.
LFD_COMMIT=acf7b254121927e7dced30e233a2e03119f28ea2
LFD_SHA256=d0615f92f95af4e67f540b77e7b1a7ba26a538323432f76fe86f3f62eff01052
LFD_URL=https://github.com/ShiqiYu/libfacedetection.git
LFD_CLONE_SECONDS=60
lfd_stamp="$prefix/.built-libfacedetection"

installed_lfd() {
    local d
    for d in /usr/local/lib/cmake /usr/local/lib/*-linux-gnu/cmake /usr/lib/cmake /usr/lib/*-linux-gnu/cmake; do
        if [ -f "$d/facedetection/facedetectionConfig.cmake" ]; then
            printf '%s\n' "$d/facedetection"
            return 0
        fi
    done
    return 1
}

# build_lfd SRC ID: both flavours from the source folder SRC, known as ID.
build_lfd() {
    local src=$1 id=$2 flavour avx2
    lfd_check_folder "$src"
    rm -f "$lfd_stamp"
    for flavour in generic avx2; do
        avx2=OFF
        [ "$flavour" = avx2 ] && avx2=ON
        say "building libfacedetection $id, $flavour (AVX2 $avx2, OpenMP off)"
        rm -rf "$deps/build/lfd-$flavour" "$prefix/libfacedetection-$flavour"
        cmake -S "$src" -B "$deps/build/lfd-$flavour" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix/libfacedetection-$flavour" \
            -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${DEP_FLAGS[@]}" \
            -DENABLE_AVX2=$avx2 -DENABLE_AVX512=OFF -DENABLE_NEON=OFF \
            -DUSE_OPENMP=OFF -DDEMO=OFF >"$deps/lfd-$flavour.log" 2>&1 \
            || die "configure of libfacedetection ($flavour) failed; see $deps/lfd-$flavour.log"
        cmake --build "$deps/build/lfd-$flavour" -j "$jobs" >>"$deps/lfd-$flavour.log" 2>&1 \
            || die "build of libfacedetection ($flavour) failed; see $deps/lfd-$flavour.log"
        cmake --install "$deps/build/lfd-$flavour" >>"$deps/lfd-$flavour.log" 2>&1 \
            || die "install of libfacedetection ($flavour) failed; see $deps/lfd-$flavour.log"
        rm -f "$deps/lfd-$flavour.log"
    done
    rm -rf "$deps/build"
    printf '%s\n' "$id" >"$lfd_stamp"
    say "libfacedetection $id installed in .deps/prefix (generic and avx2)"
}

# lfd_present ID: true, and says so, when the source known as ID is built
# already.
lfd_present() {
    [ -f "$lfd_stamp" ] && [ "$(cat "$lfd_stamp")" = "$1" ] \
        && [ -f "$prefix/libfacedetection-generic/lib/libfacedetection.a" ] \
        && [ -f "$prefix/libfacedetection-avx2/lib/libfacedetection.a" ] || return 1
    say "libfacedetection ${1:0:12} present in .deps/prefix (generic and avx2)"
}

lfd_from_tarball() {
    local tarball=$1 sum id
    sum=$(sha256sum "$tarball" | cut -d' ' -f1)
    [ "$sum" = "$LFD_SHA256" ] || die "LIBFACEDETECTION_SRC=$tarball has sha256 $sum, not the pinned $LFD_SHA256 (upstream commit $LFD_COMMIT); set-up stops"
    id=$LFD_COMMIT
    lfd_present "$id" && return
    rm -rf "$deps/src/libfacedetection" && mkdir -p "$deps/src/libfacedetection"
    tar -xzf "$tarball" -C "$deps/src/libfacedetection" --strip-components=1 \
        || die "cannot unpack $tarball"
    build_lfd "$deps/src/libfacedetection" "$id"
    rm -rf "$deps/src"
}

lfd_check_folder() {
    [ -f "$1/CMakeLists.txt" ] && [ -f "$1/src/facedetectcnn.cpp" ] \
        || die "$1 is not a libfacedetection source folder (no CMakeLists.txt and src/facedetectcnn.cpp)"
}

lfd_from_folder() {
    local folder id
    folder=$(cd "$1" && pwd)
    lfd_check_folder "$folder"
    if [ -e "$folder/.git" ] && id=$(git -C "$folder" rev-parse HEAD 2>/dev/null); then
        [ -z "$(git -C "$folder" status --porcelain 2>/dev/null)" ] || id="$id-modified-$(lfd_tree_sum "$folder")"
    else
        id="tree-$(lfd_tree_sum "$folder")"
    fi
    case $id in
        "$LFD_COMMIT") ;;
        tree-*) say "note: $folder has no git history to show it is the pinned commit $LFD_COMMIT; it is known by the hash of its files, $id" ;;
        *) say "note: $folder is at ${id:0:40}, not the pinned commit $LFD_COMMIT" ;;
    esac
    lfd_present "$id" && return
    build_lfd "$folder" "$id"
}

# A folder without git history is known by the hash of its build files.
lfd_tree_sum() {
    (cd "$1" && find CMakeLists.txt src -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
}

# The clone is bounded: without network it must fail within seconds, and a
# stalled one gives up after LFD_CLONE_SECONDS.
lfd_from_clone() {
    command -v git >/dev/null || return 1
    local dir="$deps/src/libfacedetection-git" head
    rm -rf "$dir" && mkdir -p "$deps/src"
    say "no LIBFACEDETECTION_SRC: trying a clone of $LFD_URL (at most $LFD_CLONE_SECONDS s)"
    if ! GIT_TERMINAL_PROMPT=0 timeout "$LFD_CLONE_SECONDS" git -c http.lowSpeedLimit=1000 -c http.lowSpeedTime=15 \
            clone -q --filter=blob:none --no-checkout "$LFD_URL" "$dir" >/dev/null 2>&1 \
        || ! git -C "$dir" -c advice.detachedHead=false checkout -q "$LFD_COMMIT" >/dev/null 2>&1; then
        rm -rf "$dir"
        return 1
    fi
    head=$(git -C "$dir" rev-parse HEAD)
    [ "$head" = "$LFD_COMMIT" ] || die "the clone of $LFD_URL is at $head, not $LFD_COMMIT"
    build_lfd "$dir" "$LFD_COMMIT"
    rm -rf "$deps/src"
}

if lfd_config=$(installed_lfd); then
    say "libfacedetection: the installed CMake package in $lfd_config (one build for both executables)"
elif [ -n "${LIBFACEDETECTION_SRC:-}" ]; then
    if [ -d "$LIBFACEDETECTION_SRC" ]; then
        lfd_from_folder "$LIBFACEDETECTION_SRC"
    elif [ -f "$LIBFACEDETECTION_SRC" ]; then
        lfd_from_tarball "$LIBFACEDETECTION_SRC"
    else
        die "LIBFACEDETECTION_SRC=$LIBFACEDETECTION_SRC is neither a file nor a folder"
    fi
elif [ -f "$lfd_stamp" ] && lfd_present "$(cat "$lfd_stamp")"; then
    :
elif ! lfd_from_clone; then
    say "no libfacedetection source (LIBFACEDETECTION_SRC is not set and upstream could not be cloned): the build falls back to the dlib detector; set LIBFACEDETECTION_SRC to its tarball or source folder to use libfacedetection"
fi

say "ready"
