#include "convert.h"

#include <string.h>

#include <spa/buffer/buffer.h>

#include "format_names.h"

static int64_t round_up_4(int64_t n) { return (n + 3) / 4 * 4; }
static int64_t half_up(int64_t n) { return (n + 1) / 2; }

int32_t picture_height(int64_t width, int64_t height)
{
    int64_t rows = height * PICTURE_WIDTH / width;
    if (rows == 0) rows = 1;
    if (rows > PICTURE_MAX_HEIGHT) rows = PICTURE_MAX_HEIGHT;
    return (int32_t)rows;
}

// Offsets of a claimed size near 2^32 x 2^32 would overflow: they are held
// at INT64_MAX instead, far beyond any block, so such a buffer is dropped.
static int64_t held_product(int64_t a, int64_t b)
{
    const unsigned __int128 p = (unsigned __int128)a * (unsigned __int128)b;
    return p > (unsigned __int128)INT64_MAX ? INT64_MAX : (int64_t)p;
}

static int64_t held_sum(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// gst_video_info_set_format: every row padded to 4 bytes, and the chroma
// planes of 4:2:0 formats after an even number of luma rows. A row holds
// whole groups of pixels; a chroma row, one chroma position for two pixels.
static void gstreamer_layout(const FormatName& f, int64_t width, int64_t height, DefaultLayout* layout)
{
    *layout = {};
    layout->plane_count = f.plane_count;
    const int64_t groups = (width + f.group_pixels - 1) / f.group_pixels;
    layout->rows[0] = height;
    layout->row_bytes[0] = f.pixel_bytes * f.group_pixels * groups;
    layout->stride[0] = round_up_4(f.pixel_bytes * width);
    for (int32_t i = 1; i < f.plane_count; i++) {
        layout->rows[i] = half_up(height);
        layout->row_bytes[i] = f.chroma_bytes * half_up(width);
        layout->stride[i] = round_up_4(layout->row_bytes[i]);
    }
    int64_t end = held_product(layout->stride[0], f.plane_count > 1 ? height + (height & 1) : height);
    for (int32_t i = 1; i < f.plane_count; i++) {
        layout->offset[i] = end;
        end = held_sum(end, held_product(layout->stride[i], half_up(height)));
    }
    layout->size = end;
}

void default_layout(uint32_t format, int64_t width, int64_t height, DefaultLayout* layout)
{
    const FormatName* f = find_format(format);
    if (f) gstreamer_layout(*f, width, height, layout);
    else *layout = {};
}

static bool block_usable(const DataBlock& block)
{
    return block.data != nullptr && block.size != 0 && (block.flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

// A planar picture in one block from GStreamer's pipewiresink comes in
// GStreamer's own layout, whose odd sizes pad rows and luma rows where V4L2's
// does not. PipeWire 0.3's sink states no stride; 1.4's states GStreamer's
// luma stride and sends GStreamer's frame size. A V4L2 frame of that same
// stride is smaller wherever the two layouts differ (GStreamer's chroma rows
// and luma rows are never fewer or shorter), so the size tells them apart.
static bool in_gstreamer_layout(const DataBlock& block, const DefaultLayout& packed)
{
    if (block.stride <= 0) return true;
    return block.stride == packed.stride[0] && (int64_t)block.size == packed.size;
}

bool layout_picture(const CameraBuffer& buffer, PictureLayout* layout)
{
    const int64_t w = buffer.width;
    const int64_t h = buffer.height;
    if (w <= 1 || h <= 1) return false;

    const FormatName* f = find_format(buffer.format);
    if (f == nullptr) return false;
    if (buffer.block_count == 0 || buffer.blocks == nullptr) return false;
    DefaultLayout packed;
    gstreamer_layout(*f, w, h, &packed);
    const int32_t plane_count = packed.plane_count;
    const int64_t* row_bytes = packed.row_bytes;
    const int64_t* rows = packed.rows;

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
            stride[i] = block.stride > 0 ? block.stride : packed.stride[i];
        }
    } else if (!in_gstreamer_layout(buffer.blocks[0], packed)) {
        // Otherwise a stated stride means V4L2's layout: the planes back to
        // back, a chroma row strided by the luma stride for every two chroma
        // bytes (half of it where U and V have a plane each).
        const DataBlock& block = buffer.blocks[0];
        stride[0] = block.stride;
        const int64_t chroma_stride = stride[0] * f->chroma_bytes / 2;
        plane_block[0] = &block;
        start[0] = block.offset;
        for (int32_t i = 1; i < plane_count; i++) {
            plane_block[i] = &block;
            start[i] = start[i - 1] + (uint64_t)rows[i - 1] * (uint64_t)stride[i - 1];
            stride[i] = chroma_stride;
        }
    } else {
        const DataBlock& block = buffer.blocks[0];
        for (int32_t i = 0; i < plane_count; i++) {
            plane_block[i] = &block;
            start[i] = (uint64_t)block.offset + (uint64_t)packed.offset[i];
            stride[i] = packed.stride[i];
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

// Source columns of the output columns: every output pixel averages the
// samples at columns sx1 and sx2 of rows sy1 and sy2.
struct Columns {
    int32_t sx1[PICTURE_WIDTH];
    int32_t sx2[PICTURE_WIDTH];
};

static void find_columns(int64_t w, Columns* columns)
{
    for (int64_t x = 0; x < PICTURE_WIDTH; x++) {
        columns->sx1[x] = (int32_t)(w * (4 * x + 1) / (4 * PICTURE_WIDTH));
        columns->sx2[x] = (int32_t)(w * (4 * x + 3) / (4 * PICTURE_WIDTH));
    }
}

static void find_rows(int64_t h, int64_t out_h, int64_t y, int64_t* sy1, int64_t* sy2)
{
    *sy1 = h * (4 * y + 1) / (4 * out_h);
    *sy2 = h * (4 * y + 3) / (4 * out_h);
}

// The Y, U and V of the four samples of one output row, sample k of column x
// at [k][x]: 0 is (sx1, sy1), 1 (sx2, sy1), 2 (sx1, sy2), 3 (sx2, sy2).
// Gathered first so that the arithmetic runs over plain arrays in vector
// registers.
struct YuvSamples {
    alignas(32) uint8_t y[4][PICTURE_WIDTH];
    alignas(32) uint8_t u[4][PICTURE_WIDTH];
    alignas(32) uint8_t v[4][PICTURE_WIDTH];
};

static inline int32_t clamp_byte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// BT.601 limited range in integers, each sample limited before the four are
// averaged. The factors are split into a multiple of 256 and a remainder,
// (256k + t) >> 8 being k + (t >> 8) exactly with >> rounding toward minus
// infinity: so red is (298Y - 4640 + 409e) >> 8 as Y + e + ((42Y - 4640 +
// 153e) >> 8), and every intermediate fits 16 bits, eight or sixteen lanes
// to a vector register.
static inline void add_sample(int32_t y, int32_t u, int32_t v, int32_t* sum_r, int32_t* sum_g, int32_t* sum_b)
{
    const int32_t d = u - 128;
    const int32_t e = v - 128;
    const int32_t t = (int16_t)(42 * y - 4640);
    *sum_r += clamp_byte(y + e + ((int16_t)(t + 153 * e) >> 8));
    *sum_g += clamp_byte(y - e + ((int16_t)(t - 100 * d + 48 * e) >> 8));
    *sum_b += clamp_byte(y + 2 * d + ((int16_t)(t + 4 * d) >> 8));
}

// The row's means, a channel at a time: without byte shuffles (plain x86-64)
// the arithmetic stays in vector registers only when it stores whole vectors.
struct RowMeans {
    alignas(32) uint8_t b[PICTURE_WIDTH];
    alignas(32) uint8_t g[PICTURE_WIDTH];
    alignas(32) uint8_t r[PICTURE_WIDTH];
};

static void interleave(const RowMeans& m, uint8_t* out)
{
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        out[3 * x + 0] = m.b[x];
        out[3 * x + 1] = m.g[x];
        out[3 * x + 2] = m.r[x];
    }
}

static void yuv_row(const YuvSamples& s, RowMeans* m)
{
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        int32_t sum_r = 0, sum_g = 0, sum_b = 0;
        for (int32_t k = 0; k < 4; k++) add_sample(s.y[k][x], s.u[k][x], s.v[k][x], &sum_r, &sum_g, &sum_b);
        m->b[x] = (uint8_t)(sum_b >> 2);
        m->g[x] = (uint8_t)(sum_g >> 2);
        m->r[x] = (uint8_t)(sum_r >> 2);
    }
}

// YUY2 samples as their 4-byte groups copied whole, read back as the two
// little-endian halves Y0 | U << 8 and Y1 | V << 8, with a mask per column
// that is all ones where the sample's Y is Y1: one load a sample instead of
// three, and 16-bit lanes throughout.
struct Yuy2Samples {
    alignas(32) uint16_t halves[4][2 * PICTURE_WIDTH];
    alignas(32) uint16_t odd[2][PICTURE_WIDTH];  // of sx1 and of sx2
};

static void yuy2_row(const Yuy2Samples& s, RowMeans* m)
{
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        int32_t sum_r = 0, sum_g = 0, sum_b = 0;
        for (int32_t k = 0; k < 4; k++) {
            const uint16_t y0_u = s.halves[k][2 * x];
            const uint16_t y1_v = s.halves[k][2 * x + 1];
            const uint16_t odd = s.odd[k & 1][x];
            const int32_t y = (int32_t)(((y1_v & odd) | (y0_u & ~odd)) & 0xFF);
            add_sample(y, y0_u >> 8, y1_v >> 8, &sum_r, &sum_g, &sum_b);
        }
        m->b[x] = (uint8_t)(sum_b >> 2);
        m->g[x] = (uint8_t)(sum_g >> 2);
        m->r[x] = (uint8_t)(sum_r >> 2);
    }
}

// Byte offsets inside a source row, per output column, of the Y and of the
// chroma of samples at sx1 and sx2.
struct YuvColumns {
    int32_t y1[PICTURE_WIDTH], y2[PICTURE_WIDTH];
    int32_t c1[PICTURE_WIDTH], c2[PICTURE_WIDTH];
};

static void convert_yuy2(const PictureLayout& layout, uint8_t* bgr)
{
    Columns columns;
    find_columns(layout.width, &columns);
    int32_t at1[PICTURE_WIDTH], at2[PICTURE_WIDTH];
    Yuy2Samples s;
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        at1[x] = 4 * (columns.sx1[x] / 2);
        at2[x] = 4 * (columns.sx2[x] / 2);
        s.odd[0][x] = (columns.sx1[x] & 1) ? 0xFFFF : 0;
        s.odd[1][x] = (columns.sx2[x] & 1) ? 0xFFFF : 0;
    }
    const PlaneView& plane = layout.planes[0];
    RowMeans means;
    for (int64_t y = 0; y < layout.out_height; y++) {
        int64_t sy1, sy2;
        find_rows(layout.height, layout.out_height, y, &sy1, &sy2);
        const uint8_t* row1 = plane.start + sy1 * plane.stride;
        const uint8_t* row2 = plane.start + sy2 * plane.stride;
        for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
            memcpy(&s.halves[0][2 * x], row1 + at1[x], 4);
            memcpy(&s.halves[1][2 * x], row1 + at2[x], 4);
            memcpy(&s.halves[2][2 * x], row2 + at1[x], 4);
            memcpy(&s.halves[3][2 * x], row2 + at2[x], 4);
        }
        yuy2_row(s, &means);
        interleave(means, bgr + y * PICTURE_ROW_BYTES);
    }
}

