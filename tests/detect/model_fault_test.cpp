// A landmark model that cannot be used: one line on standard error, once, and
// from then on no faces. Each fault is its own executable, because the model
// is loaded once per process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <dlib/image_processing.h>

#include "detect.h"
#include "facedetect.h"
#include "photo.h"

namespace {

// PELVORA_SHAPE_MODEL (the model path compiled into the provider under test)
// and PELVORA_MODEL_FAULT come from the build.
enum Fault { MISSING, CUT_SHORT, WRONG_MODEL };

// Puts the faulty model file in place; the expected reason in the diagnostic.
std::string prepare_model()
{
    std::string path = PELVORA_SHAPE_MODEL;
    switch (PELVORA_MODEL_FAULT) {
    case MISSING:
        return "No such file or directory";
    case CUT_SHORT: {
        // The first part of the real model, as an interrupted download leaves it.
        std::ifstream real(PELVORA_REAL_SHAPE_MODEL, std::ios::binary);
        std::string head(65536, '\0');
        real.read(&head[0], head.size());
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(head.data(), real.gcount());
        return "not a dlib shape predictor, or cut short";
    }
    case WRONG_MODEL: {
        // A well-formed shape predictor with no points at all.
        dlib::shape_predictor empty;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        dlib::serialize(empty, out);
        return "it places 0 points, not 68";
    }
    }
    return "";
}

TEST(ModelFault, SaysSoOnceAndFindsNoFaces)
{
    std::string reason = prepare_model();
    Photo photo = scale_photo(load_photo(FACE_PHOTO), 480);
    ASSERT_GT(photo.width, 0);

    // One file a process: the three fault tests run side by side.
    std::string err_path = std::string(::testing::TempDir()) + "detect_model_fault_stderr." +
                           std::to_string(getpid()) + ".txt";
    fflush(stderr);
    int saved = dup(2);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(err, 0);
    dup2(err, 2);

    static unsigned char buffer[0x9000];
    int results[4], counts[4];
    float turns[4], ups[4];
    for (int i = 0; i < 4; i++) {
        int32_t stale = 7;
        memcpy(buffer, &stale, sizeof stale);
        int* count = facedetect_cnn(buffer, photo.bgr.data(), photo.width, photo.height,
                                    photo.width * 3);
        counts[i] = count == (int*)buffer ? *count : -1;
        turns[i] = 123.5f;
        ups[i] = -45.25f;
        results[i] = face_detect(photo.bgr.data(), photo.width, photo.height, &turns[i], &ups[i]);
    }

    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(err);

    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(counts[i], 0);
        EXPECT_EQ(results[i], 0);
        EXPECT_EQ(turns[i], 123.5f);
        EXPECT_EQ(ups[i], -45.25f);
    }
    std::ifstream in(err_path);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "face detector: could not load the landmark model " +
                        std::string(PELVORA_SHAPE_MODEL) + ": " + reason + "\n");
}

}  // namespace
