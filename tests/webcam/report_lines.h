// Face tracking's lines in the program's own words, from report_text: the
// tests wait for them and compare them whole, and only the notice's own
// test pins the words. A test that includes this links the scene program's
// topics (pelvora_desktop_generic).
#pragma once

#include <ctype.h>
#include <stdlib.h>

#include <string>

#include "face_report.h"

// The situation's line as the program says it, with those angles or that reason.
inline std::string report_line(WebcamSituation situation, float turn = 0, float up = 0,
                               const char* reason = nullptr)
{
    FaceReport report = {};
    report.report = situation;
    report.number = 1;
    report.turn = turn;
    report.up = up;
    report.reason = reason;
    char text[256];
    report_text(report, text, sizeof text);
    return text;
}

static inline std::string common_start(const std::string& a, const std::string& b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) n++;
    return a.substr(0, n);
}

// How the situation's line starts whatever it takes: the words before its
// angles or its reason; the whole line when it takes nothing.
inline std::string report_line_start(WebcamSituation situation)
{
    return common_start(report_line(situation, 1, 1, "a"), report_line(situation, 2, 2, "b"));
}

// What every line of the watcher's starts with: those of a face, no face
// and no picture share it.
inline std::string watcher_line_start()
{
    return common_start(common_start(report_line_start(WEBCAM_FACE), report_line(WEBCAM_NO_FACE)),
                        report_line(WEBCAM_NO_PICTURE));
}

// The situation whose line this is; false for a line of none.
inline bool situation_of(const std::string& line, WebcamSituation* situation)
{
    static const WebcamSituation SITUATIONS[] = {
#define SITUATION_NAME(name, ...) name,
        WEBCAM_SITUATIONS(SITUATION_NAME)
#undef SITUATION_NAME
    };
    for (WebcamSituation s : SITUATIONS) {
        const std::string start = report_line_start(s);
        if (start.empty()) continue;  // no line of its own
        const bool takes = start != report_line(s, 1, 1, "a");
        if (takes ? line.rfind(start, 0) == 0 : line == start) {
            *situation = s;
            return true;
        }
    }
    return false;
}

// The angles a face line printed, read back; false for any other line.
inline bool printed_angles(const std::string& line, float* turn, float* up)
{
    float angles[2];
    int found = 0;
    for (const char* p = line.c_str(); *p && found < 2;) {
        if (isdigit((unsigned char)*p) || (*p == '-' && isdigit((unsigned char)p[1]))) {
            char* end;
            angles[found++] = strtof(p, &end);
            p = end;
        } else {
            p++;
        }
    }
    if (found != 2 || report_line(WEBCAM_FACE, angles[0], angles[1]) != line) return false;
    *turn = angles[0];
    *up = angles[1];
    return true;
}
