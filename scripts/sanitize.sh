#!/usr/bin/env bash
# sanitize.sh: the checks that need builds of their own.
#
#   sanitize.sh asan [BUILD]          the whole test suite built with
#                                     AddressSanitizer and UBSan (build-asan),
#                                     on the dlib detector
#   sanitize.sh tsan [BUILD] [SECS]   pelvora-generic built with ThreadSanitizer
#                                     (build-tsan), run under Xvfb against a
#                                     private PipeWire with the virtual camera
#                                     for SECS seconds (60 unless told): a
#                                     face, then none, the camera stopped and
#                                     started again, then Escape
#   sanitize.sh fuzz [BUILD] [RUNS]   the libFuzzer harness of the conversion
#                                     (needs clang++) for RUNS cases (10^6
#                                     unless told), one job a core
#
# JOBS, when set, bounds every parallel step (builds, ctest, fuzzing jobs)
# instead of the number of cores. Each ends with status 0 only when nothing
# was reported.
set -u

die() { echo "sanitize: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
jobs=${JOBS:-$(nproc)}

configure_and_build() {
    local build=$1; shift
    cmake -S "$root" -B "$build" "$@" >/dev/null || die "configure of $build failed"
    cmake --build "$build" -j "$jobs" >/dev/null || die "build of $build failed"
}

# LeakSanitizer is off on purpose. The program keeps everything it makes at
# start-up until the process ends and then returns from main, so what only
# main's locals pointed at (the pose buffer, the character's animations
# besides the walk) is reported as leaks, along with allocations of Mesa's
# driver; none is a fault (docs/reliability.md has a run's count). The
# fuzzer, whose harness frees what it makes, runs with leak detection on.
# UBSan stops at its first report, like ASan.
sanitizer_env() {
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

run_asan() {
    local build
    build=$(realpath -m "${1:-$root/build-asan}")
    # The plain build tests libfacedetection wherever it is; this one tests
    # the dlib provider, so that one run of CI covers both detectors. It is
    # also the detector whose code the sanitizers see whole: libfacedetection
    # comes in as a static library built without them.
    configure_and_build "$build" -DPELVORA_SANITIZE=ON -DPELVORA_DETECTOR=dlib
    sanitizer_env
    local start=$SECONDS
    (cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs")
    local status=$?
    echo "sanitize: asan suite took $((SECONDS - start)) s with $jobs jobs, status $status"
    return $status
}

run_tsan() {
    local build seconds=${2:-60}
    build=$(realpath -m "${1:-$root/build-tsan}")
    cmake -S "$root" -B "$build" -DPELVORA_TSAN=ON >/dev/null || die "configure of $build failed"
    cmake --build "$build" -j "$jobs" --target pelvora-generic virtual-camera >/dev/null || die "build failed"
    [ "$seconds" -ge 20 ] || die "a run shorter than 20 s shows too little"
    export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$here/tsan.supp"
    local log="$build/tsan-run.log"
    rm -f "$log"
    "$here/soak.sh" --exe "$build/pelvora-generic" --tool "$build/virtual-camera" \
        --seconds "$seconds" --phase $((seconds / 5)) --log "$log"
    local status=$?
    if grep -q "WARNING: ThreadSanitizer" "$log"; then
        echo "sanitize: ThreadSanitizer reports in $log"
        return 1
    fi
    echo "sanitize: tsan run of ${seconds} s, no ThreadSanitizer report, status $status"
    return $status
}

run_fuzz() {
    local build runs=${2:-1000000}
    build=$(realpath -m "${1:-$root/build-robust}")
    command -v clang++ >/dev/null || die "the fuzzer needs clang++"
    configure_and_build "$build"
    local fuzzer="$build/fuzz/convert_fuzz"
    [ -x "$fuzzer" ] || die "no fuzzer at $fuzzer"
    local work="$build/fuzz-run"
    rm -rf "$work" && mkdir -p "$work/corpus"
    local per_job=$(((runs + jobs - 1) / jobs))
    local start=$SECONDS
    # No fixed seed: each job searches from a seed of its own, sharing what it
    # finds through the corpus.
    (cd "$work" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -runs="$per_job" \
        -print_final_stats=1 -artifact_prefix="$work/" corpus >/dev/null 2>&1)
    local status=$?
    local done_runs=0 n
    for n in $(grep -h "stat::number_of_executed_units" "$work"/fuzz-*.log | awk '{print $2}'); do
        done_runs=$((done_runs + n))
    done
    local findings
    findings=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' | wc -l)
    echo "sanitize: fuzzed $done_runs cases in $((SECONDS - start)) s with $jobs jobs, $findings findings, status $status"
    [ "$status" -eq 0 ] && [ "$findings" -eq 0 ] && [ "$done_runs" -ge "$runs" ]
}

case "${1:-}" in
asan) shift; run_asan "$@" ;;
tsan) shift; run_tsan "$@" ;;
fuzz) shift; run_fuzz "$@" ;;
*) die "usage: sanitize.sh asan [BUILD] | tsan [BUILD] [SECONDS] | fuzz [BUILD] [RUNS]" ;;
esac
