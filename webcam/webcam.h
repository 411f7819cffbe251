// Camera capture over PipeWire: the newest picture, 480 pixels wide, handed
// to face detection.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What webcam_face found.
enum {
    WEBCAM_FACE = 1,           // a face: *turn and *up written
    WEBCAM_NO_FACE = 0,        // a picture without a face
    WEBCAM_NO_PICTURE = -1,    // no new picture within 1 s
    WEBCAM_UNREADABLE = -2,    // no new picture within 1 s: the camera linked offers no format we read
    WEBCAM_NO_PIPEWIRE = -3,   // no new picture within 1 s: no connection to PipeWire at the moment
};

// name: the PipeWire node to capture from, or null for any camera.
// Returns null when capture runs, else a message in static storage. With
// *retrying set the message only says that PipeWire is not there yet: the
// module keeps connecting on its own thread, and webcam_face serves as it
// would while PipeWire is away.
const char* webcam_open(const char* name, bool* retrying);

// One of the WEBCAM_ results above. The wait for a picture is 1 s, and longer
// (up to 2 s after it connected) while a stream connected afresh waits for
// the session manager to link it: the link may yet tell why nothing comes.
int32_t webcam_face(float* turn, float* up);

#ifdef __cplusplus
}
#endif
