// The face watcher: one background thread asks the capture module for one
// detection after another and publishes the last face it found.
#include "face.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "webcam.h"

enum Report { REPORT_NONE, REPORT_NO_PICTURE, REPORT_NO_FORMAT, REPORT_NO_FACE, REPORT_FACE };

static const int64_t FRESH_NS = 400000000;

// Trivially destructible on purpose: the watcher still runs while the
// process ends, so no destructor may touch these under it.
static FaceSample face_latest = {};
static pthread_mutex_t face_lock = PTHREAD_MUTEX_INITIALIZER;

int64_t face_clock_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

bool face_get(FaceSample* sample)
{
    pthread_mutex_lock(&face_lock);
    *sample = face_latest;
    const bool fresh = face_latest.seen && face_clock_ns() - face_latest.stamp < FRESH_NS;
    pthread_mutex_unlock(&face_lock);
    return fresh;
}

void face_watch()
{
    Report last_report = REPORT_NONE;
    for (;;) {
        FaceSample sample = {};
        const int32_t r = webcam_face(&sample.turn, &sample.up);
        if (r == 1) {
            sample.stamp = face_clock_ns();
            sample.seen = true;
            pthread_mutex_lock(&face_lock);
            face_latest = sample;
            pthread_mutex_unlock(&face_lock);
        }
        FaceSample scratch;
        const bool fresh = face_get(&scratch);

        Report report = r < 0 ? REPORT_NO_PICTURE : (fresh ? REPORT_FACE : REPORT_NO_FACE);
        if (r == WEBCAM_UNREADABLE) report = REPORT_NO_FORMAT;
        // Until PipeWire is first reached, "face tracking is off" has said it all.
        if (r == WEBCAM_NO_PIPEWIRE && last_report == REPORT_NONE) continue;
        if (report == last_report) continue;
        last_report = report;
        if (report == REPORT_NO_PICTURE) printf("webcam: no picture yet; is it switched on?\n");
        if (report == REPORT_NO_FORMAT) printf("webcam: the camera offers no picture format Pelvora reads\n");
        if (report == REPORT_NO_FACE) printf("webcam: no face in view\n");
        if (report == REPORT_FACE)
            printf("webcam: there you are (turned %.0f degrees, %.0f up)\n", sample.turn, sample.up);
        // Read through a pipe, the lines must not wait for a full buffer.
        fflush(stdout);
    }
}

static void* run_watcher(void*) { face_watch(); }

void face_start(const char* webcam_name)
{
    // The capture stream keeps the name as its target for the whole run.
    const char* name = nullptr;
    if (webcam_name && webcam_name[0] != '\0') name = strdup(webcam_name);
    bool retrying = false;
    const char* message = webcam_open(name, &retrying);
    if (message) fprintf(stderr, "face tracking is off: could not open the webcam: %s\n", message);
    // PipeWire not there yet: the capture module keeps trying, and tracking
    // starts when PipeWire does.
    if (message && !retrying) return;
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, run_watcher, nullptr) == 0) pthread_detach(watcher);
}
