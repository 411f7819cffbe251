// Real photos for the detection tests and benchmarks, decoded to the
// blue-green-red pictures the capture module hands to face_detect.
#pragma once

#include <string>
#include <vector>

struct Photo {
    int width = 0, height = 0;
    std::vector<unsigned char> bgr;  // width * 3 bytes a row, rows back to back
};

// Empty (width 0) when the file cannot be read.
Photo load_photo(const std::string& path);

// Scaled to `width` pixels wide the way the capture module scales a camera
// picture: each output pixel the mean of four source samples, the height
// proportional (truncated, 1 to 960).
Photo scale_photo(const Photo& photo, int width);

// Left and right swapped.
Photo mirrored(const Photo& photo);

// Cut out (or padded with grey) to exactly width x height, centred.
Photo fit_photo(const Photo& photo, int width, int height);

// dlib's example photos, wherever its runtime package keeps them.
extern const char* const DLIB_FACES;     // folder of its example faces
extern const char* const FACE_PHOTO;     // one face looking straight at the camera (a PNG)
extern const char* const NO_FACE_PHOTO;  // a street with cars, no face to find
