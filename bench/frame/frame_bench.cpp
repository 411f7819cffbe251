// One frame on the main thread, in the real window: our simulation and posing
// against raylib's re-skinning of the same character, then the draw passes
// that make up the rest of a frame under whatever OpenGL the display has.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
static double simulation_s, skinning_s, shadow_s, lit_s, present_s, frame_s, shot_s, no_notice_s, notice_s;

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
        draw_frame_shadow(&stage, motion);
        finish_gl();
    }
    shadow_s = (now_s() - start) / (double)state.iterations();
}
BENCHMARK(bench_shadow_pass)->Unit(benchmark::kMillisecond);

static void bench_sky_and_lit_pass(benchmark::State& state)
{
    go_to_frame_240();
    const Matrix light_vp = draw_frame_shadow(&stage, motion);
    const double start = now_s();
    for (auto _ : state) {
        BeginDrawing();
        draw_frame_view(&stage, motion, light_vp);
        finish_gl();
    }
    lit_s = (now_s() - start) / (double)state.iterations();
    // Closes the open frame; presenting is timed on its own.
    EndDrawing();
}
BENCHMARK(bench_sky_and_lit_pass)->Unit(benchmark::kMillisecond);

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A notice on show, as after a line from face tracking, never old enough to fade.
static Notice notice_on_show()
{
    const FaceReport report = {WEBCAM_NO_PICTURE, 1, 0, 0, nullptr};
    Notice notice = {};
    notice_take(&notice, report);
    return notice;
}

// Presenting the drawn frame 240, EndDrawing until the renderer has done, in
// pairs: without, then with the notice on show drawn over the scene first.
// The notice costs what it adds to the frame's own flush, as a user pays it;
// the pair's two frames, drawn one after the other, share the machine's load.
static void bench_presenting(benchmark::State& state)
{
    go_to_frame_240();
    Notice notice = notice_on_show();
    std::vector<double> bare, added;
    double bare_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BeginDrawing();
        draw_frame(&stage, motion);
        finish_gl();
        const bool with_notice = bare.size() > added.size();
        state.ResumeTiming();
        const double start = now_s();
        if (with_notice) {
            notice.since = -1;
            draw_notice(&notice);
        }
        EndDrawing();
        glFinish();
        const double spent = now_s() - start;
        if (with_notice) added.push_back(spent - bare_s);
        else bare.push_back(bare_s = spent);
    }
    present_s = median(bare);
    notice_s = median(added);
}
BENCHMARK(bench_presenting)->Iterations(40)->Unit(benchmark::kMillisecond);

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

// The frame loop's notice outside screenshot mode, as nearly every frame
// runs it: taking up the face sample's line, which has not changed, with
// nothing to show (the notice on show is timed with presenting).
static void bench_notice(benchmark::State& state)
{
    const FaceReport report = {WEBCAM_NO_PICTURE, 1, 0, 0, nullptr};
    Notice notice = notice_on_show();
    notice.text[0] = '\0';  // as after its fading
    BeginDrawing();
    const double start = now_s();
    for (auto _ : state) {
        notice_take(&notice, report);
        draw_notice(&notice);
        benchmark::DoNotOptimize(notice.text[0]);
    }
    no_notice_s = (now_s() - start) / (double)state.iterations();
    EndDrawing();
}
BENCHMARK(bench_notice);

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
        print_figure("frame: shadow pass (the props' depth copied, the walker drawn), --shots frame 240",
                     format("%.1f ms", shadow_s * 1e3));
    if (lit_s > 0) print_figure("frame: sky and lit pass (1280 x 800), --shots frame 240", format("%.1f ms", lit_s * 1e3));
    if (present_s > 0) print_figure("frame: presenting (EndDrawing), --shots frame 240", format("%.1f ms", present_s * 1e3));
    if (frame_s > 0)
        print_figure("frame: whole --shots frame with presenting, no cap",
                     format("%.1f ms = %.2f x 16.7 ms", frame_s * 1e3, frame_s / FRAME_S), "<= 16.7 ms",
                     verdict_at_most(frame_s, FRAME_S));
    if (no_notice_s > 0)
        print_figure("frame: notice with none to show (notice_take, draw_notice)",
                     format("%.1f ns = %.5f %% of the frame", no_notice_s * 1e9, no_notice_s / FRAME_S * 100));
    if (present_s > 0)
        print_figure("frame: notice on show (band and text), what it adds to presenting",
                     format("%.0f us = %.2f %% of the frame", notice_s * 1e6, notice_s / FRAME_S * 100));
    if (shot_s > 0) print_figure("frame: one screenshot (read-back and PNG)", format("%.0f ms", shot_s * 1e3));
    if (frame_s > 0 && shot_s > 0)
        print_figure("frame: 600 frames and 4 screenshots, from these", format("%.1f s", 600 * frame_s + 4 * shot_s));
    return 0;
}
