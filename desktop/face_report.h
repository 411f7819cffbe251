// What face tracking tells the user: a line for each situation
// (webcam/situation.h), which goes to the terminal and, as a notice, into
// the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "situation.h"

// The latest line, as the face sample carries it to the main thread.
struct FaceReport {
    WebcamSituation report;  // the situation the line tells
    // Lines said so far, 0 before the first: a change even when the same
    // situation comes back.
    int32_t number;
    float turn, up;          // the face line's angles
    const char* reason;      // the off line's, in static storage
};

// The situation's line, without its newline, into text (cut to fit size);
// "" for a situation with no line of its own.
void report_text(const FaceReport& report, char* text, size_t size);
// Writes the report's line, with its newline, where that line goes.
void report_print(const FaceReport& report);
