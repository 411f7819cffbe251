// What face tracking tells the user: the situations it reports and their
// lines, which go to the terminal and, as a notice, into the window.
#pragma once

#include <cstddef>
#include <cstdint>

enum Report {
    REPORT_NONE,        // nothing said yet
    REPORT_OFF,         // the webcam could not be opened
    REPORT_NO_PICTURE,
    REPORT_NO_FORMAT,   // the camera offers nothing the conversion reads
    REPORT_NO_FACE,
    REPORT_FACE,
    REPORT_COUNT
};

// The latest line, as the face sample carries it to the main thread.
struct FaceReport {
    int32_t report;      // a Report
    int32_t number;      // lines said so far: a change even when the same report comes back
    float turn, up;      // the face line's angles
    const char* reason;  // the off line's, in static storage
};

// The report's line, without its newline, into text (cut to fit size).
void report_text(const FaceReport& report, char* text, size_t size);
// Writes the report's line, with its newline, where that line goes.
void report_print(const FaceReport& report);
