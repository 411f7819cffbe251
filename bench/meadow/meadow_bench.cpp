// The meadow's CPU work: placing it once, and the see-through fade of every
// prop, which the lit pass pays in every frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "figures.h"
#include "meadow.h"
#include "rng.h"
#include "scene.h"
#include "world.h"

// Times the meadow's layout, the fade of its props and the random generator behind a fixed seed,
// without loading any model files. synthetic_assets supplies made-up bounds, build_meadow turns
// them into props, and the fade benchmark runs over that list. The means go into build_s and
// fade_s, which main prints once the benchmarks are over; a value still at 0 means that the
// benchmark did not run.
static const double FRAME_S = 1.0 / 60.0;
static double build_s, fade_s;
static size_t fade_props;

// Zeroed models have no meshes, so only the bounds carry information. Depth grows with the kind's
// number: kind 3 reaches from -0.1 to 0.1 + 0.3 = 0.4.
static void synthetic_assets(Asset assets[KIND_COUNT])
{
    for (int k = 0; k < KIND_COUNT; k++) {
        memset(&assets[k].model, 0, sizeof assets[k].model);
        const float h = is_tree((Kind)k) ? 5.0f : k == Fence ? 0.9f : 0.5f;
        assets[k].bounds = {{-1.0f, 0.0f, -0.1f}, {1.0f, h, 0.1f + 0.1f * k}};
    }
}

static void bench_refill(benchmark::State& state)
{
    Rng rng;
    rng_reset(&rng, LAYOUT_SEED);
    uint64_t sum = 0;
    for (auto _ : state)
        for (int i = 0; i < 124; i++) sum += rng_next(&rng);
    benchmark::DoNotOptimize(sum);
    // 124 draws counted at 8 bytes each make 992 bytes, so this number has to change with the loop
    // above.
    state.SetBytesProcessed(state.iterations() * 992);
}
BENCHMARK(bench_refill);

static void bench_build_meadow(benchmark::State& state)
{
    static Asset assets[KIND_COUNT];
    synthetic_assets(assets);
    const double start = now_s();
    for (auto _ : state) {
        // The vector is freed at the end of each pass, so the mean covers building and releasing
        // the list.
        std::vector<DrawnModel> props = build_meadow(assets);
        benchmark::DoNotOptimize(props.data());
    }
    build_s = (now_s() - start) / (double)state.iterations();
}
BENCHMARK(bench_build_meadow);

// One frame's fades: a camera 9 m out and 3 m up looking at a walker on the path.
static void bench_fade_all_props(benchmark::State& state)
{
    static Asset assets[KIND_COUNT];
    synthetic_assets(assets);
    const std::vector<DrawnModel> props = build_meadow(assets);
    const Vector3 eye = {9.0f, 3.0f, 2.0f};
    const Vector3 head = {5.2f, HEAD_HEIGHT, 0.0f};
    const double start = now_s();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const DrawnModel& p : props) sum += prop_fade(p, eye, head);
        // Using the sum keeps the compiler from dropping the fades.
        benchmark::DoNotOptimize(sum);
    }
    fade_s = (now_s() - start) / (double)state.iterations();
    fade_props = props.size();
    state.counters["props"] = (double)props.size();
}
BENCHMARK(bench_fade_all_props);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (build_s > 0) print_figure("meadow: build_meadow (synthetic bounds)", format("%.0f us", build_s * 1e6));
    if (fade_s > 0)
        print_figure(format("meadow: prop_fade over all %zu props for one eye", fade_props),
                     format("%.1f us = %.2f %% of the 16.7 ms frame", fade_s * 1e6, fade_s / FRAME_S * 100));
    return 0;
}
