// The conversion of camera buffers into the 480-wide blue-green-red picture,
// without PipeWire: sizes, layouts, colours, the drop checks, and GStreamer's
// own conversion of the same photo as the reference.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <spa/buffer/buffer.h>
#include <spa/param/video/raw.h>

#include "convert.h"
#include "fixtures.h"

// A camera size and the output height expected for it: 480 * height / width, truncated, then held
// between 1 and 960.
struct SizeCase {
    uint32_t width, height;
    int32_t out_height;
};

// Each size is checked twice, by asking picture_height and by converting a real buffer, so the two
// cannot drift apart unnoticed.
TEST(ConversionSize, OutputHeightFollowsTheAspectWithinLimits)
{
    const SizeCase cases[] = {
        {640, 480, 360}, {1280, 720, 270}, {1920, 1080, 270}, {1280, 800, 300},
        {160, 120, 360},  // upscaled: samples repeat
        {480, 1280, 960},  // limited
        {641, 361, 270},   // truncated, not rounded (270.3)
        {4096, 2, 1},      // zero rows become one
        {2, 2, 480},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(picture_height(c.width, c.height), c.out_height);
        // And through a real buffer of that size.
        std::vector<uint8_t> memory((size_t)c.width * c.height * 4, 128);
        // The fields are data, max_size, offset, size, stride and flags. Stride 0 asks for the
        // default, which for four-byte pixels is exactly width * 4, so the memory above fits
        // without padding.
        const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
        const CameraBuffer buffer = {SPA_VIDEO_FORMAT_BGRx, c.width, c.height, 1, &block};
        int32_t out_height = 0;
        // Only whole rows come back: 4096 x 2 must give one row of PICTURE_ROW_BYTES, not an empty
        // picture, which is what a dropped buffer gives.
        EXPECT_EQ(convert(buffer, &out_height).size(), (size_t)c.out_height * PICTURE_ROW_BYTES);
        EXPECT_EQ(out_height, c.out_height);
    }
}

// A frame laid out again with other strides, as one block or one a plane.
struct Relaid {
    // The blocks point into memory and buffer points into blocks. Moving a Relaid keeps those
    // pointers good, because vectors hand over their storage; a copy would still point into the
    // original.
    std::vector<std::vector<uint8_t>> memory;
    std::vector<DataBlock> blocks;
    CameraBuffer buffer;
};

// STRIDE_DEFAULT leaves the chunk stride at 0, so the conversion has to work the strides out
// itself. STRIDE_PADDED states strides wider than GStreamer's.
enum StrideMode { STRIDE_DEFAULT, STRIDE_PADDED };

// V4L2's chroma stride in one block: the luma stride for every two chroma
// bytes of a chroma column.
static int64_t v4l2_chroma_stride(const GstLayout& g, int64_t luma_stride)
{
    return luma_stride * g.chroma_bytes / 2;
}

static Relaid relay(const std::vector<uint8_t>& frame, uint32_t format, int w, int h, StrideMode mode,
                    bool one_block)
{
    const GstLayout g = gst_layout(format, w, h);
    int64_t stride[3];
    for (int i = 0; i < g.plane_count; i++) stride[i] = mode == STRIDE_DEFAULT ? g.stride[i] : g.stride[i] + 36;
    // One block with a stated stride: the chroma rows follow the luma stride,
    // right after h luma rows. Without one it is GStreamer's own layout.
    const bool stated = one_block && mode == STRIDE_PADDED;
    if (stated)
        for (int i = 1; i < g.plane_count; i++) stride[i] = v4l2_chroma_stride(g, stride[0]);
    Relaid r;
    int64_t start[3] = {0, 0, 0};
    int64_t total = 0;
    for (int i = 0; i < g.plane_count; i++) {
        start[i] = !one_block ? 0 : stated ? total : g.offset[i];
        total = start[i] + stride[i] * g.rows[i];
        if (!one_block) r.memory.emplace_back((size_t)total, 0xEE);
    }
    if (one_block) r.memory.emplace_back((size_t)total, 0xEE);
    for (int i = 0; i < g.plane_count; i++) {
        uint8_t* to = r.memory[one_block ? 0 : i].data() + start[i];
        for (int64_t row = 0; row < g.rows[i]; row++)
            memcpy(to + row * stride[i], frame.data() + g.offset[i] + row * g.stride[i], g.row_bytes[i]);
    }
    for (const std::vector<uint8_t>& m : r.memory) {
        DataBlock block = {m.data(), (uint32_t)m.size(), 0, (uint32_t)m.size(), 0, 0};
        block.stride = mode == STRIDE_DEFAULT ? 0 : (int32_t)stride[r.blocks.size()];
        r.blocks.push_back(block);
    }
    r.buffer = {format, (uint32_t)w, (uint32_t)h, (uint32_t)r.blocks.size(), r.blocks.data()};
    return r;
}

