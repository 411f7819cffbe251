// One detector in one flavour on the photos every detector is compared on:
// time per capture-sized picture, how many face photos give a face, and how
// far the turn of a photo and of its mirror image are from cancelling out.
// Built once per detector and flavour (each links its own facedetect_cnn);
// bench/detect/compare.sh runs them all and sets them side by side.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "detect.h"
#include "facedetect.h"
#include "photo.h"

// The face photos: one face looking at the camera (FACE_PHOTO, cut out of
// bald_guys.jpg) and dlib's example faces with people in them (its dogs.jpg has none).
static const char* const DLIB_FACE_PHOTOS[] = {
    "2007_007763.jpg", "2008_001009.jpg", "2008_001322.jpg", "2008_002079.jpg",
    "2008_002470.jpg", "2008_002506.jpg", "2008_004176.jpg", "2008_007676.jpg",
    "2009_004587.jpg", "Tom_Cruise_avp_2014_4.jpg", "bald_guys.jpg",
};

static const int TIMED_CALLS = 31;

static std::string turn_or_none(int seen, float turn)
{
    if (!seen) return "none";
    char text[32];
    snprintf(text, sizeof text, "%.1f", turn);
    return text;
}

static double thread_cpu_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

struct CallTime {
    double wall_ms, cpu_ms;
};

// Median milliseconds of one face_detect call on the picture, wall clock and
// the thread's own CPU time (on a shared machine the wall clock also counts
// the time the thread waited for a core), after one untimed call (the first
// one loads the models).
static CallTime median_ms(Photo& photo)
{
    float turn = 0, up = 0;
    face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up);
    std::vector<double> wall, cpu;
    for (int i = 0; i < TIMED_CALLS; i++) {
        double cpu_start = thread_cpu_ms();
        auto start = std::chrono::steady_clock::now();
        face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(thread_cpu_ms() - cpu_start);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s DETECTOR FLAVOUR (the names it reports under)\n", argv[0]);
        return 2;
    }
    const char* detector = argv[1];
    const char* flavour = argv[2];

    std::vector<Photo> faces = {scale_photo(load_photo(FACE_PHOTO), 480)};
    if (!faces[0].width) {
        fprintf(stderr, "detect_compare: cannot read %s\n", FACE_PHOTO);
        return 1;
    }
    std::vector<std::string> face_paths;
    for (const char* name : DLIB_FACE_PHOTOS) face_paths.push_back(std::string(DLIB_FACES) + "/" + name);
    for (const std::string& path : face_paths) {
        Photo photo = load_photo(path);
        if (!photo.width) {
            fprintf(stderr, "detect_compare: cannot read %s\n", path.c_str());
            return 1;
        }
        faces.push_back(scale_photo(photo, 480));
    }
    // The names of the photos in faces' order, FACE_PHOTO first.
    face_paths.insert(face_paths.begin(), FACE_PHOTO);
    Photo street = load_photo(NO_FACE_PHOTO);
    if (!street.width) {
        fprintf(stderr, "detect_compare: cannot read %s\n", NO_FACE_PHOTO);
        return 1;
    }
    street = scale_photo(street, 480);

    Photo face_270 = fit_photo(faces[0], 480, 270), face_360 = fit_photo(faces[0], 480, 360);
    const CallTime ms_270 = median_ms(face_270), ms_360 = median_ms(face_360);

    int found = 0, pairs = 0;
    std::vector<double> mirror;
    for (size_t i = 0; i < faces.size(); i++) {
        float turn = 0, up = 0, turn_m = 0, up_m = 0;
        int seen = face_detect(faces[i].bgr.data(), faces[i].width, faces[i].height, &turn, &up);
        Photo flipped = mirrored(faces[i]);
        int seen_m = face_detect(flipped.bgr.data(), flipped.width, flipped.height, &turn_m, &up_m);
        found += seen;
        const char* name = strrchr(face_paths[i].c_str(), '/') + 1;
        if (seen && seen_m) {
            pairs++;
            mirror.push_back(fabs((double)turn + (double)turn_m));
            printf("photo\t%s\t%s\t%s\t%.1f\t%.1f\t%.1f\n", detector, flavour, name, turn, turn_m,
                   mirror.back());
        } else {
            printf("photo\t%s\t%s\t%s\t%s\t%s\t-\n", detector, flavour, name,
                   turn_or_none(seen, turn).c_str(), turn_or_none(seen_m, turn_m).c_str());
        }
    }
    float turn = 0, up = 0;
    int street_faces = face_detect(street.bgr.data(), street.width, street.height, &turn, &up);

    std::sort(mirror.begin(), mirror.end());
    double median = mirror.empty() ? NAN : mirror[mirror.size() / 2];
    double worst = mirror.empty() ? NAN : mirror.back();
    printf("compare\t%s\t%s\t%.2f\t%.2f\t%d\t%zu\t%d\t%.1f\t%.1f\t%d\t%.2f\t%.2f\n", detector, flavour,
           ms_270.wall_ms, ms_360.wall_ms, found, faces.size(), pairs, median, worst, street_faces, ms_270.cpu_ms,
           ms_360.cpu_ms);
    return 0;
}
