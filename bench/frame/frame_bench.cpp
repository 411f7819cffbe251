// One frame on the main thread, in the real window: our simulation and posing
// against raylib's re-skinning of the same character, then the draw passes
// that make up the rest of a frame under whatever OpenGL the display has.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <raylib.h>
#include <rlgl.h>

#include "camera.h"
#include "character.h"
#include "face.h"
#include "figures.h"
#include "frame.h"
#include "look.h"
#include "meadow.h"
#include "platform_native.h"
#include "render.h"
#include "scene.h"

static const float DT = 1.0f / 60.0f;
static const double FRAME_S = 1.0 / 60.0;
// main's sky, drawn the way its frame loop draws it.

// Everything start-up makes, as main makes it.
static Character character;
static Shaders shaders;
static LitUniforms lit;
static Asset prop_assets[KIND_COUNT];
static std::vector<Prop> props;
static Model ground_model;
static ShadowMap shadow_map;
static Look look;

// The running state of the frames, carried from one benchmark to the next.
static Walker walker;
static float elapsed;
static int64_t frame_number;
static Camera3D view_camera;

// Seconds per iteration of the final run of each benchmark, for the figures.
static double simulation_s, skinning_s, shadow_s, lit_s, frame_s, shot_s;

static int64_t raw_now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static float ground_y() { return -character.asset.bounds.min.y * character.char_scale; }

// The frame's work before drawing. Interactive, with a face that looks
// straight at the camera, so that presence, the turn and the nod all take
// their full branch; or as the screenshot run does it, without a face, for
// the draw passes to see what that run draws.
static void simulate(bool shots)
{
    frame_number += 1;
    walker_advance(&walker, DT, character.walk_speed, ground_y());
    const CameraInput input = {DT, shots, frame_number, walker.position, walker.heading, look.attention};
    view_camera = place_camera(&elapsed, &look.cam_turn, input);
    const FaceSample face = {0.0f, 9.0f, raw_now_ns(), !shots};
    look_step(&look, DT, view_camera.position, walker.position, walker.heading, face, !shots);
    sample_walk(&walker, character.walk_anim, look.pose, (int)look.pose_count);
    const Model& model = character.asset.model;
    look_apply(&look, model.skeleton.bones, model.skeleton.boneCount);
}

// Back to the first frame of a screenshot run: the walker at its start, the
// orbit at its start angle, the look controller at rest.
static void restart_shots_run()
{
    walker = walker_start();
    elapsed = 0.0f;
    frame_number = 0;
    look.yaw = look.pitch = look.presence = look.side = look.attention = look.cam_turn = 0.0f;
}

// The screenshot run's own view at its frame 240, which it saves as a picture.
static void go_to_frame_240()
{
    restart_shots_run();
    while (frame_number < 240) simulate(true);
    pose_character(character.asset.model, character.walk_anim, look.pose);
}

static CharacterDraw walker_draw()
{
    return {&character.asset, walker.position, walker.heading, character.char_scale};
}

static void sky_and_lit_pass(Matrix light_vp)
{
    draw_sky();
    const LitPass pass = {shaders.lit, lit, shadow_map, ground_model, &props};
    draw_lit_pass(pass, view_camera, light_vp, walker_draw());
}

// Drawing only queues work; a pass is done when the renderer has finished it.
static void finish_gl()
{
    rlDrawRenderBatchActive();
    glFinish();
}

static void bench_simulation(benchmark::State& state)
{
    const double start = now_s();
    for (auto _ : state) {
        simulate(false);
        benchmark::DoNotOptimize(look.pose);
    }
    simulation_s = (now_s() - start) / (double)state.iterations();
    state.counters["bones"] = (double)look.pose_count;
}
BENCHMARK(bench_simulation)->Unit(benchmark::kMicrosecond);

static void bench_pose_character(benchmark::State& state)
{
    simulate(false);
    const double start = now_s();
    for (auto _ : state) pose_character(character.asset.model, character.walk_anim, look.pose);
    skinning_s = (now_s() - start) / (double)state.iterations();
    int vertices = 0;
    for (int i = 0; i < character.asset.model.meshCount; i++) vertices += character.asset.model.meshes[i].vertexCount;
    state.counters["vertices"] = vertices;
}
BENCHMARK(bench_pose_character)->Unit(benchmark::kMicrosecond);

static void bench_shadow_pass(benchmark::State& state)
{
    go_to_frame_240();
    const double start = now_s();
    for (auto _ : state) {
        shadow_pass(shadow_map, shaders.cutout, props, walker_draw());
        finish_gl();
    }
    shadow_s = (now_s() - start) / (double)state.iterations();
    state.counters["props"] = (double)props.size();
}
BENCHMARK(bench_shadow_pass)->Unit(benchmark::kMillisecond);

