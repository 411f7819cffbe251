// Conversion of one camera picture into the 480-wide picture, for every
// format the stream offers (FORMAT_NAMES) at the three usual camera sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert.h"
#include "figures.h"
#include "format_names.h"

static const int SIZES[][2] = {{640, 480}, {1280, 720}, {1920, 1080}};

static const double YUY2_720P_TARGET_S = 1e-3;
// Seconds per picture; stays 0 when that case is filtered out or skipped, and main then prints no
// figure.
static double yuy2_720p_s;

static void convert_one(benchmark::State& state, const FormatName* format, int w, int h)
{
    // Planar formats need at most 1.5 bytes a pixel; one block holds them all.
    std::vector<uint8_t> memory((size_t)(w * h * format->pixel_bytes) + (size_t)(w * h), 0);
    // The multiplier alone repeats every 256 bytes; the shifted term moves the pattern by one
    // every 2048, so byte 0 is 0 and byte 2048 is 1.
    for (size_t i = 0; i < memory.size(); i++) memory[i] = (uint8_t)(i * 31 + (i >> 11));
    const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
    const CameraBuffer buffer = {format->id, (uint32_t)w, (uint32_t)h, 1, &block};
    std::vector<uint8_t> bgr((size_t)PICTURE_MAX_HEIGHT * PICTURE_ROW_BYTES);
    const double start = now_s();
    for (auto _ : state) {
        PictureLayout layout;
        // The layout is worked out inside the timed loop, so its cost counts towards each picture.
        if (!layout_picture(buffer, &layout)) {
            state.SkipWithError("buffer dropped");
            return;
        }
        convert_picture(layout, bgr.data());
        benchmark::DoNotOptimize(bgr.data());
    }
    const double per_picture = (now_s() - start) / (double)state.iterations();
    // The library may call this function several times while it settles the iteration count; each
    // call overwrites the value, so the last one is reported.
    if (format->id == SPA_VIDEO_FORMAT_YUY2 && w == 1280) yuy2_720p_s = per_picture;
    state.SetBytesProcessed(state.iterations() * (int64_t)w * h * format->pixel_bytes);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const FormatName& format : FORMAT_NAMES)
        for (const auto& size : SIZES) {
            const std::string name = std::string("convert/") + format.name + "/" + std::to_string(size[0]) + "x" +
                                     std::to_string(size[1]);
            // Nothing runs yet: the pointer to format is kept until RunSpecifiedBenchmarks, so it
            // must refer to the table's own element, not to a copy local to the loop.
            benchmark::RegisterBenchmark(name.c_str(), convert_one, &format, size[0], size[1])
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.1);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (yuy2_720p_s > 0)
        print_figure(std::string("camera: YUY2 1280 x 720 conversion, ") + PELVORA_FLAVOUR,
                     format("%.3f ms", yuy2_720p_s * 1e3), "<= 1 ms",
                     verdict_at_most(yuy2_720p_s, YUY2_720P_TARGET_S));
    return 0;
}
