// Start-up: the steps main runs before its first frame, one by one in a real
// window, and the real executable from exec to its first presented frame,
// with and without face tracking. Run it under tests/with-xvfb.sh.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <raylib.h>
#include <rlgl.h>

#include "character.h"
#include "figures.h"
#include "fixtures.h"
#include "meadow.h"
#include "platform_native.h"
#include "lit_pass.h"
#include "render.h"
#include "report_lines.h"
#include "window.h"

// Only the exec-to-first-frame means are held against this target, each flavour with and without
// face tracking on its own; the single start-up steps are printed without a verdict.
static const double FIRST_FRAME_TARGET_S = 1.0;

// Mean seconds of the final run of each step, for the figures.
static double shaders_s, character_s, props_s, meadow_s, shadow_map_s;
// The same steps once each, in main's order, as a run pays them: the first
// call of a process also fills raylib's, Mesa's and the file system's caches.
static double first_shaders_s, first_character_s, first_props_s, first_meadow_s, first_shadow_map_s;
// Has no repeated counterpart among the benchmarks, so main prints it as a single figure instead
// of a first-then pair.
static double first_props_depth_s;

// Must run before the registered benchmarks: once one of them has made shaders or loaded a model
// in this process, the caches are warm and a first call can no longer be measured. Each step takes
// a fresh start from now_s(), so the bookkeeping between steps stays out of the figures.
static void time_first_calls()
{
    const int saved = quiet_stdout();
    double start = now_s();
    const Shaders shaders = make_shaders();
    first_shaders_s = now_s() - start;
    start = now_s();
    const Character character = load_character();
    first_character_s = now_s() - start;
    static Asset prop_assets[KIND_COUNT];
    start = now_s();
    load_prop_assets(prop_assets);
    first_props_s = now_s() - start;
    start = now_s();
    const std::vector<DrawnModel> props = build_meadow(prop_assets);
    first_meadow_s = now_s() - start;
    start = now_s();
    const ShadowMap map = make_shadow_map();
    first_shadow_map_s = now_s() - start;
    start = now_s();
    // Needs the shadow map, the cutout shader and the laid-out props, hence its place after all
    // three. The flush and glFinish below belong to the measured time, since the draw calls alone
    // may return with the work still queued.
    draw_props_depth(map, shaders.cutout, props);
    rlDrawRenderBatchActive();
    glFinish();
    first_props_depth_s = now_s() - start;
    start = now_s();
    setup_lit_uniforms(shaders.lit);
    // Added to the time of make_shaders, because bench_make_shaders times the two calls together.
    // If compiling took 80 ms and the uniforms 2 ms, the first-call figure is 82 ms, comparable
    // with the repeated one.
    first_shaders_s += now_s() - start;
    restore_stdout(saved);

    UnloadShader(shaders.lit);
    UnloadShader(shaders.cutout);
    UnloadModel(character.asset.model);
    for (Asset& asset : prop_assets) UnloadModel(asset.model);
    rlUnloadFramebuffer(map.fbo);
}

static double first_frame_s[2][2];  // [flavour][with face tracking]
static double first_face_s[2];      // exec to the first "there you are", per flavour

// The index is the benchmark's first argument, named avx2: 0 picks the generic build, 1 the AVX2
// one. FLAVOURS and the first index of the result arrays follow the same order, so all of them
// have to change together.
static const char* const EXECUTABLES[2] = {PELVORA_GENERIC_EXE, PELVORA_AVX2_EXE};
static const char* const FLAVOURS[2] = {"generic", "avx2"};

static void bench_make_shaders(benchmark::State& state)
{
    // Summed by hand from now_s(), since PauseTiming stops only the library's own clock; a single
    // start before the loop would count the unloading too. The library may call this function
    // several times while it looks for an iteration count, and each call overwrites the last mean.
    double spent = 0;
    for (auto _ : state) {
        const double start = now_s();
        const Shaders shaders = make_shaders();
        setup_lit_uniforms(shaders.lit);
        spent += now_s() - start;
        state.PauseTiming();
        UnloadShader(shaders.lit);
        UnloadShader(shaders.cutout);
        state.ResumeTiming();
    }
    shaders_s = spent / (double)state.iterations();
}
BENCHMARK(bench_make_shaders)->Unit(benchmark::kMillisecond);

