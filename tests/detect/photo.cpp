/*
 * Decodes image files into packed blue-green-red pictures and derives resized, centred and
 * mirrored copies of them. Channel c of pixel (x, y) sits at (y * width + x) * 3 + c throughout.
 * The transforms leave their input alone and return a new picture, so they can be chained. Scaling
 * needs a picture of nonzero width, because it divides by it.
 */
#include "photo.h"

#include <cstring>

#include <stb/stb_image.h>

// The examples folder is found at configure time from the package's files:
// Debian names the package (and so the folder) after dlib's soname.
const char* const DLIB_FACES = PELVORA_DLIB_EXAMPLES "/faces";
const char* const FACE_PHOTO = PELVORA_FACE_PHOTO;  // made from bald_guys.jpg at build time
const char* const NO_FACE_PHOTO = PELVORA_DLIB_EXAMPLES "/mmod_cars_test_image.jpg";

Photo load_photo(const std::string& path)
{
    Photo photo;
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!rgb) return photo;
    photo.width = w;
    photo.height = h;
    photo.bgr.resize((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        photo.bgr[3 * i + 0] = rgb[3 * i + 2];
        photo.bgr[3 * i + 1] = rgb[3 * i + 1];
        photo.bgr[3 * i + 2] = rgb[3 * i + 0];
    }
    stbi_image_free(rgb);
    return photo;
}

Photo scale_photo(const Photo& photo, int width)
{
    Photo out;
    long w = photo.width, h = photo.height;
    long H = h * width / w;
    if (H == 0) H = 1;
    // The cap squashes a very tall picture rather than cropping it: the sampling below still spans
    // all h source rows.
    if (H > 960) H = 960;
    out.width = width;
    out.height = (int)H;
    out.bgr.resize((size_t)width * H * 3);
    for (long y = 0; y < H; y++) {
        // Samples a quarter and three quarters of the way through each output row; columns work
        // alike. Scaling 720 rows to 360, row 0 reads source rows 0 and 1. The last numerator is h
        // * (4 * H - 1), so the index stays below h.
        long sy[2] = {h * (4 * y + 1) / (4 * H), h * (4 * y + 3) / (4 * H)};
        for (long x = 0; x < width; x++) {
            long sx[2] = {w * (4 * x + 1) / (4 * width), w * (4 * x + 3) / (4 * width)};
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (long row : sy)
                    for (long col : sx) sum += photo.bgr[(size_t)(row * w + col) * 3 + c];
                out.bgr[(size_t)(y * width + x) * 3 + c] = (unsigned char)(sum >> 2);
            }
        }
    }
    return out;
}

Photo fit_photo(const Photo& photo, int width, int height)
{
    Photo out;
    out.width = width;
    out.height = height;
    out.bgr.assign((size_t)width * height * 3, 128);
    // Negative when the photo is smaller than the target: 480 wide into 640 gives -80, so columns
    // 0 to 79 and 560 to 639 stay grey.
    int dx = (photo.width - width) / 2, dy = (photo.height - height) / 2;
    for (int y = 0; y < height; y++) {
        int sy = y + dy;
        if (sy < 0 || sy >= photo.height) continue;
        for (int x = 0; x < width; x++) {
            int sx = x + dx;
            if (sx < 0 || sx >= photo.width) continue;
            for (int c = 0; c < 3; c++)
                out.bgr[((size_t)y * width + x) * 3 + c] =
                    photo.bgr[((size_t)sy * photo.width + sx) * 3 + c];
        }
    }
    return out;
}

Photo mirrored(const Photo& photo)
{
    Photo out = photo;
    for (int y = 0; y < photo.height; y++)
        for (int x = 0; x < photo.width; x++)
            memcpy(&out.bgr[((size_t)y * photo.width + x) * 3],
                   &photo.bgr[((size_t)y * photo.width + (photo.width - 1 - x)) * 3], 3);
    return out;
}