// Odd sizes, so that GStreamer pads its rows and its chroma rounds up.
static const int REF_W = 641;
static const int REF_H = 361;

// Compares with an independent converter, so an error shared by this project's own conversions
// would still show. The scaling methods differ, hence limits on the mean and on the share of far
// bytes instead of equality.
TEST(ConversionReference, EveryFormatMatchesGStreamerOnARealPhoto)
{
    const int32_t out_h = picture_height(REF_W, REF_H);
    for (const FormatName& f : FORMAT_NAMES) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, f.name, REF_W, REF_H);
        // Confirms that gst_layout describes the frame really written; the planes are located by
        // that layout, and a wrong one would misplace them.
        ASSERT_EQ((int64_t)frame.size(), gst_layout(f.id, REF_W, REF_H).size);
        const std::vector<uint8_t> reference = gst_reference(frame, f.name, REF_W, REF_H, PICTURE_WIDTH, out_h);
        // The loop below indexes the reference with positions in our picture, so the size and the
        // height must be settled before it runs.
        ASSERT_EQ(reference.size(), (size_t)out_h * PICTURE_ROW_BYTES) << "gst-launch failed";
        const BlockSet set = gst_blocks(frame, f.id, REF_W, REF_H);
        int32_t height = 0;
        const std::vector<uint8_t> ours = convert(set.buffer, &height);
        ASSERT_EQ(height, out_h);
        // Four samples against GStreamer's bilinear scaling and its own
        // chroma upsampling: close on average, and far only at a few edges.
        double sum = 0;
        // Counts single channel bytes, not pixels. More than 40 levels apart is far, and fewer
        // than one byte in a hundred may be.
        size_t far = 0;
        for (size_t i = 0; i < ours.size(); i++) {
            const int d = abs((int)ours[i] - (int)reference[i]);
            sum += d;
            if (d > 40) far++;
        }
        const double mean = sum / (double)ours.size();
        EXPECT_LT(mean, 3.0);
        EXPECT_LT((double)far / (double)ours.size(), 0.01) << "mean difference " << mean;
        // A picture on its side or with red and blue swapped is far off.
        double swapped = 0;
        // Compares our blue with the reference's red, one difference a pixel, which is why the sum
        // is divided by a third of the bytes. The photo must have colour: in a grey one red equals
        // blue, and this mean could not exceed the other by 5.
        for (size_t i = 0; i < ours.size(); i += 3) swapped += abs((int)ours[i] - (int)reference[i + 2]);
        EXPECT_GT(swapped / (double)(ours.size() / 3), mean + 5.0);
    }
}

// Here equality is exact, since all layouts hold the same samples and pass through the same
// conversion. The picture from one block a plane, as gst_blocks describes it, is the yardstick for
// the four layouts made by relay.
TEST(ConversionLayout, TheSameFrameGivesTheSamePictureWhateverItsStrides)
{
    for (const FormatName& f : FORMAT_NAMES) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, f.name, REF_W, REF_H);
        ASSERT_FALSE(frame.empty());
        const BlockSet set = gst_blocks(frame, f.id, REF_W, REF_H);
        int32_t height = 0;
        const std::vector<uint8_t> expected = convert(set.buffer, &height);
        // Without this, a frame dropped in every layout would compare as empty against empty and
        // pass.
        ASSERT_FALSE(expected.empty());

        struct LayoutCase {
            const char* what;
            StrideMode mode;
            bool one_block;
        };
        const LayoutCase layouts[] = {
            {"chunk stride 0: default strides", STRIDE_DEFAULT, false},
            {"strides from the chunk", STRIDE_PADDED, false},
            {"one block, strides from the chunk", STRIDE_PADDED, true},
            {"one block, default stride", STRIDE_DEFAULT, true},
        };
        for (const LayoutCase& l : layouts) {
            SCOPED_TRACE(l.what);
            // Kept in a named variable because the buffer only points into it; the memory has to
            // live until convert returns.
            const Relaid relaid = relay(frame, f.id, REF_W, REF_H, l.mode, l.one_block);
            EXPECT_EQ(convert(relaid.buffer, &height), expected);
        }
    }
}

