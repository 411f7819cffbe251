// Our dlib-backed facedetect_cnn against dlib itself and against the
// landmarks that ship with dlib's example photos.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>

#include "facedetect.h"
#include "photo.h"

namespace {

// Overwritten by each detect() call. After the 4-byte count there is room for 1024 records of 32
// bytes, 32772 bytes in all.
static unsigned char results[0x9000];

struct Record {
    int16_t v[16];
};

// Copies the records out of the shared buffer, so a returned vector stays valid after the next
// call. A zero or negative count gives an empty vector.
std::vector<Record> detect(const Photo& photo)
{
    facedetect_cnn(results, (unsigned char*)photo.bgr.data(), photo.width, photo.height,
                   photo.width * 3);
    int32_t count;
    memcpy(&count, results, sizeof count);
    std::vector<Record> records(count > 0 ? count : 0);
    for (size_t i = 0; i < records.size(); i++) memcpy(records[i].v, results + 4 + 32 * i, 32);
    return records;
}

// No photo here has to contain a face: the first test only asks for the same answer as dlib, which
// may be no records at all.
const char* const PHOTOS[] = {
    "2007_007763.jpg", "2008_001009.jpg", "2008_001322.jpg", "2008_002079.jpg",
    "2008_002470.jpg", "2008_002506.jpg", "2008_004176.jpg", "2008_007676.jpg",
    "2009_004587.jpg", "Tom_Cruise_avp_2014_4.jpg", "bald_guys.jpg", "dogs.jpg",
};

std::string dlib_photo(const std::string& name) { return std::string(DLIB_FACES) + "/" + name; }

// The documented mapping of dlib's score: its own threshold (0) lands on 60,
// stronger faces approach 100, the weaker candidates fall away below 60.
int confidence_of(double score)
{
    // The cast truncates, which keeps the split at 60 sharp: a score of -0.001 gives 59.88 and so
    // 59, while 0 gives exactly 60. A score of 1 gives 85, and -0.5, the lowest candidate
    // threshold used below, gives 22.
    return (int)(score >= 0 ? 60 + 40 * (1 - exp(-score)) : 60 * exp(2 * score));
}

// dlib's own verdict: its detector at its own threshold and at the lowered
// one, on the same grey picture.
TEST(Provider, ReportsWhatDlibFindsWithConfidenceSplitAtItsThreshold)
{
    dlib::frontal_face_detector reference = dlib::get_frontal_face_detector();
    for (const char* name : PHOTOS) {
        SCOPED_TRACE(name);
        Photo photo = load_photo(dlib_photo(name));
        ASSERT_GT(photo.width, 0);
        dlib::array2d<unsigned char> grey(photo.height, photo.width);
        for (int y = 0; y < photo.height; y++)
            for (int x = 0; x < photo.width; x++) {
                const unsigned char* p = &photo.bgr[((size_t)y * photo.width + x) * 3];
                // Integer mean of the three channels, rounded down: 10, 20 and 31 give 20. Scores
                // and boxes are compared exactly below, so a different grey formula here could
                // fail the test without any fault in the detector.
                grey[y][x] = (unsigned char)((p[0] + p[1] + p[2]) / 3);
            }
        std::vector<dlib::rect_detection> accepted, candidates;
        reference(grey, accepted);
        reference(grey, candidates, -0.5);

        std::vector<Record> records = detect(photo);
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(records.size(), candidates.size());
        size_t confident = 0;
        for (size_t i = 0; i < records.size(); i++) {
            const int16_t* v = records[i].v;
            if (v[0] >= 60) confident++;
            // Equal neighbours are allowed, since different scores can truncate to the same
            // confidence.
            if (i > 0) {
                EXPECT_LE(v[0], records[i - 1].v[0]) << "record " << i << " out of order";
            }
            EXPECT_EQ(v[0], confidence_of(candidates[i].detection_confidence)) << "record " << i;
            const dlib::rectangle& box = candidates[i].rect;
            EXPECT_EQ(v[1], box.left());
            EXPECT_EQ(v[2], box.top());
            EXPECT_EQ(v[3], (long)box.width());
            EXPECT_EQ(v[4], (long)box.height());
        }
        EXPECT_EQ(confident, accepted.size());
    }
}

// One labelled box with its points in picture pixels. Points that no part line filled stay at
// zero, so parts must be checked before they are used.
struct LabelledFace {
    std::string file;
    double left, top, width, height;
    double points[68][2];
    int parts;
};

// dlib's example sets: boxes and the 68 points of each face.
std::vector<LabelledFace> labelled_faces(const char* xml)
{
    // Reads the XML line by line, relying on each tag starting its own line. An image line names
    // the file for the boxes after it, and a part line belongs to the latest box. A file that
    // cannot be opened yields an empty list.
    std::vector<LabelledFace> faces;
    std::ifstream in(dlib_photo(xml));
    std::string line, file;
    while (std::getline(in, line)) {
        char name[256];
        int a, b, c, d;
        if (sscanf(line.c_str(), " <image file='%255[^']'", name) == 1) {
            file = name;
        } else if (sscanf(line.c_str(), " <box top='%d' left='%d' width='%d' height='%d'", &a,
                          &b, &c, &d) == 4) {
            // The tag gives top before left, so a is the top and b the left; they are swapped here
            // to match the field order.
            faces.push_back({file, (double)b, (double)a, (double)c, (double)d, {}, 0});
        } else if (sscanf(line.c_str(), " <part name='%d' x='%d' y='%d'", &a, &b, &c) == 3 &&
                   !faces.empty() && a >= 0 && a < 68) {
            faces.back().points[a][0] = b;
            faces.back().points[a][1] = c;
            faces.back().parts++;
        }
    }
    return faces;
}

// Area shared by the labelled box and the record's box, divided by the area of their union: 0 when
// apart, 1 when identical. Two 100 x 100 boxes shifted by 50 pixels sideways share 5000 of 15000,
// giving 0.33.
double overlap(const LabelledFace& f, const int16_t* v)
{
    double ix = std::min(f.left + f.width, (double)v[1] + v[3]) - std::max(f.left, (double)v[1]);
    double iy = std::min(f.top + f.height, (double)v[2] + v[4]) - std::max(f.top, (double)v[2]);
    // Needed before multiplying: boxes apart in both directions have two negative extents, whose
    // product would look like a real overlap.
    if (ix <= 0 || iy <= 0) return 0;
    return ix * iy / (f.width * f.height + (double)v[3] * v[4] - ix * iy);
}

TEST(Provider, PlacesTheFiveLandmarksWhereDlibsLabelsPutThem)
{
    std::vector<LabelledFace> faces = labelled_faces("testing_with_face_landmarks.xml");
    std::vector<LabelledFace> more = labelled_faces("training_with_face_landmarks.xml");
    faces.insert(faces.end(), more.begin(), more.end());
    // Catches label files that are absent or no longer parse, which would otherwise leave the loop
    // with nothing to test.
    ASSERT_GE(faces.size(), 40u);

    int checked = 0;
    std::string shown;
    std::vector<Record> records;
    for (const LabelledFace& face : faces) {
        // The HOG detector's window is 80 pixels: smaller faces are out of its reach.
        if (face.width < 60) continue;
        SCOPED_TRACE(face.file + " face at " + std::to_string((int)face.left) + "," +
                     std::to_string((int)face.top));
        ASSERT_EQ(face.parts, 68);
        // Faces of one photo follow each other in the list, so detection runs again only when the
        // file name changes.
        if (face.file != shown) {
            Photo photo = load_photo(dlib_photo(face.file));
            ASSERT_GT(photo.width, 0);
            records = detect(photo);
            shown = face.file;
        }
        // Points into records, which is not replaced until a later face. It stays null if no
        // record overlaps the label at all, and on a tie the earlier record is kept.
        const int16_t* best = nullptr;
        double best_overlap = 0;
        for (const Record& r : records)
            if (overlap(face, r.v) > best_overlap) {
                best_overlap = overlap(face, r.v);
                best = r.v;
            }
        ASSERT_NE(best, nullptr) << "face not found";
        EXPECT_GE(best_overlap, 0.5);
        EXPECT_GE(best[0], 60);

        // Eye centres from the six points around each eye; the nose tip and the
        // mouth corners are single points. 36-41 and 48 are on the picture's left.
        double expected[5][2] = {{0, 0}, {0, 0}};
        // Points 36 to 41 average into the first eye and 42 to 47 into the second, matching the
        // record's order of left eye, right eye, nose, left and right mouth corner.
        for (int i = 0; i < 6; i++)
            for (int k = 0; k < 2; k++) {
                expected[0][k] += face.points[36 + i][k] / 6;
                expected[1][k] += face.points[42 + i][k] / 6;
            }
        for (int k = 0; k < 2; k++) {
            expected[2][k] = face.points[30][k];
            expected[3][k] = face.points[48][k];
            expected[4][k] = face.points[54][k];
        }
        for (int l = 0; l < 5; l++) {
            // Landmark l has its x at index 5 + 2 * l and its y right after, so the left mouth
            // corner, l = 3, is at 11 and 12.
            double miss = hypot(best[5 + 2 * l] - expected[l][0], best[6 + 2 * l] - expected[l][1]);
            // The tolerance grows with the face: 6 pixels for a face 100 wide, 12 for one 200
            // wide.
            EXPECT_LT(miss, 0.06 * face.width) << "landmark " << l;
        }
        checked++;
    }
    // Small faces are skipped above, so this keeps the test from passing with hardly any face
    // compared.
    EXPECT_GE(checked, 10);
}

}  // namespace
