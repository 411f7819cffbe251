// Face detection: the largest confident face in a blue-green-red picture and
// its turn and up angles.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when a face was chosen and *turn and *up were written; 0 leaves them as they were.
int32_t face_detect(unsigned char* bgr, int32_t width, int32_t height, float* turn, float* up);

#ifdef __cplusplus
}
#endif
