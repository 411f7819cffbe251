// The meadow's CPU work: placing it once, and the see-through fade of every
// prop, which the lit pass pays in every frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "meadow.h"
#include "rng.h"
#include "scene.h"
#include "world.h"

static void synthetic_assets(Asset assets[KIND_COUNT])
{
    for (int k = 0; k < KIND_COUNT; k++) {
        memset(&assets[k].model, 0, sizeof assets[k].model);
        const float h = k <= Tree4 ? 5.0f : k == Fence ? 0.9f : 0.5f;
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
    state.SetBytesProcessed(state.iterations() * 992);
}
BENCHMARK(bench_refill);

static void bench_build_meadow(benchmark::State& state)
{
    static Asset assets[KIND_COUNT];
    synthetic_assets(assets);
    for (auto _ : state) {
        std::vector<Prop> props = build_meadow(assets);
        benchmark::DoNotOptimize(props.data());
    }
}
BENCHMARK(bench_build_meadow);

// One frame's fades: a camera 9 m out and 3 m up looking at a walker on the path.
static void bench_fade_all_props(benchmark::State& state)
{
    static Asset assets[KIND_COUNT];
    synthetic_assets(assets);
    const std::vector<Prop> props = build_meadow(assets);
    const Vector3 eye = {9.0f, 3.0f, 2.0f};
    const Vector3 head = {5.2f, HEAD_HEIGHT, 0.0f};
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Prop& p : props) sum += prop_fade(p, eye, head);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["props"] = (double)props.size();
}
BENCHMARK(bench_fade_all_props);

BENCHMARK_MAIN();