TEST(ConversionLayout, OneBlockI420AndNV12AsGStreamerWritesThem)
{
    // At an even size GStreamer's file is exactly the one-block layout:
    // chroma right after h rows of luma, strided by half (I420) or all (NV12)
    // of the luma stride.
    for (const char* name : {"I420", "NV12"}) {
        // The format is looked up by name because gst_frame takes the name while the buffers take
        // the id.
        SCOPED_TRACE(name);
        const uint32_t id = strcmp(name, "I420") == 0 ? SPA_VIDEO_FORMAT_I420 : SPA_VIDEO_FORMAT_NV12;
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, name, 640, 480);
        ASSERT_FALSE(frame.empty());
        const BlockSet planes = gst_blocks(frame, id, 640, 480);
        int32_t height = 0;
        const std::vector<uint8_t> expected = convert(planes.buffer, &height);
        ASSERT_EQ(height, 360);
        // At width 640 the default stride is 640 too, so leaving it out and stating it must lead
        // to the same planes.
        for (int32_t stride : {0, 640}) {
            const DataBlock block = {frame.data(), (uint32_t)frame.size(), 0, (uint32_t)frame.size(), stride, 0};
            const CameraBuffer one = {id, 640, 480, 1, &block};
            EXPECT_EQ(convert(one, &height), expected) << "chunk stride " << stride;
        }
        // Planes misplaced by one row must show.
        const DataBlock shifted = {frame.data() + 640, (uint32_t)frame.size() - 640, 0,
                                   (uint32_t)frame.size() - 640, 0, 0};
        const CameraBuffer wrong = {id, 640, 479, 1, &shifted};
        EXPECT_NE(convert(wrong, &height), expected);
    }
}

// Expected strides and plane offsets for one frame size. Planes that the format lacks have 0 in
// both arrays.
struct PackedCase {
    const char* name;
    uint32_t id;
    int w, h;
    int64_t stride[3];
    int64_t offset[3];
    int64_t size;  // of the frame GStreamer writes
};

// Worked out by hand from GStreamer's rules: rows padded to four bytes, and
// 4:2:0 chroma after an even number of luma rows.
static const PackedCase PACKED_CASES[] = {
    {"I420", SPA_VIDEO_FORMAT_I420, 641, 481, {644, 324, 324}, {0, 310408, 388492}, 466576},
    {"I420", SPA_VIDEO_FORMAT_I420, 644, 480, {644, 324, 324}, {0, 309120, 386880}, 464640},
    {"I420", SPA_VIDEO_FORMAT_I420, 640, 480, {640, 320, 320}, {0, 307200, 384000}, 460800},
    {"NV12", SPA_VIDEO_FORMAT_NV12, 333, 251, {336, 336, 0}, {0, 84672, 0}, 127008},
    {"NV12", SPA_VIDEO_FORMAT_NV12, 640, 480, {640, 640, 0}, {0, 307200, 0}, 460800},
    {"YUY2", SPA_VIDEO_FORMAT_YUY2, 333, 251, {668, 0, 0}, {0, 0, 0}, 167668},
    {"RGB", SPA_VIDEO_FORMAT_RGB, 333, 251, {1000, 0, 0}, {0, 0, 0}, 251000},
    {"BGRx", SPA_VIDEO_FORMAT_BGRx, 333, 251, {1332, 0, 0}, {0, 0, 0}, 334332},
};

static std::string case_name(const PackedCase& c)
{
    return std::string(c.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
}

// For I420 at 641 x 481 the luma stride is 644 and the rows are rounded up to 482, so U starts at
// 644 * 482 = 310408. Each chroma plane takes 324 * 241 = 78084 bytes, which puts V at 388492 and
// the end at 466576.
TEST(ConversionLayout, DefaultLayoutIsTheOneGStreamerWrites)
{
    for (const PackedCase& c : PACKED_CASES) {
        SCOPED_TRACE(case_name(c));
        DefaultLayout packed;
        default_layout(c.id, c.w, c.h, &packed);
        // All three entries are compared even for packed formats, so default_layout must leave
        // zeros for the planes that do not exist.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(packed.stride[i], c.stride[i]) << "plane " << i;
            EXPECT_EQ(packed.offset[i], c.offset[i]) << "plane " << i;
        }
        EXPECT_EQ(packed.size, c.size);
        // Ties the hand-made table to a frame GStreamer really writes; otherwise the table and
        // default_layout could share one mistake.
        EXPECT_EQ((int64_t)gst_frame(FACE_PHOTO, c.name, c.w, c.h).size(), c.size);
    }
}

