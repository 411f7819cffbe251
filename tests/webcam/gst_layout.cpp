/*
 * Computes where each plane of a raw frame lies when GStreamer packs it by its default rules. The
 * switch sets the bytes per pixel and the number of planes, and the code after it derives rows,
 * strides, offsets and the total size from them. A format without a case ends the process through
 * unknown_format.
 */
#include "gst_layout.h"

#include <stdio.h>
#include <stdlib.h>

#include <spa/param/video/raw.h>

#include "format_names.h"

static int64_t half_up(int64_t n) { return (n + 1) / 2; }
static int64_t up4(int64_t n) { return (n + 3) / 4 * 4; }

// Caps a size at INT64_MAX, so huge dimensions give a very large size, not a wrapped one.
static int64_t held(unsigned __int128 n) { return n > (unsigned __int128)INT64_MAX ? INT64_MAX : (int64_t)n; }

void unknown_format(const char* what, uint32_t format)
{
    const FormatName* row = find_format(format);
    fprintf(stderr, "%s: nothing written out for format %u (%s): a format added to FORMAT_NAMES needs it\n", what,
            format, row ? row->name : "not in FORMAT_NAMES");
    abort();
}

GstLayout gst_layout(uint32_t format, int64_t w, int64_t h)
{
    GstLayout l = {};
    l.plane_count = 1;
    int64_t group_pixels = 1;  // that share one group of bytes in plane 0
    switch (format) {
    case SPA_VIDEO_FORMAT_YUY2: l.pixel_bytes = 2; group_pixels = 2; break;
    case SPA_VIDEO_FORMAT_I420: l.plane_count = 3; l.pixel_bytes = 1; l.chroma_bytes = 1; break;
    case SPA_VIDEO_FORMAT_NV12: l.plane_count = 2; l.pixel_bytes = 1; l.chroma_bytes = 2; break;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR: l.pixel_bytes = 3; break;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_RGBA:
    case SPA_VIDEO_FORMAT_BGRA: l.pixel_bytes = 4; break;
    default: unknown_format("gst_layout", format);
    }
    // Rows padded to four bytes; 4:2:0 chroma after an even number of luma rows.
    l.rows[0] = h;
    l.row_bytes[0] = l.pixel_bytes * group_pixels * ((w + group_pixels - 1) / group_pixels);
    l.stride[0] = up4(l.pixel_bytes * w);
    // I420 at 5x5 has a luma stride of 8 and counts 6 rows, so the chroma planes start at 48 and
    // 60, each with 3 rows of 4 bytes, and the size is 72.
    int64_t end = held((unsigned __int128)l.stride[0] * (uint64_t)(l.plane_count > 1 ? h + (h & 1) : h));
    for (int32_t i = 1; i < l.plane_count; i++) {
        l.rows[i] = half_up(h);
        l.row_bytes[i] = l.chroma_bytes * half_up(w);
        l.stride[i] = up4(l.row_bytes[i]);
        l.offset[i] = end;
        end = held((unsigned __int128)end + (unsigned __int128)l.stride[i] * (uint64_t)l.rows[i]);
    }
    l.size = end;
    return l;
}
