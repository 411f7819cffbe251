// Foot slip: the planted foot's place in the world, worked out from the pose
// buffer over consecutive frames of a screenshot-mode walk, must stay put.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <raylib.h>

#include "character.h"
#include "fixture.h"
#include "frame.h"
#include "process.h"

struct Slip {
    double largest = 0;  // metres per planted frame, on the path
    double mean = 0;
    double straight = 0;  // the largest with the walker going straight: the cycle's own share
    double reach = 0;     // the planted foot's largest distance from the root, metres
    int planted_frames = 0;
    int frames = 0;
    float walk_speed = 0;
};

// Walks the character of assets/character/adventurer.glb under dir for
// `frames` frames of 1/60 s of the screenshot run's frame loop, and measures the foot.
static Slip measure_slip(const std::string& dir, int frames)
{
    Slip slip;
    char previous_dir[4096];
    if (!getcwd(previous_dir, sizeof previous_dir) || chdir(dir.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << dir;
        return slip;
    }
    const Character character = load_character();
    Motion motion = {};
    motion.look = look_init(character.asset.model);
    rewind_motion(&motion);
    const Walker& walker = motion.walker;
    const Look& look = motion.look;
    const Model& model = character.asset.model;
    const int foot = find_bone(model.skeleton.bones, model.skeleton.boneCount, "Foot.L");
    WalkMeasure measure;
    measure_walk(character.walk_anim, foot, character.char_scale, &measure);
    const float threshold = measure.foot_min + 0.15f * (measure.foot_max - measure.foot_min);

    Vector3 last = {0, 0, 0}, last_straight = {0, 0, 0};
    float straight_z = 0;
    bool last_planted = false;
    double total = 0;
    const float dt = 1.0f / 60.0f;
    for (int frame = 1; frame <= frames; frame++) {
        advance_frame(&motion, character, dt, true);
        // Drawn at the walker's place, turned by the heading, scaled.
        const Vector3 local = look.pose[foot].translation;
        const float h = walker.heading * 0.017453292f, s = character.char_scale;
        const Vector3 world = {walker.position.x + s * (local.x * cosf(h) + local.z * sinf(h)),
                               walker.position.y + s * local.y,
                               walker.position.z + s * (-local.x * sinf(h) + local.z * cosf(h))};
        // The same cycle walked along +Z at the same speed, without turning.
        straight_z += character.walk_speed * dt;
        const Vector3 straight = {s * local.x, s * local.y, straight_z + s * local.z};
        const bool planted = local.y < threshold;
        if (planted && last_planted) {
            const double moved = std::hypot(world.x - last.x, world.z - last.z);
            slip.largest = std::max(slip.largest, moved);
            slip.straight = std::max(slip.straight, (double)std::hypot(straight.x - last_straight.x,
                                                                       straight.z - last_straight.z));
            slip.reach = std::max(slip.reach, (double)std::hypot(s * local.x, s * local.z));
            total += moved;
            slip.planted_frames += 1;
        }
        last = world;
        last_straight = straight;
        last_planted = planted;
    }
    slip.mean = slip.planted_frames ? total / slip.planted_frames : 0;
    slip.frames = frames;
    slip.walk_speed = character.walk_speed;
    EXPECT_EQ(chdir(previous_dir), 0);
    return slip;
}

static void report(const char* what, const Slip& slip)
{
    const double step = slip.walk_speed / 60.0;
    printf("%s: walk %.3f m/s (%.4f m a frame); planted %d of %d frames; slip a planted frame: largest %.5f m, "
           "mean %.5f m; walking straight, largest %.5f m; foot reach %.3f m\n",
           what, slip.walk_speed, step, slip.planted_frames, slip.frames, slip.largest, slip.mean, slip.straight,
           slip.reach);
    testing::Test::RecordProperty(std::string(what) + "_largest_slip_m", std::to_string(slip.largest));
    testing::Test::RecordProperty(std::string(what) + "_mean_slip_m", std::to_string(slip.mean));
    testing::Test::RecordProperty(std::string(what) + "_straight_slip_m", std::to_string(slip.straight));
}

// Walking straight the planted foot keeps its place to within 1 % of a
// frame's step. On the path the body turns about its root under the planted
// foot, at most step / 2.925 rad a frame (the ellipse's tightest radius,
// 3.9^2 / 5.2 m), which moves the foot by its distance from the root times
// that (to first order; 5 % allowed for the rest).
static void expect_only_the_turn_slips(const Slip& slip)
{
    const double step = slip.walk_speed / 60.0;
    EXPECT_LT(slip.straight, 0.01 * step);
    EXPECT_LE(slip.largest, slip.straight + slip.reach * step / 2.925 * 1.05 + 1e-5) << "reach " << slip.reach;
}

class FootSlip : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_WINDOW_HIDDEN);
        InitWindow(64, 64, "slip");
        ASSERT_TRUE(IsWindowReady());
    }
};

// Our own character, whose stance is an exact straight slide: what slips
// here is only the turn of the body along the curved path.
TEST_F(FootSlip, AStraightStanceSlipsOnlyByTheTurnOfThePath)
{
    const std::string dir = make_temp_dir("slip");
    std::error_code made;
    std::filesystem::create_directories(dir + "/assets/character", made);
    ASSERT_FALSE(made) << made.message();
    ASSERT_TRUE(write_fixture(walking_fixture(), dir + "/assets/character/adventurer.glb"));
    const Slip slip = measure_slip(dir, 1800);
    report("fixture", slip);
    EXPECT_GT(slip.planted_frames, 600);
    expect_only_the_turn_slips(slip);
}

TEST_F(FootSlip, TheCharacterOfTheBuildKeepsItsFeet)
{
    const std::string exe = env_path("PELVORA_EXE");
    const std::string dir = exe.substr(0, exe.rfind('/'));
    ASSERT_TRUE(file_exists(dir + "/assets/character/adventurer.glb")) << "the build makes the character in " << dir;
    const Slip slip = measure_slip(dir, 1800);
    report("character", slip);
    EXPECT_GT(slip.planted_frames, 300);
    expect_only_the_turn_slips(slip);
}
