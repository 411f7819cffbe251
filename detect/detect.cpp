// Face detection: runs the CNN detector, keeps the largest confident face and
// fits its five landmarks to a frontal face model for the turn and up angles.
#include "detect.h"

#include <math.h>
#include <string.h>

#include "detect_internal.h"
#include "facedetect.h"

// Room for the detector's 1024 records of 32 bytes after the count, with a margin.
static unsigned char results[0x9000];

static const int32_t MIN_CONFIDENCE = 60;
static const int32_t MIN_WIDTH = 30;
static const size_t RECORD_BYTES = 16 * sizeof(int16_t);

// The face model, one point per landmark: x to the picture's right, y up, z
// out of the face. Already centred, so the fit needs no model mean.
static const double FACE_MODEL[5][3] = {
    {-32.0, 33.4, -7.6},   // eye on the picture's left
    {32.0, 33.4, -7.6},    // eye on the picture's right
    {0.0, 0.4, 22.4},      // nose tip
    {-25.0, -33.6, -3.6},  // mouth corner on the picture's left
    {25.0, -33.6, -3.6},   // mouth corner on the picture's right
};

// The model's second moments: Sxx, then the y-z block and its determinant.
// S has no x-y or x-z terms, so its inverse splits into these two pieces.
static const double MODEL_SXX = 3298.0;
static const double MODEL_SYY = 4489.2;
static const double MODEL_SZZ = 643.2;
static const double MODEL_SYZ = -256.8;
static const double MODEL_YZ_DET = 2821507.2;

// A face that matches the frontal model exactly reads 9 degrees up, not 0;
// the look controller's tilt is reckoned from that reading.
static const float UP_OFFSET = 9.0f;

static const double PI = 3.14159265358979323846;

bool face_angles(const int16_t* landmarks, float* turn, float* up)
{
    double x[5], y[5];
    for (int i = 0; i < 5; i++) {
        x[i] = landmarks[2 * i];
        y[i] = landmarks[2 * i + 1];
    }
    double mx = x[0] / 5 + x[1] / 5 + x[2] / 5 + x[3] / 5 + x[4] / 5;
    double my = y[0] / 5 + y[1] / 5 + y[2] / 5 + y[3] / 5 + y[4] / 5;

    double b1[3] = {0, 0, 0}, b2[3] = {0, 0, 0};
    for (int i = 0; i < 5; i++) {
        double u = x[i] - mx;
        double v = -(y[i] - my);
        for (int k = 0; k < 3; k++) {
            b1[k] += u * FACE_MODEL[i][k];
            b2[k] += v * FACE_MODEL[i][k];
        }
    }

    double r1[3], r2[3];
    r1[0] = b1[0] / MODEL_SXX;
    r1[1] = (MODEL_SZZ * b1[1] - MODEL_SYZ * b1[2]) / MODEL_YZ_DET;
    r1[2] = (-MODEL_SYZ * b1[1] + MODEL_SYY * b1[2]) / MODEL_YZ_DET;
    r2[0] = b2[0] / MODEL_SXX;
    r2[1] = (MODEL_SZZ * b2[1] - MODEL_SYZ * b2[2]) / MODEL_YZ_DET;
    r2[2] = (-MODEL_SYZ * b2[1] + MODEL_SYY * b2[2]) / MODEL_YZ_DET;

    double s = sqrt((r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2] + r2[0] * r2[0] +
                     r2[1] * r2[1] + r2[2] * r2[2]) * 0.5);
    if (!(s > 1e-6)) return false;  // also refuses NaN

    double c = (r1[0] * r2[1] - r1[1] * r2[0]) / s;
    *turn = (float)(atan2(r1[2], c) * 180.0 / PI);
    *up = (float)(atan2(r2[2], hypot(r1[2], c)) * 180.0 / PI) + UP_OFFSET;
    return true;
}

int32_t face_choose(const unsigned char* buffer, size_t size, float* turn, float* up)
{
    if (size < sizeof(int32_t)) return 0;
    int32_t count;
    memcpy(&count, buffer, sizeof count);
    if (count <= 0) return 0;
    // A count beyond what the buffer holds would make us read past its end.
    size_t room = (size - sizeof(int32_t)) / RECORD_BYTES;
    if ((size_t)count > room) count = (int32_t)room;

    int16_t kept[16];
    int32_t kept_area = 0;
    bool have_kept = false;
    for (int32_t i = 0; i < count; i++) {
        int16_t record[16];
        memcpy(record, buffer + sizeof(int32_t) + RECORD_BYTES * i, RECORD_BYTES);
        if (record[0] < MIN_CONFIDENCE || record[3] < MIN_WIDTH) continue;
        int32_t area = (int32_t)record[3] * (int32_t)record[4];
        if (!have_kept || area > kept_area) {
            memcpy(kept, record, RECORD_BYTES);
            kept_area = area;
            have_kept = true;
        }
    }
    if (!have_kept) return 0;
    return face_angles(kept + 5, turn, up) ? 1 : 0;
}

int32_t face_detect(unsigned char* bgr, int32_t width, int32_t height, float* turn, float* up)
{
    int* count = facedetect_cnn(results, bgr, width, height, width * 3);
    if (!count) return 0;
    return face_choose(results, sizeof results, turn, up);
}