// The picture of a GStreamer frame laid out again by V4L2's rule for a
// stated stride: Y, then U (I420) or UV (NV12) right after h luma rows, the
// chroma strided by half (I420) or all (NV12) of the luma stride.
static std::vector<uint8_t> v4l2_frame(const std::vector<uint8_t>& frame, uint32_t format, int w, int h,
                                       int64_t stride)
{
    const GstLayout g = gst_layout(format, w, h);
    const int64_t chroma = v4l2_chroma_stride(g, stride);
    std::vector<uint8_t> out((size_t)(stride * h + chroma * g.rows[1] * (g.plane_count - 1)), 0xEE);
    int64_t start = 0;
    for (int i = 0; i < g.plane_count; i++) {
        const int64_t plane_stride = i == 0 ? stride : chroma;
        for (int64_t row = 0; row < g.rows[i]; row++)
            memcpy(out.data() + start + row * plane_stride, frame.data() + g.offset[i] + row * g.stride[i],
                   g.row_bytes[i]);
        start += plane_stride * g.rows[i];
    }
    return out;
}

// Bytes of `got` that differ from `expected`, all of them when the sizes differ.
static size_t differing_bytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected)
{
    // The expected picture must not be empty: a size that differs from an empty one counts as 0
    // differences.
    if (got.size() != expected.size()) return expected.size();
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); i++) differ += got[i] != expected[i];
    return differ;
}

TEST(ConversionLayout, OneBlockFromEitherPipeWireSinkAndFromV4L2)
{
    // GStreamer's pipewiresink sends its frame whole in one block, with the
    // frame's size as the chunk size: PipeWire 0.3's with chunk stride 0,
    // 1.4's with GStreamer's luma stride. A V4L2 camera sends its own layout,
    // here with that very stride. All three must give the frame's picture.
    for (const PackedCase& c : PACKED_CASES) {
        const GstLayout g = gst_layout(c.id, c.w, c.h);
        if (g.plane_count == 1) continue;
        SCOPED_TRACE(case_name(c));
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, c.name, c.w, c.h);
        ASSERT_EQ((int64_t)frame.size(), c.size);
        int32_t height = 0;
        const std::vector<uint8_t> expected = convert(gst_blocks(frame, c.id, c.w, c.h).buffer, &height);
        ASSERT_EQ(height, picture_height(c.w, c.h));

        const uint32_t frame_size = (uint32_t)frame.size();
        struct Sender {
            const char* what;
            int32_t stride;
        };
        for (const Sender& sender : {Sender{"PipeWire 0.3.65's sink", 0},
                                     Sender{"PipeWire 1.4's sink", (int32_t)c.stride[0]}}) {
            SCOPED_TRACE(sender.what);
            const DataBlock block = {frame.data(), frame_size, 0, frame_size, sender.stride, 0};
            const CameraBuffer one = {c.id, (uint32_t)c.w, (uint32_t)c.h, 1, &block};
            EXPECT_EQ(differing_bytes(convert(one, &height), expected), 0u);
        }

        const std::vector<uint8_t> v4l2 = v4l2_frame(frame, c.id, c.w, c.h, c.stride[0]);
        const DataBlock v4l2_block = {v4l2.data(), (uint32_t)v4l2.size(), 0, (uint32_t)v4l2.size(),
                                      (int32_t)c.stride[0], 0};
        const CameraBuffer from_v4l2 = {c.id, (uint32_t)c.w, (uint32_t)c.h, 1, &v4l2_block};
        EXPECT_EQ(differing_bytes(convert(from_v4l2, &height), expected), 0u) << "V4L2's layout";
        // The two layouts are the same bytes only where GStreamer pads nothing:
        // an even height, and chroma rows of V4L2's stride (for I420 those of
        // a multiple of four).
        const bool unpadded = c.h % 2 == 0 && c.stride[1] == v4l2_chroma_stride(g, c.stride[0]);
        EXPECT_EQ(v4l2 == frame, unpadded);

        // One byte short of the end of the last chroma row (the frame ends
        // with that row's padding): dropped, not read beyond.
        DataBlock short_block = {frame.data(), frame_size, 0, frame_size, 0, 0};
        short_block.max_size -= (uint32_t)(c.stride[1] - g.row_bytes[1] + 1);
        const CameraBuffer cut = {c.id, (uint32_t)c.w, (uint32_t)c.h, 1, &short_block};
        EXPECT_TRUE(convert(cut, &height).empty());
    }
}

