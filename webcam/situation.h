// What face tracking tells the user, one row a situation: webcam_face
// answers with the situation's number, and the scene program prints its line
// and shows it in the window (desktop/face_report.cpp). A new situation is a
// row here and the place in the capture module that finds it.
//
// ROW(name, number, stream, takes, line):
//   number  what webcam_face returns: the detection's 1 and 0, and below 0
//           the reasons no picture came; WEBCAM_OFF is webcam_open's failure
//   stream  where the line goes: STDOUT or STDERR
//   takes   what the line's printf format takes: NOTHING, REASON (webcam_open's
//           message) or ANGLES (the face's turn and up)
//   line    the words; NULL for a situation with no line of its own
#pragma once

#include <stddef.h>

#define WEBCAM_SITUATIONS(ROW) \
    ROW(WEBCAM_OFF, -4, STDERR, REASON, "face tracking is off: could not open the webcam: %s") \
    ROW(WEBCAM_NO_PICTURE, -1, STDOUT, NOTHING, "webcam: no picture yet; is it switched on?") \
    /* Told as no picture, and not at all before the watcher's first line: */ \
    /* "face tracking is off" has said it. */ \
    ROW(WEBCAM_NO_PIPEWIRE, -3, STDOUT, NOTHING, NULL) \
    /* A link into the stream found no format both ends read, or the */ \
    /* capture refused the one it agreed on. */ \
    ROW(WEBCAM_UNREADABLE, -2, STDOUT, NOTHING, "webcam: the camera offers no picture format Pelvora reads") \
    ROW(WEBCAM_NO_FACE, 0, STDOUT, NOTHING, "webcam: no face in view") \
    ROW(WEBCAM_FACE, 1, STDOUT, ANGLES, "webcam: there you are (turned %.0f degrees, %.0f up)")

typedef enum WebcamSituation {
#define WEBCAM_SITUATION_NAME(name, number, stream, takes, line) name = number,
    WEBCAM_SITUATIONS(WEBCAM_SITUATION_NAME)
#undef WEBCAM_SITUATION_NAME
} WebcamSituation;
