// Camera capture over PipeWire: the newest picture, 480 pixels wide, handed
// to face detection.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// name: the PipeWire node to capture from, or null for any camera.
// Returns null on success, else a message in static storage.
const char* webcam_open(const char* name);

// -1: no new picture within 1 s; 0: no face; 1: a face, *turn and *up written.
int32_t webcam_face(float* turn, float* up);

#ifdef __cplusplus
}
#endif
