// The EnumFormat parameter the capture stream connects with, as PipeWire
// receives it: a camera is linked only when it can send one of these.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include <spa/param/format.h>
#include <spa/param/param.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>
#include <spa/pod/filter.h>
#include <spa/pod/iter.h>

#include "convert.h"
#include "format_names.h"
#include "offered_format.h"

// The size of the capture stream's buffer for it.
static const size_t OFFER_BUFFER_BYTES = 1024;

static const spa_pod* offer_in(uint8_t memory[OFFER_BUFFER_BYTES])
{
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, OFFER_BUFFER_BYTES);
    return build_offered_format(&builder);
}

struct CameraMode {
    uint32_t subtype;  // SPA_MEDIA_SUBTYPE_*
    uint32_t format;   // SPA_VIDEO_FORMAT_*
    spa_rectangle size;
    spa_fraction rate;
};

// Whether a camera that sends only this mode is linked: PipeWire settles a
// link's format by filtering the camera's formats by the stream's offer.
static bool links(const CameraMode& mode)
{
    uint8_t offer_memory[OFFER_BUFFER_BYTES], camera_memory[256], settled_memory[OFFER_BUFFER_BYTES];
    const spa_pod* offer = offer_in(offer_memory);
    spa_pod_builder camera_builder = SPA_POD_BUILDER_INIT(camera_memory, sizeof camera_memory);
    const spa_pod* camera = (const spa_pod*)spa_pod_builder_add_object(
        &camera_builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(mode.subtype),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(mode.format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&mode.size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&mode.rate));
    EXPECT_NE(offer, nullptr);
    EXPECT_NE(camera, nullptr);
    if (!offer || !camera) return false;
    spa_pod_builder settled_builder = SPA_POD_BUILDER_INIT(settled_memory, sizeof settled_memory);
    spa_pod* settled = nullptr;
    return spa_pod_filter(&settled_builder, &settled, camera, offer) >= 0;
}

// Which cameras link, by what they send: sizes from 160 x 120 up to 4096 x
// 4096, frame rates from none fixed (0) up to 120 a second, raw video only;
// and every format the conversion reads.
TEST(OfferedFormat, LinksTheCamerasItCanRead)
{
    const uint32_t RAW = SPA_MEDIA_SUBTYPE_raw, YUY2 = SPA_VIDEO_FORMAT_YUY2;
    const struct {
        const char* what;
        CameraMode mode;
        bool linked;
    } cases[] = {
        {"a webcam's 640 x 480 at 30", {RAW, YUY2, {640, 480}, {30, 1}}, true},
        {"the smallest, 160 x 120", {RAW, YUY2, {160, 120}, {30, 1}}, true},
        {"full HD at 60", {RAW, YUY2, {1920, 1080}, {60, 1}}, true},
        {"4K at 30", {RAW, YUY2, {3840, 2160}, {30, 1}}, true},
        {"the largest, 4096 x 4096", {RAW, YUY2, {4096, 4096}, {15, 1}}, true},
        {"no fixed frame rate", {RAW, YUY2, {1280, 720}, {0, 1}}, true},
        {"120 a second", {RAW, YUY2, {1280, 720}, {120, 1}}, true},
        {"smaller than 160 x 120", {RAW, YUY2, {120, 90}, {30, 1}}, false},
        {"8K", {RAW, YUY2, {7680, 4320}, {30, 1}}, false},
        {"240 a second", {RAW, YUY2, {640, 480}, {240, 1}}, false},
        {"Motion JPEG", {SPA_MEDIA_SUBTYPE_mjpg, YUY2, {640, 480}, {30, 1}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(links(c.mode), c.linked) << c.what;
    for (const FormatName& f : FORMAT_NAMES)
        EXPECT_TRUE(links({RAW, f.id, {640, 480}, {30, 1}})) << "a camera that sends only " << f.name;
}

// What the offer settles on where nothing narrows it: its own preferences,
// the first of its formats, 640 x 480 and 30 a second.
TEST(OfferedFormat, AloneSettlesOnItsPreferences)
{
    uint8_t memory[OFFER_BUFFER_BYTES];
    spa_pod* offer = (spa_pod*)offer_in(memory);
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(spa_pod_fixate(offer), 0);
    spa_video_info_raw info = {};
    ASSERT_GE(spa_format_video_raw_parse(offer, &info), 0);
    EXPECT_EQ(info.format, FORMAT_NAMES[0].id);
    EXPECT_EQ(info.size.width, 640u);
    EXPECT_EQ(info.size.height, 480u);
    EXPECT_EQ(info.framerate.num, 30u);
    EXPECT_EQ(info.framerate.denom, 1u);
}

// Whatever the offer names, a buffer in that format is read: PipeWire may
// settle on any of them.
TEST(OfferedFormat, EveryOfferedFormatIsOneTheConversionReads)
{
    uint8_t memory[OFFER_BUFFER_BYTES];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
    const spa_pod* offer = build_offered_format(&builder);
    ASSERT_NE(offer, nullptr);
    const spa_pod_prop* prop = spa_pod_find_prop(offer, nullptr, SPA_FORMAT_VIDEO_format);
    ASSERT_NE(prop, nullptr);
    uint32_t value_count = 0, choice = 0;
    const spa_pod* values = spa_pod_get_values(&prop->value, &value_count, &choice);
    ASSERT_EQ(choice, (uint32_t)SPA_CHOICE_Enum);
    ASSERT_EQ(SPA_POD_TYPE(values), (uint32_t)SPA_TYPE_Id);
    ASSERT_GE(value_count, 2u);
    const uint32_t* ids = (const uint32_t*)SPA_POD_BODY_CONST(values);
    EXPECT_EQ(ids[0], (uint32_t)SPA_VIDEO_FORMAT_YUY2) << "the default";
    for (uint32_t i = 1; i < value_count; i++) {
        SCOPED_TRACE(i);
        for (uint32_t j = 1; j < i; j++) EXPECT_NE(ids[i], ids[j]) << "offered twice";
        const int64_t w = 65, h = 49;
        DefaultLayout packed;
        default_layout(ids[i], w, h, &packed);
        ASSERT_GT(packed.size, 0);
        std::vector<uint8_t> frame((size_t)packed.size, 128);
        const DataBlock block = {frame.data(), (uint32_t)frame.size(), 0, (uint32_t)frame.size(), 0, 0};
        const CameraBuffer buffer = {ids[i], (uint32_t)w, (uint32_t)h, 1, &block};
        PictureLayout layout;
        EXPECT_TRUE(layout_picture(buffer, &layout));
    }
}

TEST(OfferedFormat, ABufferTooSmallGivesNoOffer)
{
    uint8_t memory[64];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
    EXPECT_EQ(build_offered_format(&builder), nullptr);
}
