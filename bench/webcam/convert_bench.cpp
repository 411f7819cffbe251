// Conversion of one camera picture into the 480-wide picture, per format and size.
#include <benchmark/benchmark.h>

#include <vector>

#include <spa/param/video/raw.h>

#include "convert.h"

static void convert_one(benchmark::State& state, uint32_t format, int64_t bytes_per_pixel)
{
    const uint32_t w = (uint32_t)state.range(0), h = (uint32_t)state.range(1);
    // Planar formats need at most 1.5 bytes a pixel; one block holds them all.
    std::vector<uint8_t> memory((size_t)(w * h * bytes_per_pixel) + w * h, 0);
    for (size_t i = 0; i < memory.size(); i++) memory[i] = (uint8_t)(i * 31 + (i >> 11));
    const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
    const CameraBuffer buffer = {format, w, h, 1, &block};
    std::vector<uint8_t> bgr((size_t)PICTURE_MAX_HEIGHT * PICTURE_ROW_BYTES);
    for (auto _ : state) {
        PictureLayout layout;
        if (!layout_picture(buffer, &layout)) {
            state.SkipWithError("buffer dropped");
            break;
        }
        convert_picture(layout, bgr.data());
        benchmark::DoNotOptimize(bgr.data());
    }
}

static void BM_convert_yuy2(benchmark::State& state) { convert_one(state, SPA_VIDEO_FORMAT_YUY2, 2); }
static void BM_convert_i420(benchmark::State& state) { convert_one(state, SPA_VIDEO_FORMAT_I420, 1); }
static void BM_convert_nv12(benchmark::State& state) { convert_one(state, SPA_VIDEO_FORMAT_NV12, 1); }
static void BM_convert_rgb(benchmark::State& state) { convert_one(state, SPA_VIDEO_FORMAT_RGB, 3); }
static void BM_convert_bgrx(benchmark::State& state) { convert_one(state, SPA_VIDEO_FORMAT_BGRx, 4); }

BENCHMARK(BM_convert_yuy2)->Args({1280, 720})->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_convert_i420)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_convert_nv12)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_convert_rgb)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_convert_bgrx)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