static void bench_load_character(benchmark::State& state)
{
    const int saved = quiet_stdout();
    double spent = 0;
    for (auto _ : state) {
        const double start = now_s();
        const Character character = load_character();
        spent += now_s() - start;
        // The animations stay: load_character keeps no handle on their array.
        state.PauseTiming();
        UnloadModel(character.asset.model);
        state.ResumeTiming();
    }
    restore_stdout(saved);
    character_s = spent / (double)state.iterations();
}
BENCHMARK(bench_load_character)->Unit(benchmark::kMillisecond);

static void bench_load_prop_assets(benchmark::State& state)
{
    static Asset prop_assets[KIND_COUNT];
    double spent = 0;
    for (auto _ : state) {
        const double start = now_s();
        load_prop_assets(prop_assets);
        spent += now_s() - start;
        state.PauseTiming();
        // Every pass loads into the same array, so the models of this pass have to go before the
        // next load overwrites their handles.
        for (Asset& asset : prop_assets) UnloadModel(asset.model);
        state.ResumeTiming();
    }
    props_s = spent / (double)state.iterations();
}
BENCHMARK(bench_load_prop_assets)->Unit(benchmark::kMillisecond);

// The layout over the real models' bounds.
static void bench_build_meadow(benchmark::State& state)
{
    // The models are loaded once, before the clock starts, and outlive the loop because each
    // layout reads them. Nothing has to be paused here, so one start and one end around the loop
    // are enough; freeing the returned vector is part of the time.
    static Asset prop_assets[KIND_COUNT];
    load_prop_assets(prop_assets);
    size_t count = 0;
    const double start = now_s();
    for (auto _ : state) {
        const std::vector<DrawnModel> props = build_meadow(prop_assets);
        count = props.size();
        benchmark::DoNotOptimize(props.data());
    }
    meadow_s = (now_s() - start) / (double)state.iterations();
    for (Asset& asset : prop_assets) UnloadModel(asset.model);
    state.counters["props"] = (double)count;
}
BENCHMARK(bench_build_meadow)->Unit(benchmark::kMicrosecond);

static void bench_make_shadow_map(benchmark::State& state)
{
    double spent = 0;
    for (auto _ : state) {
        const double start = now_s();
        const ShadowMap map = make_shadow_map();
        spent += now_s() - start;
        state.PauseTiming();
        // Each takes its depth texture along.
        rlUnloadFramebuffer(map.props_fbo);
        rlUnloadFramebuffer(map.fbo);
        state.ResumeTiming();
    }
    shadow_map_s = spent / (double)state.iterations();
}
BENCHMARK(bench_make_shadow_map)->Unit(benchmark::kMillisecond);

// The private PipeWire session and the camera that the runs with face
// tracking watch; made on first use, ended by the end of main.
static Session session;
static Child camera;

static bool start_camera_once()
{
    // A filled session.env marks that an earlier benchmark has already set things up, so the later
    // tracking runs reuse that session and camera.
    if (!session.env.empty()) return camera.pid > 0;
    if (!start_session(&session)) return false;
    camera = start_camera(session, "bench-startup-cam", {FACE_PHOTO}, {"--rate", "30"});
    return wait_for_line(&camera, " ready node ", 15) != "";
}

// One run of the executable from fork and exec to the end of its first
// glXSwapBuffers; with face tracking, also to its first face reading.
// Returns seconds, or -1 when no frame came.
static double run_to_first_frame(const std::string& exe, bool tracking, double* face_s)
{
    int swap_pipe[2];
    if (pipe(swap_pipe) != 0) return -1;
    std::vector<std::string> env = tracking ? session.env : std::vector<std::string>{};
    env.push_back(std::string("LD_PRELOAD=") + FIRST_SWAP_SHIM);
    env.push_back("FIRST_SWAP_FD=" + std::to_string(swap_pipe[1]));
    char shots_dir[] = "/tmp/pelvora-first-frame.XXXXXX";
    if (!mkdtemp(shots_dir)) return -1;
    std::vector<std::string> argv = {exe, "--shots", shots_dir};
    if (tracking) argv = {exe, "--webcam", "bench-startup-cam"};

    const int64_t start = monotonic_ns();
    Child program = spawn_child(argv, env);
    // The child holds its own copy of the write end. With this one closed, a program that exits
    // before its first swap leaves the pipe without writers, so poll wakes at once and read
    // returns 0, instead of the full 60 s passing.
    close(swap_pipe[1]);
    double seconds = -1;
    pollfd ready = {swap_pipe[0], POLLIN, 0};
    int64_t swap_ns = 0;
    // Anything but a complete 8-byte timestamp leaves seconds at -1. The shim stamps
    // CLOCK_MONOTONIC, so monotonic_ns must read the same clock: a start of 5,000,000,000 ns and a
    // swap at 5,820,000,000 ns give 0.82 s.
    if (poll(&ready, 1, 60000) == 1 && read(swap_pipe[0], &swap_ns, sizeof swap_ns) == (ssize_t)sizeof swap_ns)
        seconds = (double)(swap_ns - start) * 1e-9;
    close(swap_pipe[0]);
    if (tracking && face_s) {
        // The time is taken when this process has read the report line, not when the program wrote
        // it, so it includes the delivery. The wait also keeps the program alive until then, as it
        // is killed right after.
        const bool seen = wait_for_line(&program, report_line_start(WEBCAM_FACE), 30) != "";
        *face_s = seen ? (double)(monotonic_ns() - start) * 1e-9 : -1;
    }
    kill_child(&program);
    rmdir(shots_dir);
    return seconds;
}

