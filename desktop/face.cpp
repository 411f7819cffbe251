// The face watcher: one background thread asks the capture module for one
// detection after another and publishes the last face it found.
#include "face.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "webcam.h"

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

// Prints the report's line and hands it to the main thread in the sample.
static void say(FaceReport report)
{
    pthread_mutex_lock(&face_lock);
    report.number = face_latest.report.number + 1;
    face_latest.report = report;
    pthread_mutex_unlock(&face_lock);
    report_print(report);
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
            sample.report = face_latest.report;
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
        say({report, 0, sample.turn, sample.up, nullptr});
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
    if (message) say({REPORT_OFF, 0, 0, 0, message});
    // PipeWire not there yet: the capture module keeps trying, and tracking
    // starts when PipeWire does.
    if (message && !retrying) return;
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, run_watcher, nullptr) == 0) pthread_detach(watcher);
}
