// The camera formats the capture stream offers, by the names GStreamer gives
// them: the tests make their frames and the virtual camera takes --format by
// these names.
#pragma once

#include <stdint.h>

#include <spa/param/video/raw.h>

struct FormatName {
    const char* name;
    uint32_t id;  // SPA_VIDEO_FORMAT_*
};

// YUY2 first: the capture stream's default.
constexpr FormatName FORMAT_NAMES[] = {
    {"YUY2", SPA_VIDEO_FORMAT_YUY2}, {"I420", SPA_VIDEO_FORMAT_I420}, {"NV12", SPA_VIDEO_FORMAT_NV12},
    {"RGB", SPA_VIDEO_FORMAT_RGB},   {"BGR", SPA_VIDEO_FORMAT_BGR},   {"RGBx", SPA_VIDEO_FORMAT_RGBx},
    {"BGRx", SPA_VIDEO_FORMAT_BGRx}, {"RGBA", SPA_VIDEO_FORMAT_RGBA}, {"BGRA", SPA_VIDEO_FORMAT_BGRA},
};
