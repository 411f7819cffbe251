// face_get on the main thread while the real watcher works against a live
// virtual camera at 30 frames a second in a private PipeWire session: what a
// frame pays to read the face, and the longest single read.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "face.h"
#include "figures.h"
#include "fixtures.h"

static const char* const CAMERA_NAME = "bench-face-cam";

static Session session;
static Child camera;
static bool watching;
static double idle_s, watched_s, worst_s, slow_share;

// Before the watcher starts nobody else takes the lock.
static void bench_face_get_alone(benchmark::State& state)
{
    FaceSample sample;
    const double start = now_s();
    for (auto _ : state) benchmark::DoNotOptimize(face_get(&sample));
    idle_s = (now_s() - start) / (double)state.iterations();
}
BENCHMARK(bench_face_get_alone);

static bool start_watching()
{
    if (watching) return true;
    face_start(CAMERA_NAME);
    // The watcher is live once its first face is fresh.
    FaceSample sample;
    const double give_up = now_s() + 30;
    while (now_s() < give_up) {
        if (face_get(&sample)) return watching = true;
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

static void bench_face_get_watched(benchmark::State& state)
{
    if (!start_watching()) {
        state.SkipWithError("the watcher saw no face within 30 s");
        return;
    }
    FaceSample sample;
    int64_t last_stamp = 0, updates = 0, fresh = 0;
    const double start = now_s();
    for (auto _ : state) {
        fresh += face_get(&sample);
        updates += sample.stamp != last_stamp;
        last_stamp = sample.stamp;
    }
    const double spent = now_s() - start;
    watched_s = spent / (double)state.iterations();
    state.counters["watcher_updates_per_s"] = (double)updates / spent;
    state.counters["fresh"] = (double)fresh / (double)state.iterations();
}
BENCHMARK(bench_face_get_watched)->MinTime(2.0);

// Every read timed on its own over a few seconds: the worst one is what the
// main thread could lose to the watcher holding the lock.
static void bench_face_get_worst(benchmark::State& state)
{
    if (!start_watching()) {
        state.SkipWithError("the watcher saw no face within 30 s");
        return;
    }
    FaceSample sample;
    double worst = 0;
    int64_t slow = 0;
    for (auto _ : state) {
        const double before = now_s();
        benchmark::DoNotOptimize(face_get(&sample));
        const double took = now_s() - before;
        worst = std::max(worst, took);
        slow += took > 1e-6;
    }
    worst_s = worst;
    slow_share = (double)slow / (double)state.iterations();
    state.counters["max_us"] = worst * 1e6;
    state.counters["over_1us"] = (double)slow / (double)state.iterations();
}
BENCHMARK(bench_face_get_worst)->MinTime(3.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!start_session(&session)) {
        fprintf(stderr, "face_get_bench: no private PipeWire session\n");
        return 1;
    }
    camera = start_camera(session, CAMERA_NAME, {FACE_PHOTO}, {"--rate", "30"});
    if (wait_for_line(&camera, " ready node ", 15) == "") {
        fprintf(stderr, "face_get_bench: the virtual camera did not start: %s\n", camera.err.c_str());
        kill_child(&camera);
        stop_session(session);
        return 1;
    }
    apply_env(session.env);  // the session's variables here, for webcam_open

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The watcher thread is still reading from the camera; the process ends it.
    kill_child(&camera);
    stop_session(session);

    if (idle_s > 0 && watched_s > 0) {
        print_figure("face_get with the watcher live (30 fps camera)",
                     format("%.0f ns a call, %.2f x the call without a watcher (%.0f ns)", watched_s * 1e9,
                            watched_s / idle_s, idle_s * 1e9));
        print_figure("face_get: calls over 1 us, and the longest, with the watcher live",
                     format("%.1f per million; longest %.0f us (a descheduled call counts too)", slow_share * 1e6,
                            worst_s * 1e6));
    }
    return 0;
}
