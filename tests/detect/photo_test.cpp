// face_detect and the detector's buffer contract on real photos.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "detect.h"
#include "facedetect.h"
#include "photo.h"

namespace {

const float UNTOUCHED_TURN = 123.5f, UNTOUCHED_UP = -45.25f;

// Photos with at least one face a webcam user would present (large, frontal).
// libfacedetection's CNN also finds the smaller, turned or dim faces of the
// other five, which dlib's HOG detector misses at 480 pixels wide.
const char* const FACE_PHOTOS[] = {"2008_001009.jpg", "2008_001322.jpg", "2008_002506.jpg",
                                   "2009_004587.jpg", "Tom_Cruise_avp_2014_4.jpg",
                                   "bald_guys.jpg",
#ifdef PELVORA_DETECTOR_LIBFACEDETECTION
                                   "2007_007763.jpg", "2008_002079.jpg", "2008_002470.jpg",
                                   "2008_004176.jpg", "2008_007676.jpg",
#endif
};

std::string dlib_photo(const char* name) { return std::string(DLIB_FACES) + "/" + name; }

Photo must_load(const std::string& path)
{
    Photo photo = load_photo(path);
    EXPECT_GT(photo.width, 0) << "cannot read " << path;
    return photo;
}

struct Record {
    int16_t v[16];
};

// The detector's records, from a buffer it filled.
std::vector<Record> records_of(const unsigned char* buffer)
{
    int32_t count;
    memcpy(&count, buffer, sizeof count);
    std::vector<Record> records(count > 0 ? count : 0);
    for (size_t i = 0; i < records.size(); i++)
        memcpy(records[i].v, buffer + 4 + 32 * i, 32);
    return records;
}

TEST(FaceDetect, FindsAFaceLookingAtTheCamera)
{
    Photo native = must_load(FACE_PHOTO);
    ASSERT_GT(native.width, 0);
    for (Photo photo : {scale_photo(native, 480), native}) {
        SCOPED_TRACE(photo.width);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        ASSERT_EQ(face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up), 1);
        // He faces the camera squarely; the fit of five landmarks a pixel or
        // two off still lands within a few degrees of frontal.
        EXPECT_LT(fabsf(turn), 12.0f);
        EXPECT_GT(up, 9.0f - 15.0f);
        EXPECT_LT(up, 9.0f + 15.0f);
    }
}

TEST(FaceDetect, LeavesTheAnglesAloneWithoutAFace)
{
    Photo native = must_load(NO_FACE_PHOTO);
    ASSERT_GT(native.width, 0);
    Photo grey;
    grey.width = 480;
    grey.height = 360;
    grey.bgr.assign(480 * 360 * 3, 128);
    for (Photo photo : {scale_photo(native, 480), native, grey}) {
        SCOPED_TRACE(photo.width);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        EXPECT_EQ(face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up), 0);
        EXPECT_EQ(turn, UNTOUCHED_TURN);
        EXPECT_EQ(up, UNTOUCHED_UP);
    }
}

TEST(FaceDetect, FindsAFaceInEachFacePhotoAtCaptureSize)
{
    for (const char* name : FACE_PHOTOS) {
        SCOPED_TRACE(name);
        Photo photo = scale_photo(must_load(dlib_photo(name)), 480);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        ASSERT_EQ(face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up), 1);
        EXPECT_GE(turn, -180.0f);
        EXPECT_LE(turn, 180.0f);
        EXPECT_GE(up, -81.0f);
        EXPECT_LE(up, 99.0f);
    }
}

TEST(FaceDetect, ATurnedFaceTurnsTheOtherWayInItsMirrorImage)
{
    // One face turned toward the picture's left and one toward its right,
    // each by some 15-20 degrees; both detectors put either turn and its
    // mirror image within a few degrees of cancelling out.
    const struct {
        const char* name;
        float sign;
    } CASES[] = {{"2008_001009.jpg", -1.0f}, {"2009_004587.jpg", 1.0f}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        Photo photo = scale_photo(must_load(dlib_photo(c.name)), 480);
        Photo flipped = mirrored(photo);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP, turn_m = UNTOUCHED_TURN, up_m = UNTOUCHED_UP;
        ASSERT_EQ(face_detect(photo.bgr.data(), photo.width, photo.height, &turn, &up), 1);
        ASSERT_EQ(face_detect(flipped.bgr.data(), flipped.width, flipped.height, &turn_m, &up_m), 1);
        EXPECT_GT(c.sign * turn, 8.0f);
        EXPECT_LT(c.sign * turn_m, -8.0f);
        EXPECT_LT(fabsf(turn + turn_m), 8.0f);
        EXPECT_LT(fabsf(up - up_m), 8.0f);
    }
}

