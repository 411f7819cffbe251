# Sourced by the instruction counts, bench/*/count.sh [BENCH_DIR] [FIGURES]:
# sets top (the checkout), dir (BENCH_DIR, build/bench unless told), figures
# (FIGURES, or empty) and out (a temporary folder, removed when the script
# ends). Without valgrind it says so and ends the script with status 0,
# counting nothing.
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-$top/build/bench}" && pwd)
figures=${2:-}
if ! command -v valgrind >/dev/null; then
    echo "count: valgrind is not installed (Debian package valgrind), so no instruction counts"
    exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
