// Choosing the face from the detector's result buffer and fitting its
// landmarks, over hand-made result buffers.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "detect_internal.h"

namespace {

// Landmarks of the frontal face model drawn at one pixel per unit.
const int16_t FRONTAL[10] = {168, 165, 232, 165, 200, 198, 175, 232, 225, 232};
// The same with the nose tip moved right, and moved up.
const int16_t NOSE_RIGHT[10] = {168, 165, 232, 165, 210, 198, 175, 232, 225, 232};
const int16_t NOSE_UP[10] = {168, 165, 232, 165, 200, 190, 175, 232, 225, 232};
const int16_t ONE_POINT[10] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200};

// What each set of landmarks fits to, so a test can tell which face was chosen.
const float FRONTAL_TURN = 0.0f, FRONTAL_UP = 9.0f;
const float NOSE_RIGHT_TURN = 20.2f, NOSE_RIGHT_UP = 9.0f;
const float NOSE_UP_TURN = 0.0f, NOSE_UP_UP = 25.1f;

const float UNTOUCHED_TURN = 123.5f, UNTOUCHED_UP = -45.25f;

struct Face {
    int16_t confidence, width, height;
    const int16_t* landmarks;
};

void put_face(std::vector<unsigned char>* buffer, int index, const Face& face)
{
    int16_t record[16] = {face.confidence, 7, 9, face.width, face.height};
    memcpy(record + 5, face.landmarks, 10 * sizeof(int16_t));
    record[15] = -1;  // never written by the detector, so garbage here must not matter
    memcpy(buffer->data() + 4 + 32 * index, record, sizeof record);
}

// A result buffer exactly as large as its records, as the detector writes it.
std::vector<unsigned char> result_buffer(int32_t count, const std::vector<Face>& faces)
{
    std::vector<unsigned char> buffer(4 + 32 * faces.size());
    memcpy(buffer.data(), &count, sizeof count);
    for (size_t i = 0; i < faces.size(); i++) put_face(&buffer, (int)i, faces[i]);
    return buffer;
}

struct ChoiceCase {
    const char* name;
    int32_t count;
    std::vector<Face> faces;
    int32_t result;
    float turn, up;  // of the face that must be chosen, when result is 1
};

TEST(FaceChoice, PicksTheLargestConfidentFace)
{
    const ChoiceCase CASES[] = {
        {"no faces", 0, {}, 0, 0, 0},
        {"a negative count", -3, {{90, 60, 60, FRONTAL}}, 0, 0, 0},
        {"confidence 59 is ignored", 1, {{59, 60, 60, FRONTAL}}, 0, 0, 0},
        {"confidence 60 qualifies", 1, {{60, 60, 60, FRONTAL}}, 1, FRONTAL_TURN, FRONTAL_UP},
        {"29 pixels wide is ignored", 1, {{99, 29, 500, FRONTAL}}, 0, 0, 0},
        {"30 pixels wide qualifies even 1 high", 1, {{99, 30, 1, FRONTAL}}, 1, FRONTAL_TURN,
         FRONTAL_UP},
        {"equal areas keep the first", 2, {{80, 40, 50, FRONTAL}, {95, 50, 40, NOSE_RIGHT}}, 1,
         FRONTAL_TURN, FRONTAL_UP},
        {"a strictly larger later face replaces", 2,
         {{80, 40, 40, FRONTAL}, {61, 41, 40, NOSE_RIGHT}}, 1, NOSE_RIGHT_TURN, NOSE_RIGHT_UP},
        {"a larger unconfident face never displaces", 2,
         {{60, 40, 40, FRONTAL}, {59, 300, 300, NOSE_RIGHT}}, 1, FRONTAL_TURN, FRONTAL_UP},
        {"a larger narrow face never displaces", 2,
         {{60, 40, 40, FRONTAL}, {99, 29, 2000, NOSE_RIGHT}}, 1, FRONTAL_TURN, FRONTAL_UP},
        {"a face after unqualified ones", 3,
         {{20, 200, 200, NOSE_RIGHT}, {90, 10, 200, NOSE_RIGHT}, {70, 30, 30, NOSE_UP}}, 1,
         NOSE_UP_TURN, NOSE_UP_UP},
        {"the largest of three wherever it is", 3,
         {{70, 40, 40, FRONTAL}, {70, 90, 80, NOSE_UP}, {70, 60, 60, NOSE_RIGHT}}, 1,
         NOSE_UP_TURN, NOSE_UP_UP},
        // The choice is made before the fit: a degenerate largest face is no
        // reason to fall back to a smaller one.
        {"the largest face fits degenerately", 2,
         {{90, 40, 40, FRONTAL}, {90, 80, 80, ONE_POINT}}, 0, 0, 0},
    };
    for (const ChoiceCase& c : CASES) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer = result_buffer(c.count, c.faces);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        ASSERT_EQ(face_choose(buffer.data(), buffer.size(), &turn, &up), c.result);
        if (c.result == 1) {
            EXPECT_NEAR(turn, c.turn, 0.05);
            EXPECT_NEAR(up, c.up, 0.05);
        } else {
            EXPECT_EQ(turn, UNTOUCHED_TURN);
            EXPECT_EQ(up, UNTOUCHED_UP);
        }
    }
}

