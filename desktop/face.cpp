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

// Says each situation's line once, as it comes.
void face_watch()
{
    // Before the first line, as while PipeWire is away: "face tracking is
    // off" has said it all, if anything.
    WebcamSituation said = WEBCAM_NO_PIPEWIRE;
    for (;;) {
        FaceSample sample = {};
        WebcamSituation situation = webcam_face(&sample.turn, &sample.up);
        if (situation == WEBCAM_FACE) {
            sample.stamp = face_clock_ns();
            sample.seen = true;
            pthread_mutex_lock(&face_lock);
            sample.report = face_latest.report;
            face_latest = sample;
            pthread_mutex_unlock(&face_lock);
        }
        FaceSample scratch;
        const bool fresh = face_get(&scratch);

        // A picture examined tells of a face while the last one found is fresh.
        const bool examined = situation == WEBCAM_FACE || situation == WEBCAM_NO_FACE;
        if (examined) situation = fresh ? WEBCAM_FACE : WEBCAM_NO_FACE;
        if (situation == WEBCAM_NO_PIPEWIRE && said != WEBCAM_NO_PIPEWIRE) situation = WEBCAM_NO_PICTURE;
        if (situation == said) continue;
        said = situation;
        FaceReport report = {};
        report.report = situation;
        report.turn = sample.turn;
        report.up = sample.up;
        say(report);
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
    if (message) {
        FaceReport report = {};
        report.report = WEBCAM_OFF;
        report.reason = message;
        say(report);
    }
    // PipeWire not there yet: the capture module keeps trying, and tracking
    // starts when PipeWire does.
    if (message && !retrying) return;
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, run_watcher, nullptr) == 0) pthread_detach(watcher);
}
