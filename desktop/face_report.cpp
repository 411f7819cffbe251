// The lines face tracking says, in one table: the terminal and the window's
// notice both take their words from here.
#include "face_report.h"

#include <stdio.h>

#include "output.h"

enum LineArgs { ARGS_NONE, ARGS_REASON, ARGS_ANGLES };

struct ReportLine {
    Report report;
    bool on_stderr;
    LineArgs args;
    const char* format;  // printf's, taking what args names
};

static const ReportLine REPORT_LINES[] = {
    {REPORT_OFF, true, ARGS_REASON, "face tracking is off: could not open the webcam: %s"},
    {REPORT_NO_PICTURE, false, ARGS_NONE, "webcam: no picture yet; is it switched on?"},
    {REPORT_NO_FORMAT, false, ARGS_NONE, "webcam: the camera offers no picture format Pelvora reads"},
    {REPORT_NO_FACE, false, ARGS_NONE, "webcam: no face in view"},
    {REPORT_FACE, false, ARGS_ANGLES, "webcam: there you are (turned %.0f degrees, %.0f up)"},
};

static const ReportLine* line_of(int32_t report)
{
    for (const ReportLine& line : REPORT_LINES)
        if (line.report == report) return &line;
    return nullptr;
}

void report_text(const FaceReport& report, char* text, size_t size)
{
    if (size == 0) return;
    text[0] = '\0';
    const ReportLine* line = line_of(report.report);
    if (!line) return;
    switch (line->args) {
    case ARGS_NONE: snprintf(text, size, "%s", line->format); break;
    case ARGS_REASON: snprintf(text, size, line->format, report.reason ? report.reason : ""); break;
    case ARGS_ANGLES: snprintf(text, size, line->format, report.turn, report.up); break;
    }
}

void report_print(const FaceReport& report)
{
    const ReportLine* line = line_of(report.report);
    if (!line) return;
    char text[256];
    report_text(report, text, sizeof text);
    output_line(line->on_stderr ? STANDARD_ERROR : STANDARD_OUTPUT, text);
}
