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

#include "figures.h"
#include "frame.h"
#include "notice.h"
#include "window.h"

static const float DT = 1.0f / 60.0f;
static const double FRAME_S = 1.0 / 60.0;

// Everything start-up makes, and the running state of the frames, carried
// from one benchmark to the next.
static Stage stage;
static Motion motion;

// Seconds per iteration of the final run of each benchmark, for the figures.
static double simulation_s, skinning_s, shadow_s, lit_s, frame_s, shot_s, no_notice_s, notice_s;

// The frame's simulation, interactive, with a face that looks straight at
// the camera, so that presence, the turn and the nod all take their full branch.
static void simulate_seen()
{
    const FaceReading face = {{0.0f, 9.0f, face_clock_ns(), true, {}}, true};
    simulate_frame(&motion, stage.character, DT, false, &face);
}

// The screenshot run's own view at its frame 240, which it saves as a picture.
static void go_to_frame_240()
{
    rewind_motion(&motion);
    while (motion.frame_number < 240) simulate_frame(&motion, stage.character, DT, true, nullptr);
    pose_character(stage.character.asset.model, stage.character.walk_anim, motion.look.pose);
}

static DrawnModel walker_draw() { return character_draw(stage.character, motion.walker); }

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
        simulate_seen();
        benchmark::DoNotOptimize(motion.look.pose);
    }
    simulation_s = (now_s() - start) / (double)state.iterations();
    state.counters["bones"] = (double)motion.look.pose_count;
}
BENCHMARK(bench_simulation)->Unit(benchmark::kMicrosecond);

static void bench_pose_character(benchmark::State& state)
{
    simulate_seen();
    const Character& character = stage.character;
    const double start = now_s();
    for (auto _ : state) pose_character(character.asset.model, character.walk_anim, motion.look.pose);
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
        shadow_pass(stage.shadow_map, stage.shaders.cutout, stage.props, walker_draw());
        finish_gl();
    }
    shadow_s = (now_s() - start) / (double)state.iterations();
    state.counters["props"] = (double)stage.props.size();
}
BENCHMARK(bench_shadow_pass)->Unit(benchmark::kMillisecond);

static void bench_sky_and_lit_pass(benchmark::State& state)
{
    go_to_frame_240();
    const Matrix light_vp = light_view_projection();
    const double start = now_s();
    for (auto _ : state) {
        BeginDrawing();
        begin_scene_target(&stage.scene_target);
        draw_sky(stage.scene_target);
        draw_lit_pass(stage.lit_pass, motion.view_camera, light_vp, walker_draw());
        resolve_scene_target(stage.scene_target);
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
    rewind_motion(&motion);
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (motion.frame_number == LAST_SHOT_FRAME) rewind_motion(&motion);
        for (int64_t k = 1; k < FRAME_STRIDE; k++) simulate_frame(&motion, stage.character, DT, true, nullptr);
        state.ResumeTiming();
        const double start = now_s();
        advance_frame(&motion, stage.character, DT, true);
        BeginDrawing();
        draw_frame(&stage, motion);
        EndDrawing();
        glFinish();
        spent += now_s() - start;
    }
    frame_s = spent / (double)state.iterations();
}
BENCHMARK(bench_whole_frame)->Iterations(20)->Unit(benchmark::kMillisecond);

// The frame loop's notice outside screenshot mode, as every frame runs it:
// taking up the face sample's line, which has not changed, and drawing.
// Argument 0: nothing to show, as in nearly every frame; 1: a notice on show,
// its band and text drawn and finished by the renderer.
static void bench_notice(benchmark::State& state)
{
    const bool shown = state.range(0) == 1;
    const FaceReport report = {WEBCAM_NO_PICTURE, 1, 0, 0, nullptr};
    Notice notice = {};
    notice_take(&notice, report);
    if (!shown) notice.text[0] = '\0';  // as after its fading
    BeginDrawing();
    const double start = now_s();
    for (auto _ : state) {
        notice_take(&notice, report);
        if (shown) notice.since = -1;  // never old enough to fade
        draw_notice(&notice);
        if (shown) finish_gl();
        benchmark::DoNotOptimize(notice.text[0]);
    }
    (shown ? notice_s : no_notice_s) = (now_s() - start) / (double)state.iterations();
    EndDrawing();
}
BENCHMARK(bench_notice)->Arg(0)->Arg(1);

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
    if (!open_bench_window(&argc, argv, "frame_bench", PELVORA_BUILD_DIR)) return 1;

    const int saved = quiet_stdout();
    start_up(&stage, &motion);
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
    if (no_notice_s > 0)
        print_figure("frame: notice with none to show (notice_take, draw_notice)",
                     format("%.1f ns = %.5f %% of the frame", no_notice_s * 1e9, no_notice_s / FRAME_S * 100));
    if (notice_s > 0)
        print_figure("frame: notice on show (band and text, drawn and finished)",
                     format("%.0f us = %.2f %% of the frame", notice_s * 1e6, notice_s / FRAME_S * 100));
    if (shot_s > 0) print_figure("frame: one screenshot (read-back and PNG)", format("%.0f ms", shot_s * 1e3));
    if (frame_s > 0 && shot_s > 0)
        print_figure("frame: 600 frames and 4 screenshots, from these", format("%.1f s", 600 * frame_s + 4 * shot_s));
    return 0;
}
