// Fuzzing the conversion of camera buffers. Whatever a stream claims about
// its format, size and chunks, the buffer is either dropped or converted
// without reading outside its blocks or writing outside the picture; and it
// is dropped exactly when the capture rules say so.
//
// Each input is read as a description of one buffer. A zero byte always
// picks the ordinary choice (YUY2, 640 x 480, default strides, blocks of
// exactly the size needed), so the empty input is a good picture and the
// fuzzer starts from the conversion itself rather than from the drop checks.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <spa/buffer/buffer.h>
#include <spa/param/video/raw.h>

#include "convert.h"
#include "format_names.h"
#include "gst_layout.h"

// Bytes of the input taken from the front; zeros once it runs out.
struct Reader {
    const uint8_t* data;
    size_t left;
};

static uint32_t take(Reader* r, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes && r->left > 0; i++) {
        value |= (uint32_t)r->data[0] << (8 * i);
        r->data++;
        r->left--;
    }
    return value;
}

// A choice among `count`, 0 being the ordinary one.
static uint32_t choose(Reader* r, uint32_t count) { return take(r, 1) % count; }

static const uint32_t WIDTHS[] = {640, 1280, 1920, 160, 641, 4096, 2, 3};
static const uint32_t HEIGHTS[] = {480, 720, 1080, 120, 361, 4096, 2, 3};

static uint32_t take_size(Reader* r, const uint32_t* common)
{
    switch (choose(r, 5)) {
    case 0: return common[choose(r, 8)];
    case 1: return take(r, 2) % 4097;
    case 2: return take(r, 1) % 17;
    case 3: return take(r, 4);
    default: {
        static const uint32_t EDGES[] = {0, 1, 4097, 65535, 0x80000000u, 0xFFFFFFFFu};
        return EDGES[choose(r, 6)];
    }
    }
}

// The planes of a format as the capture rules lay them out come from the
// tests' own statement of GStreamer's layout (gst_layout), not from
// FORMAT_NAMES: a wrong row there shows as a finding, and an offered format
// that statement lacks ends the run, named.

// Where each plane lies: its block, its start in that block, its stride.
struct Placement {
    int32_t block[3];
    unsigned __int128 start[3];
    int64_t stride[3];
};

static Placement place_planes(const GstLayout& g, const DataBlock* blocks, uint32_t count)
{
    Placement p = {};
    if (count >= (uint32_t)g.plane_count) {
        for (int i = 0; i < g.plane_count; i++) {
            p.block[i] = i;
            p.start[i] = blocks[i].offset;
            p.stride[i] = blocks[i].stride > 0 ? blocks[i].stride : g.stride[i];
        }
        return p;
    }
    // GStreamer's pipewiresink sends its own layout in one block: PipeWire
    // 0.3's with no stride, 1.4's with GStreamer's luma stride and its frame
    // size. Any other stride is V4L2's layout: the planes back to back, the
    // chroma strided by the luma stride for every two chroma bytes.
    const bool from_sink =
        blocks[0].stride <= 0 || (blocks[0].stride == g.stride[0] && blocks[0].size == g.size);
    if (!from_sink) {
        const int64_t stride0 = blocks[0].stride;
        p.stride[0] = stride0;
        p.stride[1] = p.stride[2] = stride0 * g.chroma_bytes / 2;
        for (int i = 0; i < g.plane_count; i++)
            p.start[i] = i == 0 ? blocks[0].offset
                                : p.start[i - 1] + (unsigned __int128)g.rows[i - 1] * (uint64_t)p.stride[i - 1];
    } else {
        for (int i = 0; i < g.plane_count; i++) {
            p.stride[i] = g.stride[i];
            p.start[i] = blocks[0].offset + (unsigned __int128)g.offset[i];
        }
    }
    return p;
}

