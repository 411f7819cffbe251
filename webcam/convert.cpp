#include "convert.h"

#include <spa/buffer/buffer.h>
#include <spa/param/video/raw.h>

static int64_t round_up_4(int64_t n) { return (n + 3) / 4 * 4; }
static int64_t half_up(int64_t n) { return (n + 1) / 2; }

int32_t picture_height(int64_t width, int64_t height)
{
    int64_t rows = height * PICTURE_WIDTH / width;
    if (rows == 0) rows = 1;
    if (rows > PICTURE_MAX_HEIGHT) rows = PICTURE_MAX_HEIGHT;
    return (int32_t)rows;
}

static bool block_usable(const DataBlock& block)
{
    return block.data != nullptr && block.size != 0 && (block.flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

bool layout_picture(const CameraBuffer& buffer, PictureLayout* layout)
{
    const int64_t w = buffer.width;
    const int64_t h = buffer.height;
    if (w <= 1 || h <= 1) return false;

    int32_t plane_count = 1;
    int64_t pixel_bytes = 0;
    int64_t row_bytes[3] = {0, 0, 0};
    int64_t rows[3] = {h, half_up(h), half_up(h)};
    switch (buffer.format) {
    case SPA_VIDEO_FORMAT_YUY2:
        pixel_bytes = 2;
        row_bytes[0] = 4 * half_up(w);
        break;
    case SPA_VIDEO_FORMAT_I420:
        plane_count = 3;
        pixel_bytes = 1;
        row_bytes[0] = w;
        row_bytes[1] = half_up(w);
        row_bytes[2] = half_up(w);
        break;
    case SPA_VIDEO_FORMAT_NV12:
        plane_count = 2;
        pixel_bytes = 1;
        row_bytes[0] = w;
        row_bytes[1] = 2 * half_up(w);
        break;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR:
        pixel_bytes = 3;
        row_bytes[0] = 3 * w;
        break;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_RGBA:
    case SPA_VIDEO_FORMAT_BGRA:
        pixel_bytes = 4;
        row_bytes[0] = 4 * w;
        break;
    default:
        return false;
    }
    const int64_t default_stride0 = round_up_4(pixel_bytes * w);
    const int64_t chroma_default =
        buffer.format == SPA_VIDEO_FORMAT_I420 ? default_stride0 / 2 : default_stride0;

    if (buffer.block_count == 0 || buffer.blocks == nullptr) return false;

    // Start offsets are kept in 64 bits: a hostile chunk can place a plane
    // far beyond any block, and the size check below must see that.
    const DataBlock* plane_block[3] = {nullptr, nullptr, nullptr};
    uint64_t start[3] = {0, 0, 0};
    int64_t stride[3] = {0, 0, 0};
    if (buffer.block_count >= (uint32_t)plane_count) {
        for (int32_t i = 0; i < plane_count; i++) {
            const DataBlock& block = buffer.blocks[i];
            plane_block[i] = &block;
            start[i] = block.offset;
            stride[i] = block.stride > 0 ? block.stride : (i == 0 ? default_stride0 : chroma_default);
        }
    } else {
        // Planar pictures in one block lie back to back, the chroma rows
        // strided by the luma stride.
        const DataBlock& block = buffer.blocks[0];
        stride[0] = block.stride > 0 ? block.stride : default_stride0;
        const int64_t chroma_stride =
            buffer.format == SPA_VIDEO_FORMAT_I420 ? stride[0] / 2 : stride[0];
        for (int32_t i = 0; i < plane_count; i++) plane_block[i] = &block;
        start[0] = block.offset;
        start[1] = start[0] + (uint64_t)h * (uint64_t)stride[0];
        stride[1] = chroma_stride;
        if (plane_count == 3) {
            start[2] = start[1] + (uint64_t)rows[1] * (uint64_t)chroma_stride;
            stride[2] = chroma_stride;
        }
    }

    for (int32_t i = 0; i < plane_count; i++) {
        const DataBlock& block = *plane_block[i];
        if (!block_usable(block)) return false;
        if (stride[i] < row_bytes[i]) return false;
        const unsigned __int128 end = (unsigned __int128)start[i] + (uint64_t)row_bytes[i] +
                                      (unsigned __int128)(rows[i] - 1) * (uint64_t)stride[i];
        if (end > block.max_size) return false;
    }

    layout->format = buffer.format;
    layout->width = w;
    layout->height = h;
    layout->plane_count = plane_count;
    for (int32_t i = 0; i < 3; i++) {
        layout->planes[i].start = i < plane_count ? plane_block[i]->data + start[i] : nullptr;
        layout->planes[i].stride = stride[i];
    }
    layout->out_height = picture_height(w, h);
    return true;
}

static int32_t clamp_byte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// BT.601 limited range in integers; >> keeps the sign, rounding toward minus infinity.
static void yuv_to_rgb(int32_t y, int32_t u, int32_t v, int32_t* r, int32_t* g, int32_t* b)
{
    const int32_t c = 298 * y - 4640;
    const int32_t d = u - 128;
    const int32_t e = v - 128;
    *r = clamp_byte((c + 409 * e) >> 8);
    *g = clamp_byte((c - 100 * d - 208 * e) >> 8);
    *b = clamp_byte((c + 516 * d) >> 8);
}

// The format is a template argument so that each format's loop is compiled
// without a switch per sample.
template <uint32_t FORMAT>
static inline void sample_pixel(const PlaneView* p, int64_t sx, int64_t sy, int32_t* r, int32_t* g,
                                int32_t* b)
{
    switch (FORMAT) {
    case SPA_VIDEO_FORMAT_YUY2: {
        const uint8_t* group = p[0].start + sy * p[0].stride + 4 * (sx / 2);
        yuv_to_rgb(group[(sx & 1) ? 2 : 0], group[1], group[3], r, g, b);
        break;
    }
    case SPA_VIDEO_FORMAT_I420:
        yuv_to_rgb(p[0].start[sy * p[0].stride + sx], p[1].start[sy / 2 * p[1].stride + sx / 2],
                   p[2].start[sy / 2 * p[2].stride + sx / 2], r, g, b);
        break;
    case SPA_VIDEO_FORMAT_NV12: {
        const uint8_t* uv = p[1].start + sy / 2 * p[1].stride + 2 * (sx / 2);
        yuv_to_rgb(p[0].start[sy * p[0].stride + sx], uv[0], uv[1], r, g, b);
        break;
    }
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR: {
        const uint8_t* px = p[0].start + sy * p[0].stride + 3 * sx;
        const bool rgb = FORMAT == SPA_VIDEO_FORMAT_RGB;
        *r = px[rgb ? 0 : 2];
        *g = px[1];
        *b = px[rgb ? 2 : 0];
        break;
    }
    default: {
        const uint8_t* px = p[0].start + sy * p[0].stride + 4 * sx;
        const bool rgb = FORMAT == SPA_VIDEO_FORMAT_RGBx || FORMAT == SPA_VIDEO_FORMAT_RGBA;
        *r = px[rgb ? 0 : 2];
        *g = px[1];
        *b = px[rgb ? 2 : 0];
        break;
    }
    }
}

template <uint32_t FORMAT>
static void convert_rows(const PictureLayout& layout, uint8_t* bgr)
{
    const int64_t w = layout.width;
    const int64_t h = layout.height;
    const int64_t out_h = layout.out_height;
    const PlaneView* planes = layout.planes;
    int64_t column1[PICTURE_WIDTH];
    int64_t column2[PICTURE_WIDTH];
    for (int64_t x = 0; x < PICTURE_WIDTH; x++) {
        column1[x] = w * (4 * x + 1) / (4 * PICTURE_WIDTH);
        column2[x] = w * (4 * x + 3) / (4 * PICTURE_WIDTH);
    }
    for (int64_t y = 0; y < out_h; y++) {
        const int64_t sy1 = h * (4 * y + 1) / (4 * out_h);
        const int64_t sy2 = h * (4 * y + 3) / (4 * out_h);
        uint8_t* out = bgr + y * PICTURE_ROW_BYTES;
        for (int64_t x = 0; x < PICTURE_WIDTH; x++) {
            int32_t r[4], g[4], b[4];
            sample_pixel<FORMAT>(planes, column1[x], sy1, &r[0], &g[0], &b[0]);
            sample_pixel<FORMAT>(planes, column2[x], sy1, &r[1], &g[1], &b[1]);
            sample_pixel<FORMAT>(planes, column1[x], sy2, &r[2], &g[2], &b[2]);
            sample_pixel<FORMAT>(planes, column2[x], sy2, &r[3], &g[3], &b[3]);
            out[3 * x + 0] = (uint8_t)((b[0] + b[1] + b[2] + b[3]) >> 2);
            out[3 * x + 1] = (uint8_t)((g[0] + g[1] + g[2] + g[3]) >> 2);
            out[3 * x + 2] = (uint8_t)((r[0] + r[1] + r[2] + r[3]) >> 2);
        }
    }
}

void convert_picture(const PictureLayout& layout, uint8_t* bgr)
{
    switch (layout.format) {
    case SPA_VIDEO_FORMAT_YUY2: convert_rows<SPA_VIDEO_FORMAT_YUY2>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_I420: convert_rows<SPA_VIDEO_FORMAT_I420>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_NV12: convert_rows<SPA_VIDEO_FORMAT_NV12>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_RGB: convert_rows<SPA_VIDEO_FORMAT_RGB>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_BGR: convert_rows<SPA_VIDEO_FORMAT_BGR>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_RGBx: convert_rows<SPA_VIDEO_FORMAT_RGBx>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_BGRx: convert_rows<SPA_VIDEO_FORMAT_BGRx>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_RGBA: convert_rows<SPA_VIDEO_FORMAT_RGBA>(layout, bgr); break;
    case SPA_VIDEO_FORMAT_BGRA: convert_rows<SPA_VIDEO_FORMAT_BGRA>(layout, bgr); break;
    default: break;  // layout_picture accepts no other format
    }
}
