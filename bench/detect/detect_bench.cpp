// Time of one face_detect call (detector, landmarks, choice and fit) on
// capture-sized pictures; built once per flavour, generic and AVX2.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "detect.h"
#include "facedetect.h"
#include "figures.h"
#include "photo.h"

// Times face_detect on four pictures and reports the cost of loading the detector's models. main
// fills the static photos, makes one cold facedetect_cnn call between two memory readings, and
// only then lets the benchmarks run. The registrations hold just the addresses of the photos and
// of the case_times entries, so the pictures have to be ready before RunSpecifiedBenchmarks. Each
// case leaves its mean in its own entry, which main prints at the end.
static const double FRAME_S = 1.0 / 60.0;

static Photo face_480x360, face_480x270, three_faces_480x360, no_face_480x360;

// Milliseconds a call of the final run of each case; scripts/bench.sh sets
// the two flavours' lines side by side.
struct CaseTime {
    const char* name;
    // Stays 0 for a case that did not run, for instance one left out by a filter; main prints no
    // line for it.
    double ms;
};
static CaseTime case_times[] = {{"one_face_480x360", 0}, {"one_face_480x270", 0}, {"three_faces_480x360", 0},
                                {"no_face_480x360", 0}};

// The library may call this several times with growing iteration counts. Each call overwrites
// time->ms, so the last and longest run is the one that stays.
static void run_face_detect(benchmark::State& state, Photo* photo, int expected, CaseTime* time)
{
    float turn = 0, up = 0;
    const double start = now_s();
    for (auto _ : state) {
        int found = face_detect(photo->bgr.data(), photo->width, photo->height, &turn, &up);
        if (found != expected) {
            state.SkipWithError("unexpected detection result");
            break;
        }
        benchmark::DoNotOptimize(turn);
    }
    const double ms = (now_s() - start) / (double)state.iterations() * 1e3;
    time->ms = ms;
}
BENCHMARK_CAPTURE(run_face_detect, one_face_480x360, &face_480x360, 1, &case_times[0])
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_face_detect, one_face_480x270, &face_480x270, 1, &case_times[1])
    ->Unit(benchmark::kMillisecond);
// Expects 1 although the picture shows a group: the result tells that a face was chosen, not how
// many there are.
BENCHMARK_CAPTURE(run_face_detect, three_faces_480x360, &three_faces_480x360, 1, &case_times[2])
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_face_detect, no_face_480x360, &no_face_480x360, 0, &case_times[3])
    ->Unit(benchmark::kMillisecond);

// Returns -1 when the file cannot be opened or has no VmRSS line.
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
    Photo face = scale_photo(load_photo(FACE_PHOTO), 480);
    Photo group = load_photo(std::string(DLIB_FACES) + "/2008_001322.jpg");
    Photo street = load_photo(NO_FACE_PHOTO);
    if (!face.width || !group.width || !street.width) {
        fprintf(stderr, "detect_bench: cannot read the photos\n");
        return 1;
    }
    face_480x360 = fit_photo(face, 480, 360);
    face_480x270 = fit_photo(face, 480, 270);
    three_faces_480x360 = scale_photo(group, 480);
    no_face_480x360 = fit_photo(scale_photo(street, 480), 480, 360);

    // The models load on the first call; that one call is what start-up costs.
    long before = resident_kib();
    static unsigned char results[0x9000];
    auto start = std::chrono::steady_clock::now();
    // The step of 480 * 3 = 1440 bytes assumes rows of three-byte pixels with no padding between
    // them.
    facedetect_cnn(results, face_480x360.bgr.data(), 480, 360, 480 * 3);
    double first_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long after = resident_kib();

    // The models are in memory by now, so no case below carries the loading time.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    print_figure(std::string("detect: first call, which loads the models, ") + PELVORA_FLAVOUR,
                 format("%.0f ms, resident memory %ld -> %ld MiB", first_ms, before / 1024, after / 1024));
    for (const CaseTime& c : case_times)
        if (c.ms > 0) printf("detect\t%s\t%s\t%.3f\n", PELVORA_FLAVOUR, c.name, c.ms);
    const double ms_480x270 = case_times[1].ms;
    // Entry 1 has to remain the 480 x 270 case. Its milliseconds become seconds to match FRAME_S.
    if (ms_480x270 > 0 && std::string(PELVORA_FLAVOUR) == "avx2")
        print_figure("detect: one face at 480 x 270, avx2 build", format("%.1f ms", ms_480x270), "<= 16.7 ms",
                     verdict_at_most(ms_480x270 * 1e-3, FRAME_S));
    return 0;
}
