// One camera buffer, described without PipeWire, turned into the small
// blue-green-red picture that face detection works on.
#pragma once

#include <stdint.h>

constexpr int32_t PICTURE_WIDTH = 480;
constexpr int32_t PICTURE_MAX_HEIGHT = 960;
constexpr int32_t PICTURE_ROW_BYTES = 3 * PICTURE_WIDTH;

// One data block of a buffer: its mapped memory and its chunk, as the stream
// hands them over.
struct DataBlock {
    const uint8_t* data;
    uint32_t max_size;
    uint32_t offset;  // of the chunk's data inside the block
    uint32_t size;
    int32_t stride;   // not greater than 0: the format's default
    int32_t flags;    // SPA_CHUNK_FLAG_*
};

// The negotiated format and the buffer's blocks.
struct CameraBuffer {
    uint32_t format;  // SPA_VIDEO_FORMAT_*
    uint32_t width;
    uint32_t height;
    uint32_t block_count;
    const DataBlock* blocks;
};

struct PlaneView {
    const uint8_t* start;
    int64_t stride;
};

// Where every plane of a checked buffer lies, and the size of the picture it makes.
struct PictureLayout {
    uint32_t format;
    int64_t width;
    int64_t height;
    int32_t plane_count;
    PlaneView planes[3];
    int32_t out_height;
};

// Where the planes of one frame lie, in bytes: the rows of each plane and
// the bytes of a row that hold pixels, its stride, its start in the frame,
// and the frame's size; as default_layout gives them, or laid out otherwise
// from them.
struct DefaultLayout {
    int32_t plane_count;
    int64_t rows[3];
    int64_t row_bytes[3];
    int64_t stride[3];
    int64_t offset[3];
    int64_t size;
};
// GStreamer's default layout of a width x height picture (four-byte rows;
// 4:2:0 chroma after an even number of luma rows): what a chunk stride of 0
// stands for, what GStreamer's pipewiresink sends in one block, and what its
// videoconvert writes. All zero for a format not in FORMAT_NAMES.
void default_layout(uint32_t format, int64_t width, int64_t height, DefaultLayout* layout);

// Rows of the 480-wide picture made from a width x height camera picture.
int32_t picture_height(int64_t width, int64_t height);

// False when the buffer is to be dropped: an unusable size or format, no
// blocks, or a block or plane that fails its checks.
bool layout_picture(const CameraBuffer& buffer, PictureLayout* layout);

// Writes out_height rows of PICTURE_ROW_BYTES bytes into bgr.
void convert_picture(const PictureLayout& layout, uint8_t* bgr);
