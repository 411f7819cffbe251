// The parts of face detection that work on the detector's result buffer alone,
// so that the choice of face and the fit can be checked without a detector.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fits the five landmarks (x0, y0, ... x4, y4) to the face model; false for a
// degenerate fit, which writes nothing.
bool face_angles(const int16_t* landmarks, float* turn, float* up);

// Picks the largest confident face of a result buffer of `size` bytes and fits
// it; 1 when turn and up were written. Reads no record beyond `size`.
int32_t face_choose(const unsigned char* buffer, size_t size, float* turn, float* up);

#ifdef __cplusplus
}
#endif
