// The camera formats the capture stream offers, by the names GStreamer gives
// them, with what reading their pictures takes. Everything that knows a camera
// format reads this table: the offered EnumFormat (its order is the order of
// preference), the plane layout and the reader of convert.cpp, the benchmark,
// the fuzzer, the tests' frames and the virtual camera's --format.
#pragma once

#include <stdint.h>
#include <string.h>

#include <spa/param/video/raw.h>

// How a format's samples are read into red, green and blue; each has its
// procedure in convert.cpp.
enum PixelReader {
    READ_YUY2,    // Y0 U Y1 V: two pixels in a 4-byte group, sharing U and V
    READ_YUV420,  // Y in plane 0; U and V for 2 x 2 pixels in the other planes
    READ_RGB,     // red, green and blue packed, red at red_byte, blue at 2 - red_byte
};

struct FormatName {
    const char* name;
    uint32_t id;  // SPA_VIDEO_FORMAT_*
    PixelReader reader;
    int32_t plane_count;
    int32_t pixel_bytes;  // of plane 0, for one pixel
    // Pixels that share one group of plane 0's bytes: a row holds whole groups.
    int32_t group_pixels;
    // In a chroma plane, the bytes for one chroma position (a column pair of
    // the luma): 1 where U and V have a plane each, 2 where U and V alternate.
    int32_t chroma_bytes;
    int32_t red_byte;  // READ_RGB only
};

// YUY2 first: the capture stream's default.
inline constexpr FormatName FORMAT_NAMES[] = {
    // name   id                     reader       planes bytes group chroma red
    {"YUY2", SPA_VIDEO_FORMAT_YUY2, READ_YUY2,   1,     2,    2,    0,     0},
    {"I420", SPA_VIDEO_FORMAT_I420, READ_YUV420, 3,     1,    1,    1,     0},
    {"NV12", SPA_VIDEO_FORMAT_NV12, READ_YUV420, 2,     1,    1,    2,     0},
    {"RGB",  SPA_VIDEO_FORMAT_RGB,  READ_RGB,    1,     3,    1,    0,     0},
    {"BGR",  SPA_VIDEO_FORMAT_BGR,  READ_RGB,    1,     3,    1,    0,     2},
    {"RGBx", SPA_VIDEO_FORMAT_RGBx, READ_RGB,    1,     4,    1,    0,     0},
    {"BGRx", SPA_VIDEO_FORMAT_BGRx, READ_RGB,    1,     4,    1,    0,     2},
    {"RGBA", SPA_VIDEO_FORMAT_RGBA, READ_RGB,    1,     4,    1,    0,     0},
    {"BGRA", SPA_VIDEO_FORMAT_BGRA, READ_RGB,    1,     4,    1,    0,     2},
};
inline constexpr int32_t FORMAT_COUNT = (int32_t)(sizeof FORMAT_NAMES / sizeof FORMAT_NAMES[0]);

// The row of a format, or null for a format the stream does not offer.
inline const FormatName* find_format(uint32_t id)
{
    for (const FormatName& f : FORMAT_NAMES)
        if (f.id == id) return &f;
    return nullptr;
}

inline const FormatName* find_format_named(const char* name)
{
    for (const FormatName& f : FORMAT_NAMES)
        if (strcmp(f.name, name) == 0) return &f;
    return nullptr;
}
