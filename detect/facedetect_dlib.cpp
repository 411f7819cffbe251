// facedetect_cnn for machines without libfacedetection: dlib's HOG frontal face
// detector finds the faces and its 68-point shape predictor places the five
// landmarks, written into the caller's buffer exactly as libfacedetection does.
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include "facedetect.h"

#ifndef PELVORA_SHAPE_MODEL
#error "PELVORA_SHAPE_MODEL must name the 68-point landmark model"
#endif

static const int MAX_FACES = 1024;
static const int RECORD_VALUES = 16;
// dlib's own threshold (score 0) drops faces it is unsure of; we want to hear
// of them too, below the confidence at which the chooser trusts a face.
static const double SCORE_ADJUST = -0.5;
static const int MODEL_POINTS = 68;

enum ModelState { MODEL_NOT_TRIED, MODEL_READY, MODEL_UNUSABLE };

// Allocated once and never freed: the watcher thread may still be detecting
// when the process ends, so no destructor may run under it.
static ModelState model_state = MODEL_NOT_TRIED;
static dlib::frontal_face_detector* detector = nullptr;
static dlib::shape_predictor* predictor = nullptr;
static dlib::array2d<unsigned char>* grey = nullptr;
static std::vector<dlib::rect_detection>* detections = nullptr;

static void load_models()
{
    std::string reason;
    predictor = new dlib::shape_predictor();
    std::ifstream in(PELVORA_SHAPE_MODEL, std::ios::binary);
    if (!in) {
        reason = strerror(errno);
    } else {
        try {
            dlib::deserialize(*predictor, in);
            if (predictor->num_parts() != MODEL_POINTS)
                reason = "it places " + std::to_string(predictor->num_parts()) +
                         " points, not 68";
        } catch (const std::exception&) {
            reason = "not a dlib shape predictor, or cut short";
        }
    }
    if (!reason.empty()) {
        fprintf(stderr, "face detector: could not load the landmark model %s: %s\n",
                PELVORA_SHAPE_MODEL, reason.c_str());
        model_state = MODEL_UNUSABLE;
        return;
    }
    detector = new dlib::frontal_face_detector(dlib::get_frontal_face_detector());
    grey = new dlib::array2d<unsigned char>();
    detections = new std::vector<dlib::rect_detection>();
    model_state = MODEL_READY;
}

// dlib's score is 0 at its own threshold: faces it accepts reach 60, the weaker
// candidates we asked for stay below, and strong ones approach 100.
static int confidence_from_score(double score)
{
    double c = score >= 0 ? 60.0 + 40.0 * (1.0 - exp(-score)) : 60.0 * exp(2.0 * score);
    return (int)c;
}

static int16_t to_int16(double v)
{
    long r = lround(v);
    return (int16_t)std::min(32767L, std::max(-32768L, r));
}

static dlib::dpoint mean_of_points(const dlib::full_object_detection& shape, int first, int last)
{
    dlib::dpoint sum(0, 0);
    for (int i = first; i <= last; i++) sum += shape.part(i);
    return sum / (last - first + 1);
}

static void put_point(int16_t* at, dlib::dpoint p)
{
    at[0] = to_int16(p.x());
    at[1] = to_int16(p.y());
}

int* facedetect_cnn(unsigned char* result_buffer, unsigned char* rgb_image_data, int width,
                    int height, int step)
{
    if (!result_buffer) return nullptr;
    int* count = (int*)result_buffer;
    *count = 0;
    if (model_state == MODEL_NOT_TRIED) load_models();
    if (model_state != MODEL_READY || !rgb_image_data || width <= 0 || height <= 0) return count;

    grey->set_size(height, width);
    for (int y = 0; y < height; y++) {
        const unsigned char* p = rgb_image_data + (size_t)y * step;
        unsigned char* g = &(*grey)[y][0];
        for (int x = 0; x < width; x++, p += 3) g[x] = (unsigned char)((p[0] + p[1] + p[2]) / 3);
    }

    detections->clear();
    (*detector)(*grey, *detections, SCORE_ADJUST);
    // dlib promises this order already; the chooser's tie rule depends on it.
    std::stable_sort(detections->begin(), detections->end(),
                     [](const dlib::rect_detection& a, const dlib::rect_detection& b) {
                         return a.detection_confidence > b.detection_confidence;
                     });

    int n = std::min((int)detections->size(), MAX_FACES);
    for (int i = 0; i < n; i++) {
        const dlib::rect_detection& d = (*detections)[i];
        dlib::full_object_detection shape = (*predictor)(*grey, d.rect);
        int16_t* record = (int16_t*)(result_buffer + sizeof(int)) + RECORD_VALUES * i;
        record[0] = (int16_t)confidence_from_score(d.detection_confidence);
        record[1] = to_int16(d.rect.left());
        record[2] = to_int16(d.rect.top());
        record[3] = to_int16(d.rect.width());
        record[4] = to_int16(d.rect.height());
        // Points 36-41 and 48 of the 68 lie on the picture's left.
        put_point(record + 5, mean_of_points(shape, 36, 41));
        put_point(record + 7, mean_of_points(shape, 42, 47));
        put_point(record + 9, shape.part(30));
        put_point(record + 11, shape.part(48));
        put_point(record + 13, shape.part(54));
    }
    *count = n;
    return count;
}