static void bench_sky_and_lit_pass(benchmark::State& state)
{
    go_to_frame_240();
    const Matrix light_vp = light_view_projection();
    const double start = now_s();
    for (auto _ : state) {
        BeginDrawing();
        sky_and_lit_pass(light_vp);
        finish_gl();
    }
    lit_s = (now_s() - start) / (double)state.iterations();
    // Closes the open frame; presenting it is timed with the whole frame.
    EndDrawing();
}
BENCHMARK(bench_sky_and_lit_pass)->Unit(benchmark::kMillisecond);

// The frame loop's body as the screenshot run goes through it, presenting
// included, with no frame-rate cap: every 60th frame of its 600 is drawn,
// the ones between only simulated, so twenty frames sample the whole run twice.
static const int64_t FRAME_STRIDE = 60;

static void bench_whole_frame(benchmark::State& state)
{
    restart_shots_run();
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frame_number == 600) restart_shots_run();
        for (int64_t k = 1; k < FRAME_STRIDE; k++) simulate(true);
        state.ResumeTiming();
        const double start = now_s();
        simulate(true);
        pose_character(character.asset.model, character.walk_anim, look.pose);
        BeginDrawing();
        const Matrix light_vp = shadow_pass(shadow_map, shaders.cutout, props, walker_draw());
        sky_and_lit_pass(light_vp);
        EndDrawing();
        glFinish();
        spent += now_s() - start;
    }
    frame_s = spent / (double)state.iterations();
}
BENCHMARK(bench_whole_frame)->Iterations(20)->Unit(benchmark::kMillisecond);

// One screenshot: the read-back and the PNG file.
static void bench_save_shot(benchmark::State& state)
{
    char dir[] = "/tmp/pelvora-shot.XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string name = std::string(dir) + "/shot_030.png";
    const double start = now_s();
    for (auto _ : state) {
        rlDrawRenderBatchActive();
        Image picture = LoadImageFromScreen();
        const bool saved = ExportImage(picture, name.c_str());
        UnloadImage(picture);
        if (!saved) {
            state.SkipWithError("could not save the picture");
            break;
        }
    }
    shot_s = (now_s() - start) / (double)state.iterations();
    unlink(name.c_str());
    rmdir(dir);
}
BENCHMARK(bench_save_shot)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (chdir(PELVORA_BUILD_DIR) != 0) {
        fprintf(stderr, "frame_bench: no build directory %s\n", PELVORA_BUILD_DIR);
        return 1;
    }
    SetTraceLogLevel(LOG_WARNING);
    open_window();

    const int saved = quiet_stdout();
    shaders = make_shaders();
    character = load_character();
    load_prop_assets(prop_assets);
    props = build_meadow(prop_assets);
    ground_model = make_ground();
    shadow_map = make_shadow_map();
    lit = setup_lit_uniforms(shaders.lit);
    look = look_init(character.asset.model);
    walker = walker_start();
    restore_stdout(saved);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (simulation_s > 0 && skinning_s > 0) {
        const double share = simulation_s / FRAME_S;
        print_figure("frame: walker, camera, look_step, sample_walk, look_apply (main thread)",
                     format("%.2f us = %.3f %% of the 16.7 ms frame", simulation_s * 1e6, share * 100), "<= 2 %",
                     verdict_at_most(share, 0.02));
        print_figure("frame: raylib re-skinning, UpdateModelAnimation (pose_character)",
                     format("%.1f us = %.2f %% of the frame", skinning_s * 1e6, skinning_s / FRAME_S * 100));
        print_figure("frame: ours / raylib re-skinning", format("%.3f", simulation_s / skinning_s),
                     "< 0.1 (well under)", simulation_s / skinning_s < 0.1 ? "met" : "missed");
    }
    if (shadow_s > 0)
        print_figure("frame: shadow pass (2048 x 2048 depth, every prop), --shots frame 240",
                     format("%.1f ms", shadow_s * 1e3));
    if (lit_s > 0) print_figure("frame: sky and lit pass (1280 x 800), --shots frame 240", format("%.1f ms", lit_s * 1e3));
    if (frame_s > 0)
        print_figure("frame: whole --shots frame with presenting, no cap",
                     format("%.1f ms = %.2f x 16.7 ms", frame_s * 1e3, frame_s / FRAME_S), "<= 16.7 ms",
                     verdict_at_most(frame_s, FRAME_S));
    if (shot_s > 0) print_figure("frame: one screenshot (read-back and PNG)", format("%.0f ms", shot_s * 1e3));
    if (frame_s > 0 && shot_s > 0)
        print_figure("frame: 600 frames and 4 screenshots, from these", format("%.1f s", 600 * frame_s + 4 * shot_s));
    return 0;
}