// One YUV colour and the blue, green and red bytes expected from it, in the order of the output.
struct YuvCase {
    const char* what;
    uint8_t y, u, v;
    uint8_t b, g, r;
};

// The expected values are fixed numbers, independent of any other converter. With the arithmetic
// of yuv_to_rgb, grey gives (298 * 126 - 4640) >> 8 = 128. For red, blue comes to -110 >> 8 = -1
// and is limited to 0; Y 0 comes to -19 and is limited likewise.
TEST(ConversionColour, LimitedRangeBlackWhiteAndRedInEveryYuvFormat)
{
    const YuvCase colours[] = {
        {"black", 16, 128, 128, 0, 0, 0},
        {"white", 235, 128, 128, 255, 255, 255},
        {"red", 81, 90, 240, 0, 0, 255},
        {"below black", 0, 128, 128, 0, 0, 0},
        {"grey", 126, 128, 128, 128, 128, 128},
    };
    // Chosen so that no format needs padding: YUY2 rows are 16 bytes, luma rows 8 and I420 chroma
    // rows 4. The planes can therefore be appended one after another as plain runs of bytes.
    const int w = 8, h = 4;
    for (const YuvCase& c : colours) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> yuy2;
        // One group of four bytes covers two pixels, which share U and V, so there are half as
        // many groups as pixels.
        for (int i = 0; i < w * h / 2; i++) yuy2.insert(yuy2.end(), {c.y, c.u, c.y, c.v});
        std::vector<uint8_t> i420(w * h, c.y);
        i420.insert(i420.end(), w * h / 4, c.u);
        i420.insert(i420.end(), w * h / 4, c.v);
        std::vector<uint8_t> nv12(w * h, c.y);
        for (int i = 0; i < w * h / 4; i++) nv12.insert(nv12.end(), {c.u, c.v});
        struct Source {
            const char* name;
            uint32_t format;
            const std::vector<uint8_t>* memory;
        };
        for (const Source& s : {Source{"YUY2", SPA_VIDEO_FORMAT_YUY2, &yuy2},
                                Source{"I420", SPA_VIDEO_FORMAT_I420, &i420},
                                Source{"NV12", SPA_VIDEO_FORMAT_NV12, &nv12}}) {
            SCOPED_TRACE(s.name);
            const DataBlock block = {s.memory->data(), (uint32_t)s.memory->size(), 0,
                                     (uint32_t)s.memory->size(), 0, 0};
            const CameraBuffer buffer = {s.format, w, h, 1, &block};
            int32_t height = 0;
            const std::vector<uint8_t> out = convert(buffer, &height);
            // 480 * 4 / 8 = 240. The picture is enlarged, but with one colour everywhere each
            // output pixel must be that colour exactly, whatever samples it takes.
            ASSERT_EQ(height, 240);
            for (size_t i = 0; i < out.size(); i += 3) {
                ASSERT_EQ(out[i], c.b) << "byte " << i;
                ASSERT_EQ(out[i + 1], c.g) << "byte " << i;
                ASSERT_EQ(out[i + 2], c.r) << "byte " << i;
            }
        }
    }
}

// A pattern whose every pixel differs from its neighbours.
static uint8_t pattern(int x, int y, int channel) { return (uint8_t)(x * 7 + y * 13 + channel * 71); }