// Y in plane 0; U and V in planes 1 and 2 (one chroma byte), or U and the V
// after it in plane 1 (two chroma bytes); one chroma row for two rows of Y.
static void convert_yuv420(const PictureLayout& layout, const FormatName& f, uint8_t* bgr)
{
    const bool interleaved = f.chroma_bytes == 2;  // U, then V
    Columns columns;
    find_columns(layout.width, &columns);
    YuvColumns at;
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        at.y1[x] = columns.sx1[x];
        at.y2[x] = columns.sx2[x];
        at.c1[x] = f.chroma_bytes * (columns.sx1[x] / 2);
        at.c2[x] = f.chroma_bytes * (columns.sx2[x] / 2);
    }
    const PlaneView* p = layout.planes;
    YuvSamples s;
    RowMeans means;
    for (int64_t y = 0; y < layout.out_height; y++) {
        int64_t sy1, sy2;
        find_rows(layout.height, layout.out_height, y, &sy1, &sy2);
        const uint8_t* y_row1 = p[0].start + sy1 * p[0].stride;
        const uint8_t* y_row2 = p[0].start + sy2 * p[0].stride;
        const uint8_t* u_row1 = p[1].start + sy1 / 2 * p[1].stride;
        const uint8_t* u_row2 = p[1].start + sy2 / 2 * p[1].stride;
        const uint8_t* v_row1 = interleaved ? u_row1 + 1 : p[2].start + sy1 / 2 * p[2].stride;
        const uint8_t* v_row2 = interleaved ? u_row2 + 1 : p[2].start + sy2 / 2 * p[2].stride;
        for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
            s.y[0][x] = y_row1[at.y1[x]];
            s.y[1][x] = y_row1[at.y2[x]];
            s.y[2][x] = y_row2[at.y1[x]];
            s.y[3][x] = y_row2[at.y2[x]];
            s.u[0][x] = u_row1[at.c1[x]];
            s.u[1][x] = u_row1[at.c2[x]];
            s.u[2][x] = u_row2[at.c1[x]];
            s.u[3][x] = u_row2[at.c2[x]];
            s.v[0][x] = v_row1[at.c1[x]];
            s.v[1][x] = v_row1[at.c2[x]];
            s.v[2][x] = v_row2[at.c1[x]];
            s.v[3][x] = v_row2[at.c2[x]];
        }
        yuv_row(s, &means);
        interleave(means, bgr + y * PICTURE_ROW_BYTES);
    }
}

