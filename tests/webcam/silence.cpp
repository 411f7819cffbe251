/*
 * Times one face detection, after an untimed one, and stretches a fixed allowance by it.
 */
#include "silence.h"

#include "detect.h"
#include "fixtures.h"

double silence_bound_s(unsigned char* bgr, int32_t height)
{
    float turn = 0.0f, up = 0.0f;
    face_detect(bgr, PICTURE_WIDTH, height, &turn, &up);  // the first call loads the models
    const int64_t start = monotonic_ns();
    face_detect(bgr, PICTURE_WIDTH, height, &turn, &up);
    const double detection_s = (monotonic_ns() - start) * 1e-9;
    // A detection of 0.2 s gives 3.1 s, an instant one 2.5 s.
    return 1.0 + 1.5 + 3.0 * detection_s;
}