// One past the last byte plane i reads, from its block's start.
static unsigned __int128 plane_end(const GstLayout& g, const Placement& p, int i)
{
    return p.start[i] + (uint64_t)g.row_bytes[i] + (unsigned __int128)(g.rows[i] - 1) * (uint64_t)p.stride[i];
}

static void finding(const char* what)
{
    fprintf(stderr, "convert_fuzz: %s\n", what);
    abort();
}

// Blocks that claim more than a heap block can hold read from this: 4 GiB of
// zero pages, reserved but never backed, ending at an inaccessible page.
static const uint64_t BIG_REGION = 1ull << 32;
static const uint32_t HEAP_LIMIT = 1u << 20;

static const uint8_t* big_region_end()
{
    static const uint8_t* end = nullptr;
    if (!end) {
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        void* base = mmap(nullptr, BIG_REGION + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        if (base == MAP_FAILED) finding("cannot reserve the big region");
        uint8_t* start = (uint8_t*)base + page;
        if (mprotect(start, BIG_REGION, PROT_READ) != 0) finding("cannot open the big region");
        end = start + BIG_REGION;
    }
    return end;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size)
{
    Reader r = {input, input_size};

    // Every offered format, then any id, then none.
    const uint32_t format_choice = choose(&r, FORMAT_COUNT + 2);
    const uint32_t format = format_choice < (uint32_t)FORMAT_COUNT ? FORMAT_NAMES[format_choice].id
                          : format_choice == (uint32_t)FORMAT_COUNT ? take(&r, 4)
                                                                    : (uint32_t)SPA_VIDEO_FORMAT_UNKNOWN;
    const uint32_t width = take_size(&r, WIDTHS);
    const uint32_t height = take_size(&r, HEIGHTS);
    const bool known = find_format(format) != nullptr;
    const GstLayout shape = known ? gst_layout(format, width, height) : GstLayout{};
    const uint32_t count_choice = choose(&r, 6);
    const uint32_t block_count = count_choice == 0 ? (uint32_t)(known ? shape.plane_count : 1) : count_choice - 1;
    const bool blocks_null = choose(&r, 16) == 15;

    // The blocks array is as long as the buffer says, so reading past it is caught.
    DataBlock* blocks = (DataBlock*)calloc(block_count ? block_count : 1, sizeof(DataBlock));
    bool data_null[4] = {};
    for (uint32_t b = 0; b < block_count; b++) {
        DataBlock& block = blocks[b];
        data_null[b] = choose(&r, 16) == 15;
        switch (choose(&r, 5)) {
        case 0: block.offset = 0; break;
        case 1: block.offset = take(&r, 2) % 4097; break;
        case 2: block.offset = take(&r, 4); break;
        case 3: block.offset = 0xFFFFFFFFu - take(&r, 1); break;
        default: block.offset = 0x80000000u; break;
        }
        const int64_t needed = known && b < 3 ? shape.row_bytes[b] : 0;
        switch (choose(&r, 8)) {
        case 0: block.stride = 0; break;
        case 7: block.stride = (int32_t)(b < 3 ? shape.stride[b] : 0); break;
        case 1: block.stride = (int32_t)needed; break;
        case 2: block.stride = (int32_t)(needed + take(&r, 1) % 65); break;
        case 3: block.stride = (int32_t)(needed - 1); break;
        case 4: block.stride = -(int32_t)(take(&r, 4) & 0x7FFFFFFF); break;
        case 5: block.stride = choose(&r, 2) ? INT32_MAX : INT32_MIN; break;
        default: block.stride = (int32_t)take(&r, 4); break;
        }
        switch (choose(&r, 3)) {
        case 0: block.flags = 0; break;
        case 1: block.flags = SPA_CHUNK_FLAG_CORRUPTED; break;
        default: block.flags = (int32_t)take(&r, 4); break;
        }
        // The chunk's size before its block's: the layout of one block may
        // hang on it. GStreamer's frame size first, as the sink sends it.
        const uint32_t frame_size = shape.size > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)shape.size;
        switch (choose(&r, 5)) {
        case 0: block.size = frame_size ? frame_size : 1; break;
        case 1: block.size = 0; break;
        case 2: block.size = frame_size + 1; break;
        case 3: block.size = frame_size - 1; break;
        default: block.size = take(&r, 4); break;
        }
    }

    // What each block must hold for its planes, then its claimed size.
    Placement placement = {};
    unsigned __int128 need[4] = {};
    const bool placeable = known && width > 1 && height > 1 && block_count > 0 && !blocks_null;
    if (placeable) {
        placement = place_planes(shape, blocks, block_count);
        for (int i = 0; i < shape.plane_count; i++) {
            const unsigned __int128 end = plane_end(shape, placement, i);
            if (end > need[placement.block[i]]) need[placement.block[i]] = end;
        }
    }
    for (uint32_t b = 0; b < block_count; b++) {
        const uint32_t exact = need[b] > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)need[b];
        uint32_t max_size;
        switch (choose(&r, 6)) {
        case 0: max_size = exact; break;
        case 1: max_size = exact - 1; break;
        case 2: max_size = exact + take(&r, 2) % 4097; break;
        case 3: max_size = take(&r, 4); break;
        case 4: max_size = 0; break;
        default: max_size = 0xFFFFFFFFu; break;
        }
        blocks[b].max_size = max_size;
    }

    // Real memory behind every block: exactly max_size bytes on the heap, or
    // the end of the big region for sizes the heap is not asked for.
    uint8_t* owned[4] = {};
    const uint8_t fill = (uint8_t)take(&r, 1);
    for (uint32_t b = 0; b < block_count; b++) {
        if (data_null[b]) continue;
        const uint32_t max_size = blocks[b].max_size;
        if (max_size <= HEAP_LIMIT) {
            owned[b] = (uint8_t*)malloc(max_size ? max_size : 1);
            memset(owned[b], fill, max_size);
            const size_t copied = r.left < max_size ? r.left : max_size;
            if (copied) memcpy(owned[b], r.data, copied);
            blocks[b].data = owned[b];
        } else {
            blocks[b].data = big_region_end() - max_size;
        }
    }

    bool expected = placeable;
    for (int i = 0; expected && i < shape.plane_count; i++) {
        const DataBlock& block = blocks[placement.block[i]];
        if (block.data == nullptr || block.size == 0 || (block.flags & SPA_CHUNK_FLAG_CORRUPTED)) expected = false;
        else if (placement.stride[i] < shape.row_bytes[i]) expected = false;
        else if (plane_end(shape, placement, i) > block.max_size) expected = false;
    }

    const CameraBuffer buffer = {format, width, height, block_count, blocks_null ? nullptr : blocks};
    PictureLayout layout;
    const bool accepted = layout_picture(buffer, &layout);
    if (accepted != expected) finding(accepted ? "kept a buffer that breaks the rules" : "dropped a good buffer");
    if (accepted) {
        int64_t rows = (int64_t)height * PICTURE_WIDTH / width;
        if (rows < 1) rows = 1;
        if (rows > PICTURE_MAX_HEIGHT) rows = PICTURE_MAX_HEIGHT;
        if (layout.out_height != rows) finding("wrong picture height");
        for (int i = 0; i < shape.plane_count; i++) {
            const DataBlock& block = blocks[placement.block[i]];
            if (layout.planes[i].start != block.data + (uint64_t)placement.start[i]) finding("plane in the wrong place");
            if (layout.planes[i].stride != placement.stride[i]) finding("plane with the wrong stride");
        }
        // Exactly the picture's size, so that a row too many is caught.
        const size_t picture_bytes = (size_t)layout.out_height * PICTURE_ROW_BYTES;
        uint8_t* bgr = (uint8_t*)malloc(picture_bytes);
        convert_picture(layout, bgr);
        free(bgr);
    }

    for (uint8_t* memory : owned) free(memory);
    free(blocks);
    return 0;
}