// Packed red, green and blue; the samples need no conversion, only their mean.
static void convert_rgb(const PictureLayout& layout, const FormatName& f, uint8_t* bgr)
{
    const int32_t red = f.red_byte;
    const int32_t blue = 2 - f.red_byte;
    Columns columns;
    find_columns(layout.width, &columns);
    int32_t at1[PICTURE_WIDTH], at2[PICTURE_WIDTH];
    for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
        at1[x] = f.pixel_bytes * columns.sx1[x];
        at2[x] = f.pixel_bytes * columns.sx2[x];
    }
    const PlaneView& plane = layout.planes[0];
    for (int64_t y = 0; y < layout.out_height; y++) {
        int64_t sy1, sy2;
        find_rows(layout.height, layout.out_height, y, &sy1, &sy2);
        const uint8_t* row1 = plane.start + sy1 * plane.stride;
        const uint8_t* row2 = plane.start + sy2 * plane.stride;
        uint8_t* out = bgr + y * PICTURE_ROW_BYTES;
        for (int32_t x = 0; x < PICTURE_WIDTH; x++) {
            const uint8_t* a = row1 + at1[x];
            const uint8_t* b = row1 + at2[x];
            const uint8_t* c = row2 + at1[x];
            const uint8_t* d = row2 + at2[x];
            out[3 * x + 0] = (uint8_t)((a[blue] + b[blue] + c[blue] + d[blue]) >> 2);
            out[3 * x + 1] = (uint8_t)((a[1] + b[1] + c[1] + d[1]) >> 2);
            out[3 * x + 2] = (uint8_t)((a[red] + b[red] + c[red] + d[red]) >> 2);
        }
    }
}

void convert_picture(const PictureLayout& layout, uint8_t* bgr)
{
    const FormatName* f = find_format(layout.format);
    if (f == nullptr) return;  // layout_picture accepts no other format
    switch (f->reader) {
    case READ_YUY2: convert_yuy2(layout, bgr); break;
    case READ_YUV420: convert_yuv420(layout, *f, bgr); break;
    case READ_RGB: convert_rgb(layout, *f, bgr); break;
    }
}
