// What the benchmarks in a real window start with (run them under
// tests/with-xvfb.sh): benchmark's own arguments, the build directory, where
// the models are, and the window, with raylib's log down to warnings.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <raylib.h>

#include "platform_native.h"

// False, with a message naming program, when there is no build directory.
inline bool open_bench_window(int* argc, char** argv, const char* program, const char* build_dir)
{
    benchmark::Initialize(argc, argv);
    if (chdir(build_dir) != 0) {
        fprintf(stderr, "%s: no build directory %s\n", program, build_dir);
        return false;
    }
    SetTraceLogLevel(LOG_WARNING);
    open_window();
    return true;
}
