// Camera capture over PipeWire: the newest picture, 480 pixels wide, handed
// to face detection.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "situation.h"

#ifdef __cplusplus
extern "C" {
#endif

// name: the PipeWire node to capture from, or null for any camera.
// Returns null when capture runs, else a message in static storage. With
// *retrying set the message only says that PipeWire is not there yet: the
// module keeps connecting on its own thread, and webcam_face serves as it
// would while PipeWire is away.
const char* webcam_open(const char* name, bool* retrying);

// WEBCAM_FACE (*turn and *up written), WEBCAM_NO_FACE, or why no new
// picture came: WEBCAM_NO_PICTURE, or a situation that says more. The wait
// for a picture is 1 s, and longer (up to 2 s after it connected) while a
// stream connected afresh waits for the session manager to link it: the
// link may yet tell why nothing comes.
WebcamSituation webcam_face(float* turn, float* up);

#ifdef __cplusplus
}
#endif
