// GStreamer's own layout of one raw frame (gst_video_info_set_format),
// written out here format by format and not taken from FORMAT_NAMES: the one
// statement of the layouts on the tests' side, so that a wrong row there
// shows. The fixtures, the sample-by-sample reference, the exact conversion
// test and the fuzzer all read it.
#pragma once

#include <stdint.h>

struct GstLayout {
    int32_t plane_count;
    int64_t pixel_bytes;  // of plane 0, for one pixel
    // Of a chroma plane for one chroma column: 1 where U and V have a plane
    // each, 2 where they alternate.
    int64_t chroma_bytes;
    int64_t stride[3];
    int64_t offset[3];  // of each plane in the frame
    int64_t rows[3];
    int64_t row_bytes[3];
    int64_t size;  // of the frame; offsets and sizes beyond 64 bits are held at INT64_MAX
};

// The layout of a width x height frame of a format written out here; any
// other format ends the run with a message that names it.
GstLayout gst_layout(uint32_t format, int64_t width, int64_t height);

// Ends the run: `what` has nothing written out for that format.
[[noreturn]] void unknown_format(const char* what, uint32_t format);
