// The face watcher: a thread that publishes the latest face reading.
#pragma once

#include <cstdint>

#include "face_report.h"

struct FaceSample {
    float turn;     // degrees, positive toward the picture's right
    float up;       // degrees, 9 for a frontal face
    int64_t stamp;  // face_clock_ns() when the face was seen
    bool seen;
    // The watcher's latest line: kept apart from the face fields, which
    // only a found face changes, and handed out with them.
    FaceReport report;
};

// The clock samples are stamped by: CLOCK_MONOTONIC_RAW nanoseconds.
int64_t face_clock_ns();

// Opens the webcam (name "" for any camera) and starts the watcher thread.
void face_start(const char* webcam_name);
[[noreturn]] void face_watch();
// Copies the latest reading; true while it is younger than 0.4 s.
bool face_get(FaceSample* sample);