TEST(FaceChoice, ReadsNoRecordBeyondTheBuffer)
{
    // Three records in memory, but the buffer handed over holds only two; the
    // third is the largest, so reading it would show in the angles.
    std::vector<unsigned char> memory = result_buffer(
        3, {{90, 40, 40, FRONTAL}, {90, 50, 50, NOSE_RIGHT}, {90, 300, 300, NOSE_UP}});
    for (int32_t count : {3, 1024, 0x7fffffff}) {
        SCOPED_TRACE(count);
        memcpy(memory.data(), &count, sizeof count);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        ASSERT_EQ(face_choose(memory.data(), 4 + 2 * 32, &turn, &up), 1);
        EXPECT_NEAR(turn, NOSE_RIGHT_TURN, 0.05);
        EXPECT_NEAR(up, NOSE_RIGHT_UP, 0.05);
    }

    // A buffer too short for even the count holds no face.
    float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
    EXPECT_EQ(face_choose(memory.data(), 3, &turn, &up), 0);
    EXPECT_EQ(turn, UNTOUCHED_TURN);
}

struct AnglesCase {
    const char* name;
    int16_t landmarks[10];
    float turn, up;
};

TEST(FaceAngles, FitsTheFaceModel)
{
    const AnglesCase CASES[] = {
        {"frontal", {168, 165, 232, 165, 200, 198, 175, 232, 225, 232}, 0.0f, 9.0f},
        {"nose to the right", {168, 165, 232, 165, 210, 198, 175, 232, 225, 232}, 20.2f, 9.0f},
        {"nose up", {168, 165, 232, 165, 200, 190, 175, 232, 225, 232}, 0.0f, 25.1f},
        // Sign conventions: the nose moved the other ways.
        {"nose to the left", {168, 165, 232, 165, 190, 198, 175, 232, 225, 232}, -20.2f, 9.0f},
        {"nose down", {168, 165, 232, 165, 200, 206, 175, 232, 225, 232}, 0.0f, -7.37f},
        // Where the face is in the picture and how large it is do not matter.
        {"frontal, moved", {-32, 1035, 32, 1035, 0, 1068, -25, 1102, 25, 1102}, 0.0f, 9.0f},
        {"frontal, twice as large",
         {136, 130, 264, 130, 200, 196, 150, 264, 250, 264}, 0.0f, 9.0f},
        {"nose to the right, three times as large",
         {904, 895, 1096, 895, 1030, 994, 925, 1096, 1075, 1096}, 20.2f, 9.0f},
    };
    for (const AnglesCase& c : CASES) {
        SCOPED_TRACE(c.name);
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        ASSERT_TRUE(face_angles(c.landmarks, &turn, &up));
        EXPECT_NEAR(turn, c.turn, 0.05);
        EXPECT_NEAR(up, c.up, 0.05);
    }
}

TEST(FaceAngles, ExactFrontalFaceGivesExactlyNineUp)
{
    float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
    ASSERT_TRUE(face_angles(FRONTAL, &turn, &up));
    EXPECT_NEAR(turn, 0.0f, 1e-4);
    EXPECT_NEAR(up, 9.0f, 1e-4);
}

TEST(FaceAngles, DegenerateFitWritesNothing)
{
    const int16_t ONE_POINT_FAR[10] = {-700, 31000, -700, 31000, -700, 31000, -700, 31000,
                                       -700, 31000};
    for (const int16_t* landmarks : {ONE_POINT, ONE_POINT_FAR}) {
        float turn = UNTOUCHED_TURN, up = UNTOUCHED_UP;
        EXPECT_FALSE(face_angles(landmarks, &turn, &up));
        EXPECT_EQ(turn, UNTOUCHED_TURN);
        EXPECT_EQ(up, UNTOUCHED_UP);
    }
}

}  // namespace