static void bench_first_frame(benchmark::State& state)
{
    const int flavour = (int)state.range(0);
    const bool tracking = state.range(1) != 0;
    if (tracking && !start_camera_once()) {
        state.SkipWithError("no private PipeWire session with the virtual camera");
        return;
    }
    double total = 0, face_total = 0;
    int faces = 0;
    bool faces_come = true;  // once a run sees none, the others do not wait for one
    for (auto _ : state) {
        double face_s = -1;
        const double seconds = run_to_first_frame(EXECUTABLES[flavour], tracking, faces_come ? &face_s : nullptr);
        if (seconds < 0) {
            // Returning here leaves first_frame_s at zero for this pair, and main then prints no
            // figure for it.
            state.SkipWithError("the program presented no frame within 60 s");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        if (face_s > 0) {
            face_total += face_s;
            faces += 1;
        }
        if (tracking && face_s < 0) faces_come = false;
    }
    first_frame_s[flavour][tracking] = total / (double)state.iterations();
    if (tracking) {
        // Divided by the runs that saw a face, not by all iterations: with faces after 2 s and 3 s
        // and then a run without one, the mean is 2.5 s over two runs.
        first_face_s[flavour] = faces ? face_total / faces : -1;
        state.counters["first_face_s"] = first_face_s[flavour];
    }
}
BENCHMARK(bench_first_frame)
    ->ArgNames({"avx2", "tracking"})
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!open_bench_window(&argc, argv, "startup_bench", PELVORA_BUILD_DIR)) return 1;
    time_first_calls();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill_child(&camera);
    stop_session(session);

    const char* const FIRST_THEN = "first call %.1f ms, then %.1f ms";
    if (shaders_s > 0)
        print_figure("start-up: make_shaders + setup_lit_uniforms",
                     format(FIRST_THEN, first_shaders_s * 1e3, shaders_s * 1e3));
    if (character_s > 0)
        print_figure("start-up: load_character", format(FIRST_THEN, first_character_s * 1e3, character_s * 1e3));
    if (props_s > 0)
        print_figure(format("start-up: load_prop_assets (%d models, mipmaps)", (int)KIND_COUNT),
                     format(FIRST_THEN, first_props_s * 1e3, props_s * 1e3));
    if (meadow_s > 0)
        print_figure("start-up: build_meadow on the real bounds",
                     format("first call %.0f us, then %.0f us", first_meadow_s * 1e6, meadow_s * 1e6));
    if (shadow_map_s > 0)
        print_figure("start-up: make_shadow_map", format(FIRST_THEN, first_shadow_map_s * 1e3, shadow_map_s * 1e3));
    if (first_props_depth_s > 0)
        print_figure("start-up: draw_props_depth (every prop from the sun, finished)",
                     format("%.1f ms", first_props_depth_s * 1e3));
    for (int flavour = 0; flavour < 2; flavour++) {
        for (int tracking = 0; tracking < 2; tracking++) {
            const double s = first_frame_s[flavour][tracking];
            // Zero means the benchmark was filtered out on the command line or stopped early.
            if (s <= 0) continue;
            print_figure(format("start-up: pelvora-%s exec to first frame, %s", FLAVOURS[flavour],
                                tracking ? "face tracking (virtual camera)" : "no face tracking (--shots)"),
                         format("%.2f s", s), "<= 1 s", verdict_at_most(s, FIRST_FRAME_TARGET_S));
        }
        if (first_face_s[flavour] > 0)
            print_figure(format("start-up: pelvora-%s exec to the first face reading", FLAVOURS[flavour]),
                         format("%.2f s", first_face_s[flavour]));
    }
    return 0;
}
