/*
 * Converts a camera picture one output pixel at a time, favouring plain arithmetic over speed. For
 * each output pixel, four source positions are worked out from the layout's sizes, each is read
 * and turned into 8-bit red, green and blue, and only then are the four averaged. Limiting to
 * 0..255 thus happens per sample, before the mean.
 */
#include "convert_reference.h"

#include <spa/param/video/raw.h>

#include "gst_layout.h"

static int32_t clamp_byte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

static void yuv_to_rgb(int32_t y, int32_t u, int32_t v, int32_t rgb[3])
{
    // 4640 is 298 * 16 - 128: it takes off the black level of 16 and adds the half that makes the
    // later >> 8 round to nearest. Grey 126 gives 32908 >> 8 = 128.
    const int32_t c = 298 * y - 4640;
    const int32_t d = u - 128;
    const int32_t e = v - 128;
    rgb[0] = clamp_byte((c + 409 * e) >> 8);
    rgb[1] = clamp_byte((c - 100 * d - 208 * e) >> 8);
    rgb[2] = clamp_byte((c + 516 * d) >> 8);
}

// Red, green and blue of the source pixel at column sx of row sy; a pixel
// of plane 0 is pixel_bytes long.
static void read_pixel(const PictureLayout& layout, int64_t pixel_bytes, int64_t sx, int64_t sy, int32_t rgb[3])
{
    const PlaneView* p = layout.planes;
    const uint8_t* row0 = p[0].start + sy * p[0].stride;
    bool red_first = false;
    switch (layout.format) {
    case SPA_VIDEO_FORMAT_YUY2: {
        // Two pixels share four bytes, Y U Y V: column 5 reads the group at byte 8 and its second
        // Y.
        const uint8_t* group = row0 + 4 * (sx / 2);
        yuv_to_rgb(sx % 2 == 0 ? group[0] : group[2], group[1], group[3], rgb);
        return;
    }
    case SPA_VIDEO_FORMAT_I420:
        yuv_to_rgb(row0[sx], p[1].start[sy / 2 * p[1].stride + sx / 2], p[2].start[sy / 2 * p[2].stride + sx / 2],
                   rgb);
        return;
    case SPA_VIDEO_FORMAT_NV12: {
        // Halving before doubling lands on a U byte: columns 4 and 5 both read bytes 4 and 5.
        const uint8_t* uv = p[1].start + sy / 2 * p[1].stride + 2 * (sx / 2);
        yuv_to_rgb(row0[sx], uv[0], uv[1], rgb);
        return;
    }
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA: red_first = true; break;
    case SPA_VIDEO_FORMAT_BGR:
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA: break;
    default: unknown_format("reference_convert", layout.format);
    }
    const uint8_t* px = row0 + pixel_bytes * sx;
    rgb[0] = red_first ? px[0] : px[2];
    rgb[1] = px[1];
    rgb[2] = red_first ? px[2] : px[0];
}

void reference_convert(const PictureLayout& layout, uint8_t* bgr)
{
    const int64_t w = layout.width;
    const int64_t h = layout.height;
    const int64_t out_h = layout.out_height;
    const int64_t pixel_bytes = gst_layout(layout.format, w, h).pixel_bytes;
    for (int64_t y = 0; y < out_h; y++) {
        const int64_t sy1 = h * (4 * y + 1) / (4 * out_h);
        const int64_t sy2 = h * (4 * y + 3) / (4 * out_h);
        for (int64_t x = 0; x < PICTURE_WIDTH; x++) {
            // 1920 is four times the 480 output columns, so samples sit at a quarter and three
            // quarters of each. The last, w * 1919 / 1920, stays below w.
            const int64_t sx1 = w * (4 * x + 1) / 1920;
            const int64_t sx2 = w * (4 * x + 3) / 1920;
            int32_t s[4][3];
            read_pixel(layout, pixel_bytes, sx1, sy1, s[0]);
            read_pixel(layout, pixel_bytes, sx2, sy1, s[1]);
            read_pixel(layout, pixel_bytes, sx1, sy2, s[2]);
            read_pixel(layout, pixel_bytes, sx2, sy2, s[3]);
            uint8_t* out = bgr + y * PICTURE_ROW_BYTES + 3 * x;
            for (int channel = 0; channel < 3; channel++)  // out is blue, green, red
                out[2 - channel] = (uint8_t)((s[0][channel] + s[1][channel] + s[2][channel] + s[3][channel]) >> 2);
        }
    }
}
