// The EnumFormat parameter the capture stream connects with, as PipeWire
// receives it: a camera is linked only when it can send one of these.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include <spa/param/format.h>
#include <spa/param/param.h>
#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include "convert.h"
#include "format_names.h"
#include "offered_format.h"

// The size of the capture stream's buffer for it.
static const size_t OFFER_BUFFER_BYTES = 1024;

// What the stream has always offered, written out as one call. PipeWire
// filters a camera's own formats by the offer to settle a link's format, so
// a byte changed here changes which cameras link and what they send.
static const spa_pod* build_by_hand(spa_pod_builder* builder)
{
    const spa_rectangle default_size = SPA_RECTANGLE(640, 480);
    const spa_rectangle min_size = SPA_RECTANGLE(160, 120);
    const spa_rectangle max_size = SPA_RECTANGLE(4096, 4096);
    const spa_fraction default_rate = SPA_FRACTION(30, 1);
    const spa_fraction min_rate = SPA_FRACTION(0, 1);
    const spa_fraction max_rate = SPA_FRACTION(120, 1);
    return (const spa_pod*)spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(10, SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_I420,
                               SPA_VIDEO_FORMAT_NV12, SPA_VIDEO_FORMAT_RGB, SPA_VIDEO_FORMAT_BGR,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &min_rate, &max_rate));
}

TEST(OfferedFormat, IsByteForByteTheOfferWrittenOut)
{
    uint8_t ours[OFFER_BUFFER_BYTES], expected[OFFER_BUFFER_BYTES];
    memset(ours, 0xA5, sizeof ours);
    memset(expected, 0x5A, sizeof expected);
    spa_pod_builder ours_builder = SPA_POD_BUILDER_INIT(ours, sizeof ours);
    spa_pod_builder expected_builder = SPA_POD_BUILDER_INIT(expected, sizeof expected);
    const spa_pod* offer = build_offered_format(&ours_builder);
    const spa_pod* by_hand = build_by_hand(&expected_builder);
    ASSERT_NE(offer, nullptr);
    ASSERT_NE(by_hand, nullptr);
    EXPECT_EQ((const void*)offer, (const void*)ours);
    ASSERT_EQ(SPA_POD_SIZE(offer), SPA_POD_SIZE(by_hand));
    EXPECT_EQ(ours_builder.state.offset, expected_builder.state.offset);
    const uint8_t* a = (const uint8_t*)offer;
    const uint8_t* b = (const uint8_t*)by_hand;
    for (uint32_t i = 0; i < SPA_POD_SIZE(offer); i++) ASSERT_EQ(a[i], b[i]) << "byte " << i;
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