TEST(Detector, WritesRecordsAsLibfacedetectionDoes)
{
    // Every byte the detector does not write keeps this pattern.
    const unsigned char FILL = 0xa5;
    static unsigned char buffer[0x9000];
    for (const char* name : FACE_PHOTOS) {
        SCOPED_TRACE(name);
        Photo photo = must_load(dlib_photo(name));
        memset(buffer, FILL, sizeof buffer);
        int* count = facedetect_cnn(buffer, photo.bgr.data(), photo.width, photo.height,
                                    photo.width * 3);
        ASSERT_EQ((void*)count, (void*)buffer);
        ASSERT_GE(*count, 1);
        ASSERT_LE(*count, 1024);
        std::vector<Record> records = records_of(buffer);
        int confident = 0;
        for (const Record& r : records) {
            const int16_t* v = r.v;
            EXPECT_GE(v[0], 0);
            EXPECT_LE(v[0], 100);
            if (v[0] >= 60) confident++;
            EXPECT_GT(v[3], 0);
            EXPECT_GT(v[4], 0);
            // The five points lie in the box (with a margin: the box is only the
            // detector's window) and keep their places: the eye and the mouth
            // corner on the picture's left first, eyes above the nose above the
            // mouth.
            int margin = v[3] / 4;
            for (int k = 5; k < 15; k += 2) {
                EXPECT_GE(v[k], v[1] - margin) << "landmark " << (k - 5) / 2;
                EXPECT_LE(v[k], v[1] + v[3] + margin) << "landmark " << (k - 5) / 2;
                EXPECT_GE(v[k + 1], v[2] - margin) << "landmark " << (k - 5) / 2;
                EXPECT_LE(v[k + 1], v[2] + v[4] + margin) << "landmark " << (k - 5) / 2;
            }
            if (v[0] < 60) continue;  // weak candidates need not look like faces
            EXPECT_LT(v[5], v[7]);
            EXPECT_LT(v[11], v[13]);
            EXPECT_LT(v[6], v[10]);
            EXPECT_LT(v[8], v[10]);
            EXPECT_LT(v[10], v[12]);
            EXPECT_LT(v[10], v[14]);
            // Index 15 belongs to nobody.
            unsigned char unused[2];
            memcpy(unused, &v[15], 2);
            EXPECT_EQ(unused[0], FILL);
            EXPECT_EQ(unused[1], FILL);
        }
        EXPECT_GE(confident, 1);
        for (size_t i = 4 + 32 * records.size(); i < sizeof buffer; i++)
            ASSERT_EQ(buffer[i], FILL) << "byte " << i << " after the last record";
    }
}

TEST(Detector, HonoursTheRowStep)
{
    // The same picture with padded rows, the padding full of noise, must give
    // the same faces as the packed one.
    Photo photo = scale_photo(must_load(dlib_photo("2008_001322.jpg")), 480);
    ASSERT_GT(photo.width, 0);
    const int PAD = 52;
    int step = photo.width * 3 + PAD;
    std::vector<unsigned char> padded((size_t)step * photo.height);
    unsigned seed = 1;
    for (unsigned char& b : padded) b = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 24);
    for (int y = 0; y < photo.height; y++)
        memcpy(&padded[(size_t)y * step], &photo.bgr[(size_t)y * photo.width * 3],
               photo.width * 3);

    static unsigned char packed_results[0x9000], padded_results[0x9000];
    facedetect_cnn(packed_results, photo.bgr.data(), photo.width, photo.height, photo.width * 3);
    facedetect_cnn(padded_results, padded.data(), photo.width, photo.height, step);
    std::vector<Record> packed = records_of(packed_results), with_pad = records_of(padded_results);
    ASSERT_GE(packed.size(), 1u);
    ASSERT_EQ(with_pad.size(), packed.size());
    for (size_t i = 0; i < packed.size(); i++)
        EXPECT_EQ(memcmp(packed[i].v, with_pad[i].v, 15 * sizeof(int16_t)), 0) << "record " << i;
}

TEST(Detector, ReturnsNullForNoBuffer)
{
    Photo photo = scale_photo(must_load(FACE_PHOTO), 480);
    EXPECT_EQ(facedetect_cnn(nullptr, photo.bgr.data(), photo.width, photo.height,
                             photo.width * 3),
              nullptr);
}

}  // namespace