TEST(ConversionSampling, FourSamplesAveragedAndRoundedDown)
{
    // 960 x 720 halves exactly: output (x, y) is the mean of the source's
    // 2 x 2 block at (2x, 2y).
    const int w = 960, h = 720;
    // Both channel orders run over the same memory pattern, so the output must differ only by red
    // and blue trading places.
    for (bool rgb : {true, false}) {
        SCOPED_TRACE(rgb ? "RGB" : "BGR");
        std::vector<uint8_t> memory((size_t)w * 3 * h);
        // A row is 960 * 3 = 2880 bytes, already a multiple of four, so the default stride equals
        // the tight rows written here.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++) memory[(size_t)(y * w + x) * 3 + c] = pattern(x, y, c);
        const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
        const CameraBuffer buffer = {rgb ? SPA_VIDEO_FORMAT_RGB : SPA_VIDEO_FORMAT_BGR, w, h, 1, &block};
        int32_t height = 0;
        const std::vector<uint8_t> out = convert(buffer, &height);
        ASSERT_EQ(height, 360);
        // Steps of 7 and 5 check a spread of pixels instead of all of them; they still reach odd
        // and even positions in both directions.
        for (int y = 0; y < 360; y += 7)
            for (int x = 0; x < 480; x += 5)
                for (int c = 0; c < 3; c++) {
                    const int source_channel = rgb ? 2 - c : c;  // out is blue, green, red
                    // The sample columns are (4x + 1) / 2 = 2x and (4x + 3) / 2 = 2x + 1, and the
                    // rows follow the same rule. pattern wraps at 256, so the sum has to be taken
                    // over the wrapped bytes, as they are in memory.
                    const int sum = pattern(2 * x, 2 * y, source_channel) + pattern(2 * x + 1, 2 * y, source_channel) +
                                    pattern(2 * x, 2 * y + 1, source_channel) +
                                    pattern(2 * x + 1, 2 * y + 1, source_channel);
                    ASSERT_EQ(out[(size_t)y * PICTURE_ROW_BYTES + 3 * x + c], sum / 4)
                        << "x " << x << " y " << y << " channel " << c;
                }
    }
}

// The sample columns are (4x + 1) / 12 and (4x + 3) / 12. Output columns 0, 1 and 2 give 0 for
// both, and column 3 gives 1 for both, so averaging four equal samples returns the source byte
// itself.
TEST(ConversionSampling, SmallCameraRepeatsItsPixels)
{
    // 160 x 120 to 480 x 360: all four samples of output (x, y) fall on
    // source (x / 3, y / 3).
    const int w = 160, h = 120;
    std::vector<uint8_t> memory((size_t)w * 4 * h);
    // The fourth channel gets a pattern value as well, though the output has no place for it. BGRA
    // already has the output's order, so the comparison below needs no swap.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) memory[(size_t)(y * w + x) * 4 + c] = pattern(x, y, c);
    const DataBlock block = {memory.data(), (uint32_t)memory.size(), 0, (uint32_t)memory.size(), 0, 0};
    const CameraBuffer buffer = {SPA_VIDEO_FORMAT_BGRA, w, h, 1, &block};
    int32_t height = 0;
    const std::vector<uint8_t> out = convert(buffer, &height);
    ASSERT_EQ(height, 360);
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 480; x++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(out[(size_t)y * PICTURE_ROW_BYTES + 3 * x + c], pattern(x / 3, y / 3, c))
                    << "x " << x << " y " << y;
}

// A valid I420 picture, one block a plane, with tight strides and exact sizes,
// and a YUY2 picture whose padded last row need not be complete.
struct CheckFixture {
    // The three planes start at 0, 4096 and 6144 in these 8192 bytes. The gaps between them mean
    // that a case may enlarge a block a little and stay inside the memory.
    std::vector<uint8_t> memory = std::vector<uint8_t>(8192, 100);
    DataBlock blocks[3];
    CameraBuffer buffer;
    CheckFixture()
    {
        blocks[0] = {memory.data(), 64 * 48, 0, 64 * 48, 64, 0};
        blocks[1] = {memory.data() + 4096, 32 * 24, 0, 32 * 24, 32, 0};
        blocks[2] = {memory.data() + 6144, 32 * 24, 0, 32 * 24, 32, 0};
        // The buffer points at this object's own blocks, so a fixture must be changed in place; a
        // copy would go on using the blocks of the first one.
        buffer = {SPA_VIDEO_FORMAT_I420, 64, 48, 3, blocks};
    }
};

// One change to the valid fixture and whether the picture should survive it. The lambdas capture
// nothing, which is what lets them be plain function pointers.
struct CheckCase {
    const char* what;
    bool kept;
    void (*change)(CheckFixture* f);
};

