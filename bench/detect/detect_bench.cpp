// Time of one face_detect call (detector, landmarks, choice and fit) on
// capture-sized pictures; built once per flavour, generic and AVX2.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "detect.h"
#include "facedetect.h"
#include "photo.h"

static Photo face_480x360, face_480x270, three_faces_480x360, no_face_480x360;

static void run_face_detect(benchmark::State& state, Photo* photo, int expected)
{
    float turn = 0, up = 0;
    for (auto _ : state) {
        int found = face_detect(photo->bgr.data(), photo->width, photo->height, &turn, &up);
        if (found != expected) {
            state.SkipWithError("unexpected detection result");
            break;
        }
        benchmark::DoNotOptimize(turn);
    }
}
BENCHMARK_CAPTURE(run_face_detect, one_face_480x360, &face_480x360, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_face_detect, one_face_480x270, &face_480x270, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_face_detect, three_faces_480x360, &three_faces_480x360, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_face_detect, no_face_480x360, &no_face_480x360, 0)->Unit(benchmark::kMillisecond);

static long resident_kib()
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    if (f) fclose(f);
    return kib;
}

int main(int argc, char** argv)
{
    Photo grace = scale_photo(load_photo(GRACE_HOPPER), 480);
    Photo group = load_photo(std::string(DLIB_FACES) + "/2008_001322.jpg");
    Photo ice = load_photo(ICE_BLOCK);
    if (!grace.width || !group.width || !ice.width) {
        fprintf(stderr, "detect_bench: cannot read the photos\n");
        return 1;
    }
    face_480x360 = fit_photo(grace, 480, 360);
    face_480x270 = fit_photo(grace, 480, 270);
    three_faces_480x360 = scale_photo(group, 480);
    no_face_480x360 = fit_photo(scale_photo(ice, 480), 480, 360);

    // The models load on the first call; that one call is what start-up costs.
    long before = resident_kib();
    static unsigned char results[0x9000];
    auto start = std::chrono::steady_clock::now();
    facedetect_cnn(results, face_480x360.bgr.data(), 480, 360, 480 * 3);
    double first_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("first call (loads the models): %.0f ms; resident memory %ld -> %ld MiB\n", first_ms,
           before / 1024, resident_kib() / 1024);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
