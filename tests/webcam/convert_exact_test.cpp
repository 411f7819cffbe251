// The fast conversion against the sample-by-sample reference, byte for byte:
// every format, camera sizes odd and even, small and tall, with default and
// chunk strides, a plane a block or planar pictures in one block.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <spa/param/video/raw.h>

#include "convert.h"
#include "convert_reference.h"
#include "format_names.h"
#include "gst_layout.h"

enum Placement {
    DEFAULT_STRIDES,     // chunk stride 0, a plane a block
    CHUNK_STRIDES,       // padded to odd strides, a plane a block, odd chunk offsets
    ONE_BLOCK,           // every plane in block 0, default stride
    ONE_BLOCK_STRIDED,   // every plane in block 0, the chunk's padded stride
};
static const char* const PLACEMENT_NAMES[] = {"default strides", "chunk strides", "one block",
                                              "one block, chunk stride"};

enum Content { RANDOM_BYTES, EDGE_BYTES };

struct Built {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<DataBlock> blocks;
    CameraBuffer buffer;
};

// A camera buffer filled from `random`, laid out as `placement` says.
static Built build(uint32_t format, int64_t w, int64_t h, Placement placement, Content content,
                   std::mt19937* random)
{
    const GstLayout g = gst_layout(format, w, h);
    const int plane_count = g.plane_count;
    const bool one_block = placement == ONE_BLOCK || placement == ONE_BLOCK_STRIDED;
    const bool chunk_stride = placement == CHUNK_STRIDES || placement == ONE_BLOCK_STRIDED;
    // Without a chunk stride, GStreamer's layout, in one block as GStreamer
    // writes the frame. With one, odd strides; in one block V4L2's, the
    // chroma strided by the luma stride for every two chroma bytes.
    int64_t stride[3];
    for (int i = 0; i < plane_count; i++) stride[i] = chunk_stride ? g.row_bytes[i] + 2 * i + 13 : g.stride[i];
    if (one_block && chunk_stride)
        for (int i = 1; i < plane_count; i++) stride[i] = stride[0] * g.chroma_bytes / 2;

    static const uint8_t EDGES[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 254, 255};
    auto next_byte = [&]() {
        const uint32_t r = (*random)();
        return content == RANDOM_BYTES ? (uint8_t)r : EDGES[r % sizeof EDGES];
    };
    Built b;
    const int64_t offset = chunk_stride ? 7 : 0;  // of the chunk in its block
    int64_t start[3];
    int64_t end = offset;
    for (int i = 0; i < plane_count; i++) {
        start[i] = !one_block ? offset : chunk_stride ? end : offset + g.offset[i];
        end = start[i] + stride[i] * g.rows[i];
        if (!one_block || i == plane_count - 1) {
            b.memory.emplace_back((size_t)end);
            for (uint8_t& byte : b.memory.back()) byte = next_byte();
            end = offset;
        }
    }
    for (const std::vector<uint8_t>& m : b.memory)
        b.blocks.push_back({m.data(), (uint32_t)m.size(), (uint32_t)offset, (uint32_t)(m.size() - offset),
                            chunk_stride ? (int32_t)stride[b.blocks.size()] : 0, 0});
    b.buffer = {format, (uint32_t)w, (uint32_t)h, (uint32_t)b.blocks.size(), b.blocks.data()};
    return b;
}

static bool planar(uint32_t format) { return gst_layout(format, 2, 2).plane_count > 1; }

// Where two pictures first differ, for the failure message.
static std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i])
            return "row " + std::to_string(i / PICTURE_ROW_BYTES) + " column " +
                   std::to_string(i % PICTURE_ROW_BYTES / 3) + " channel " + std::to_string(i % 3) + ": " +
                   std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
    return "none";
}

static void expect_same_as_reference(const Built& built)
{
    PictureLayout layout;
    ASSERT_TRUE(layout_picture(built.buffer, &layout));
    const size_t bytes = (size_t)layout.out_height * PICTURE_ROW_BYTES;
    // Poisoned differently, so a byte that neither writes cannot match.
    std::vector<uint8_t> fast(bytes, 0x5A), reference(bytes, 0xA5);
    convert_picture(layout, fast.data());
    reference_convert(layout, reference.data());
    EXPECT_TRUE(fast == reference) << "first difference at " << first_difference(fast, reference);
}

struct Size {
    int64_t width, height;
};

TEST(ConversionExact, EveryFormatSizeAndLayoutMatchesTheReference)
{
    const Size sizes[] = {
        {1280, 720}, {1920, 1080}, {640, 480}, {160, 120},  // usual cameras; 160 x 120 repeats samples
        {480, 1280},                                        // the tallest picture
        {641, 361},  {1279, 719},  {3, 5},     {2, 2},      // odd widths and heights, tiny pictures
        {4096, 3},   {7, 4096},                             // extreme aspects
    };
    std::mt19937 random(7);
    for (const FormatName& f : FORMAT_NAMES)
        for (const Size& s : sizes)
            for (Placement placement : {DEFAULT_STRIDES, CHUNK_STRIDES, ONE_BLOCK, ONE_BLOCK_STRIDED}) {
                // A packed picture in one block is the plane-a-block case again.
                if (!planar(f.id) && (placement == ONE_BLOCK || placement == ONE_BLOCK_STRIDED)) continue;
                SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                             ", " + PLACEMENT_NAMES[placement]);
                expect_same_as_reference(build(f.id, s.width, s.height, placement, RANDOM_BYTES, &random));
            }
}

TEST(ConversionExact, LimitsOfEverySampleMatchTheReference)
{
    // Bytes around black, white and zero chroma and at both ends, so that
    // the conversion limits samples often and on both sides.
    std::mt19937 random(11);
    for (const FormatName& f : FORMAT_NAMES)
        for (const Size& s : {Size{1280, 720}, Size{645, 483}}) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
            expect_same_as_reference(build(f.id, s.width, s.height, CHUNK_STRIDES, EDGE_BYTES, &random));
        }
}

TEST(ConversionExact, EveryYuvTripleConvertsAsTheReferenceDoes)
{
    // A 160 x 120 camera gives all four samples of an output pixel from one
    // source pixel, so the picture shows the conversion of single samples.
    // Pictures of YUY2 groups walk through every U and V with every Y.
    const uint32_t w = 160, h = 120;
    const uint32_t groups = w / 2 * h;
    const uint32_t all_groups = 65536 * 128;  // each U, V with Y 2a and 2a + 1
    std::vector<uint8_t> memory((size_t)groups * 4);
    const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
    const CameraBuffer buffer = {SPA_VIDEO_FORMAT_YUY2, w, h, 1, &block};
    PictureLayout layout;
    ASSERT_TRUE(layout_picture(buffer, &layout));
    const size_t bytes = (size_t)layout.out_height * PICTURE_ROW_BYTES;
    std::vector<uint8_t> fast(bytes), reference(bytes);
    for (uint32_t first = 0; first < all_groups; first += groups) {
        for (uint32_t g = 0; g < groups; g++) {
            const uint32_t q = (first + g) % all_groups;
            const uint32_t uv = q / 128, a = q % 128;
            const uint8_t group[4] = {(uint8_t)(2 * a), (uint8_t)uv, (uint8_t)(2 * a + 1), (uint8_t)(uv >> 8)};
            memcpy(&memory[4 * (size_t)g], group, 4);
        }
        convert_picture(layout, fast.data());
        reference_convert(layout, reference.data());
        ASSERT_TRUE(fast == reference) << "groups from " << first << ": first difference at "
                                       << first_difference(fast, reference);
    }
}