TEST(ConversionChecks, EachFailedCheckDropsThePicture)
{
    const CheckCase cases[] = {
        {"the valid picture", true, [](CheckFixture*) {}},
        {"width 1", false, [](CheckFixture* f) { f->buffer.width = 1; }},
        {"height 1", false, [](CheckFixture* f) { f->buffer.height = 1; }},
        {"size 0 x 0 from a format that did not parse", false,
         [](CheckFixture* f) { f->buffer.width = f->buffer.height = 0; }},
        {"a format not offered", false, [](CheckFixture* f) { f->buffer.format = unread_format(0).id; }},
        {"no data blocks", false, [](CheckFixture* f) { f->buffer.block_count = 0; }},
        {"no block list", false, [](CheckFixture* f) { f->buffer.blocks = nullptr; }},
        {"null data in the Y block", false, [](CheckFixture* f) { f->blocks[0].data = nullptr; }},
        {"null data in the V block", false, [](CheckFixture* f) { f->blocks[2].data = nullptr; }},
        {"chunk size 0 in the U block", false, [](CheckFixture* f) { f->blocks[1].size = 0; }},
        {"corrupted V chunk", false, [](CheckFixture* f) { f->blocks[2].flags = SPA_CHUNK_FLAG_CORRUPTED; }},
        {"corrupted among other flags", false,
         [](CheckFixture* f) { f->blocks[0].flags = SPA_CHUNK_FLAG_CORRUPTED | SPA_CHUNK_FLAG_EMPTY; }},
        {"an empty-content flag alone is kept", true,
         [](CheckFixture* f) { f->blocks[0].flags = SPA_CHUNK_FLAG_EMPTY; }},
        {"Y stride below the row", false, [](CheckFixture* f) { f->blocks[0].stride = 63; }},
        {"U stride below the row", false, [](CheckFixture* f) { f->blocks[1].stride = 31; }},
        {"negative stride means the default", true, [](CheckFixture* f) { f->blocks[1].stride = -5; }},
        {"Y block one byte short", false, [](CheckFixture* f) { f->blocks[0].max_size -= 1; }},
        {"V block one byte short", false, [](CheckFixture* f) { f->blocks[2].max_size -= 1; }},
        {"U chunk offset past its block", false, [](CheckFixture* f) { f->blocks[1].offset = 1; }},
        {"U chunk offset inside a larger block", true,
         [](CheckFixture* f) { f->blocks[1].offset = 1; f->blocks[1].max_size += 1; }},
        {"huge offset", false, [](CheckFixture* f) { f->blocks[0].offset = 0xFFFFFFFFu; }},
        {"huge stride", false, [](CheckFixture* f) { f->blocks[0].stride = 0x7FFFFFFF; }},
        {"one block holding all three planes", true,
         [](CheckFixture* f) { f->buffer.block_count = 1; f->blocks[0].max_size = 64 * 48 + 2 * 32 * 24; }},
        {"one block one byte short of the V plane", false,
         [](CheckFixture* f) { f->buffer.block_count = 1; f->blocks[0].max_size = 64 * 48 + 2 * 32 * 24 - 1; }},
        {"two blocks for three planes: all in block 0", false,
         [](CheckFixture* f) { f->buffer.block_count = 2; }},
        {"YUY2 with padded rows and a short last row", true,
         [](CheckFixture* f) { f->buffer = {SPA_VIDEO_FORMAT_YUY2, 5, 3, 1, f->blocks}; f->blocks[0] = {f->memory.data(), 2 * 24 + 12, 0, 1, 24, 0}; }},
        {"YUY2 with padded rows one byte short", false,
         [](CheckFixture* f) { f->buffer = {SPA_VIDEO_FORMAT_YUY2, 5, 3, 1, f->blocks}; f->blocks[0] = {f->memory.data(), 2 * 24 + 11, 0, 1, 24, 0}; }},
        {"YUY2 odd width: stride below four per pair", false,
         [](CheckFixture* f) { f->buffer = {SPA_VIDEO_FORMAT_YUY2, 5, 3, 1, f->blocks}; f->blocks[0] = {f->memory.data(), 4096, 0, 1, 11, 0}; }},
        {"NV12 odd width: interleaved row rounded up to even", false,
         [](CheckFixture* f) { f->buffer = {SPA_VIDEO_FORMAT_NV12, 5, 4, 2, f->blocks}; f->blocks[0].stride = 5; f->blocks[1].stride = 5; }},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        CheckFixture fixture;
        c.change(&fixture);
        PictureLayout layout;
        EXPECT_EQ(layout_picture(fixture.buffer, &layout), c.kept);
    }
}

