// The lines face tracking says, from the one table of its situations: the
// terminal and the window's notice both take their words from here.
#include "face_report.h"

#include <stdio.h>

#include "output.h"

enum LineArgs { ARGS_NOTHING, ARGS_REASON, ARGS_ANGLES };
static constexpr bool ON_STDOUT = false, ON_STDERR = true;

struct ReportLine {
    WebcamSituation situation;
    bool on_stderr;
    LineArgs args;
    const char* format;  // printf's, taking what args names
};

static constexpr ReportLine REPORT_LINES[] = {
#define REPORT_LINE(name, number, stream, takes, line) {name, ON_##stream, ARGS_##takes, line},
    WEBCAM_SITUATIONS(REPORT_LINE)
#undef REPORT_LINE
};

// One row a situation, or the words of one would hide behind another's.
static constexpr bool rows_distinct()
{
    for (const ReportLine& a : REPORT_LINES)
        for (const ReportLine& b : REPORT_LINES)
            if (&a != &b && a.situation == b.situation) return false;
    return true;
}
static_assert(rows_distinct(), "two rows of WEBCAM_SITUATIONS share a number");

// The row of a situation that has a line of its own.
static const ReportLine* line_of(WebcamSituation situation)
{
    for (const ReportLine& line : REPORT_LINES)
        if (line.situation == situation && line.format) return &line;
    return nullptr;
}

void report_text(const FaceReport& report, char* text, size_t size)
{
    if (size == 0) return;
    text[0] = '\0';
    const ReportLine* line = line_of(report.report);
    if (!line) return;
    switch (line->args) {
    case ARGS_NOTHING: snprintf(text, size, "%s", line->format); break;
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