// Random buffers of every kind, many of them nonsense: whatever is accepted
// must lie inside its blocks, and nothing may crash.
TEST(ConversionFuzz, RandomBuffersAreDroppedOrReadInsideTheirBlocks)
{
    // Room for the largest picture, 4096 x 4096 at four bytes a pixel, behind a chunk offset of up
    // to 4095. Without it the biggest sizes could never be accepted.
    const size_t POOL = (size_t)4096 * 4096 * 4 + 4096;
    static std::vector<uint8_t> pool(POOL, 77);
    // Sized once for the tallest picture. The check of out_height further down has to come before
    // convert_picture, or a wrong height would write past the end.
    std::vector<uint8_t> out((size_t)PICTURE_MAX_HEIGHT * PICTURE_ROW_BYTES);
    // A fixed seed makes each run draw the same buffers, so a failing round can be repeated.
    std::mt19937_64 random(20240611);
    // A number from 0 to n - 1, or 0 for n = 0, which would otherwise divide by zero.
    auto pick = [&random](uint64_t n) { return n == 0 ? 0 : random() % n; };
    const int32_t strides[] = {0, -1, INT32_MIN, INT32_MAX, 1, 3, 4};
    int accepted = 0;
    for (int round = 0; round < 20000; round++) {
        CameraBuffer buffer;
        // One format in eight is an arbitrary number; the rest come from the offered list, so the
        // later checks are reached often.
        buffer.format = pick(8) == 0 ? (uint32_t)random() : FORMAT_NAMES[pick(FORMAT_COUNT)].id;
        const uint64_t size_kind = pick(10);
        // One round in ten takes arbitrary 32-bit sizes, one the full 4096 x 4096, and the others
        // stay between 0 and 4096. Zero and one are among these and test the lower limit.
        buffer.width = size_kind == 0 ? (uint32_t)random() : (size_kind == 1 ? 4096 : (uint32_t)pick(4097));
        buffer.height = size_kind == 0 ? (uint32_t)random() : (size_kind == 1 ? 4096 : (uint32_t)pick(4097));
        if (size_kind > 5) {  // mostly small pictures, so that many get through
            buffer.width = (uint32_t)pick(300);
            buffer.height = (uint32_t)pick(300);
        }
        // 0 to 4, never more than the array below holds, so the count given to layout_picture is
        // true whenever the list is not null.
        buffer.block_count = (uint32_t)pick(5);
        DataBlock blocks[4];
        for (DataBlock& b : blocks) {
            const uint64_t kind = pick(6);
            b.max_size = kind == 0 ? (uint32_t)random() % (uint32_t)POOL
                                   : (kind == 1 ? (uint32_t)POOL : (uint32_t)pick(2000000));
            // The start is chosen within what max_size leaves over, so start plus max_size never
            // passes the end of the pool. Each block with data thus describes real memory, and
            // only the offset, stride, size and flags can mislead.
            const uint64_t left = POOL - b.max_size;
            b.data = pick(20) == 0 ? nullptr : pool.data() + pick(left + 1);
            b.offset = pick(4) == 0 ? (uint32_t)random() : (uint32_t)pick(4096);
            b.size = pick(10) == 0 ? 0 : (uint32_t)random();
            // A third of the strides are the special values, where zero, negative and extreme
            // numbers meet the size arithmetic. The rest are split between arbitrary 32-bit values
            // and plausible ones below 20000.
            b.stride = pick(3) == 0 ? strides[pick(7)] : (pick(2) ? (int32_t)random() : (int32_t)pick(20000));
            b.flags = pick(10) == 0 ? (int32_t)random() : 0;
        }
        buffer.blocks = pick(30) == 0 ? nullptr : blocks;
        PictureLayout layout;
        // A dropped buffer is a correct outcome, so the round ends without a check; the layout is
        // not used after a refusal.
        if (!layout_picture(buffer, &layout)) continue;
        accepted++;
        ASSERT_GE(layout.out_height, 1);
        ASSERT_LE(layout.out_height, PICTURE_MAX_HEIGHT);
        // A stride that was zero or negative in the chunk must have been replaced by the default
        // by now, so each plane moves forward from a start inside the pool.
        for (int32_t i = 0; i < layout.plane_count; i++) {
            ASSERT_GE(layout.planes[i].start, pool.data());
            ASSERT_GE(layout.planes[i].stride, 1);
        }
        // Really reads the accepted planes, so a layout that reaches outside mapped memory can
        // show itself as a crash.
        convert_picture(layout, out.data());
    }
    // The generator must reach the conversion, or the run shows nothing.
    EXPECT_GT(accepted, 100);
}
