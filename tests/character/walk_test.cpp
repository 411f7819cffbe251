// The character's walk cycle, its measurement, the walker on the path and the
// sampling of the cycle, over hand-built records.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "character.h"
#include "synthetic.h"

// Checks the walk in the order it is used: finding the animation and the foot bone, measuring the
// speed, setting up the character, moving the walker and sampling the pose. Tables of small cases
// carry results worked out by hand. A failed setup ends the process, so those cases run as death
// tests that compare the output as well as the exit. In the frame-by-frame test walker_advance
// moves the place and the clock first, and sample_walk then wraps the clock and fills the pose.
static const float DT = 1.0f / 60.0f;

// Only a normal exit with a nonzero code counts. Death by a signal gives false, so a crash cannot
// pass for a reported failure.
static bool failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// The whole of standard error must be exactly text.
static std::string exactly(const std::string& text)
{
    // A death test looks for its pattern anywhere in the output, so the anchors make it a
    // comparison of the whole. Special characters get a backslash, which turns "4.5" into "4\.5"
    // and keeps the dot from matching another character.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return "^" + std::regex_replace(text, special, R"(\$&)") + "$";
}

// The bar belongs to the ending: "|Walk" alone qualifies and "Walk" does not. Letter case and a
// trailing blank count as differences.
TEST(WalkName, OnlyANameEndingInBarWalkQualifies)
{
    const struct {
        const char* name;
        bool walk;
    } cases[] = {
        {"Armature|Walk", true}, {"|Walk", true},           {"A|B|Walk", true},
        {"Walk", false},         {"Armature|walk", false},  {"Armature|WalkFast", false},
        {"Armature|Walk ", false}, {"Armature/Walk", false}, {"", false},
        {"Walk|", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_walk_name(c.name), c.walk) << c.name;
}

// The first list has matches at 0 and 2 and must give 2. A list without a match and an empty list
// both give -1.
TEST(WalkName, TheLastQualifyingAnimationWins)
{
    const std::vector<std::vector<const char*>> lists = {
        {"Armature|Walk", "Armature|Idle", "Rig|Walk", "Armature|WalkFast"},
        {"Armature|Idle"},
        {},
    };
    const int expected[] = {2, -1, -1};
    for (size_t i = 0; i < lists.size(); i++) {
        std::vector<ModelAnimation> anims(lists[i].size());
        for (size_t a = 0; a < anims.size(); a++) {
            memset(&anims[a], 0, sizeof anims[a]);
            strncpy(anims[a].name, lists[i][a], sizeof anims[a].name - 1);
        }
        // For the empty list data() may be null, so a count of 0 must keep find_walk from reading
        // an element.
        EXPECT_EQ(find_walk(anims.data(), (int)anims.size()), expected[i]) << "list " << i;
    }
}

// The second case has Foot.L at 0 and at 2, and 2 is expected. The third holds only near misses: a
// longer name, another case, a cut name, a missing dot and a trailing blank.
TEST(FindBone, WholeNameCaseSensitiveLastWins)
{
    const struct {
        std::vector<std::string> names;
        int expected;
    } cases[] = {
        {{"Root", "Foot.L", "Foot.R"}, 1},
        {{"Foot.L", "Hips", "Foot.L"}, 2},
        {{"Foot.L.001", "foot.L", "Foot.", "FootL", "Foot.L "}, -1},
        {{}, -1},
    };
    for (const auto& c : cases) {
        SyntheticSkeleton skeleton;
        for (const std::string& name : c.names) add_bone(&skeleton, name, -1);
        EXPECT_EQ(find_bone(skeleton.bones.data(), (int)skeleton.bones.size(), "Foot.L"), c.expected)
            << (c.names.empty() ? "(none)" : c.names[0]);
    }
}

// Two neighbouring keyframes form a planted pair when both foot heights are below the threshold
// and z falls from one to the next. The speed is the mean fall per pair, times 60 keyframes a
// second, times the scale. In the first case z falls by 0.25 twice, so the speed is 0.25 * 60 *
// 0.5 = 7.5.
TEST(MeasureWalk, PlantedPairsGiveTheMeanBackwardTravel)
{
    // Foot range 0..1, threshold 0.15 exactly.
    const struct {
        const char* what;
        std::vector<float> y, z;
        bool measured;
        float travel_per_frame;  // model units
    } cases[] = {
        {"one planted stretch", {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.25f, 0.0f, 0.5f, 0.5f}, true, 0.25f},
        {"mean over two pairs", {0.0f, 0.0f, 0.1f, 1.0f}, {1.0f, 0.75f, 0.25f, 0.0f}, true, 0.375f},
        {"a high end excludes the pair", {0.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.75f, 0.0f, 0.0f}, true, 0.25f},
        {"at the threshold is not planted", {0.15f, 0.0f, 0.15f, 1.0f}, {1.0f, 0.5f, 0.0f, 0.0f}, false, 0.0f},
        {"just under it is", {0.1499999f, 0.0f, 0.15f, 1.0f}, {1.0f, 0.5f, 0.0f, 0.0f}, true, 0.5f},
        {"equal z is not planted", {0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, false, 0.0f},
        {"a foot only moving toward +Z", {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.25f, 0.5f, 0.0f, 0.0f}, false, 0.0f},
        {"no pair from the last keyframe to the first", {0.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.5f}, false, 0.0f},
        {"one keyframe", {0.0f}, {0.0f}, false, 0.0f},
        {"no keyframes", {}, {}, false, 0.0f},
    };
    for (const auto& c : cases) {
        SyntheticCycle cycle;
        make_foot_cycle(&cycle, "Armature|Walk", 3, 2, c.y, c.z);
        WalkMeasure measure;
        const bool measured = measure_walk(cycle.anim, 2, 0.5f, &measure);
        EXPECT_EQ(measured, c.measured) << c.what;
        // The frame count and the foot's height range are checked for failed measurements too;
        // only the speed depends on having found a pair. With no keyframes there is no range to
        // compare.
        EXPECT_EQ(measure.frames, (int)c.y.size()) << c.what;
        if (measured) { EXPECT_FLOAT_EQ(measure.speed, c.travel_per_frame * 60.0f * 0.5f) << c.what; }
        if (!c.y.empty()) {
            EXPECT_FLOAT_EQ(measure.foot_min, *std::min_element(c.y.begin(), c.y.end())) << c.what;
            EXPECT_FLOAT_EQ(measure.foot_max, *std::max_element(c.y.begin(), c.y.end())) << c.what;
        }
    }
}

// nextafter gives the neighbouring float just outside each end, so the range has no tolerance. NaN
// compares false with everything, so the check must ask whether the speed is inside the range, not
// whether it is outside.
TEST(MeasureWalk, PlausibleRangeIncludesBothEnds)
{
    const struct {
        float speed;
        bool plausible;
    } cases[] = {
        {0.3f, true},
        {4.0f, true},
        {1.2f, true},
        {std::nextafter(0.3f, 0.0f), false},
        {std::nextafter(4.0f, 5.0f), false},
        {0.0f, false},
        {-1.2f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(plausible_walk_speed(c.speed), c.plausible) << c.speed;
}

// A character of a given file height with bones and one or more cycles.
struct SetupFixture {
    // skeleton and cycles own the arrays that asset.model and anims point into, so no bone may be
    // added after the constructor has run.
    SyntheticSkeleton skeleton;
    std::vector<SyntheticCycle> cycles;
    std::vector<ModelAnimation> anims;
    Asset asset;

    SetupFixture(std::vector<std::string> bone_names, float height)
    {
        // The first bone is the root with parent -1, and the others are its direct children.
        for (const std::string& name : bone_names) add_bone(&skeleton, name, skeleton.bones.empty() ? -1 : 0);
        memset(&asset, 0, sizeof asset);
        asset.model = model_with(&skeleton);
        // Setup takes the file's height from this box, and the scale follows from it as 1.75 /
        // height.
        asset.bounds = {{-0.3f, 0.0f, -0.2f}, {0.3f, height, 0.2f}};
    }
    // A negative bone_count means as many bones as the skeleton has; another value makes a cycle
    // that disagrees with the model.
    void add_cycle(const char* name, std::vector<float> y, std::vector<float> z, int bone_count = -1)
    {
        // Growing the vector moves the earlier cycles, but their keyframe buffers keep their
        // addresses, so the pointers in each anim stay valid.
        cycles.emplace_back();
        const int bones = bone_count < 0 ? (int)skeleton.bones.size() : bone_count;
        // Without a Foot.L the last bone moves, so that only the name can fail.
        const int foot = find_bone(skeleton.bones.data(), bones, "Foot.L");
        // With zero bones the fallback index is -1, which make_foot_cycle ignores.
        make_foot_cycle(&cycles.back(), name, bones, foot < 0 ? bones - 1 : foot, y, z);
    }
    Character run()
    {
        // The list is rebuilt from cycles on each run, so a test may add cycles between runs.
        anims.clear();
        for (SyntheticCycle& cycle : cycles) anims.push_back(cycle.anim);
        return setup_character(asset, anims.data(), (int)anims.size());
    }
};

static const std::vector<std::string> RIG = {"Root", "Torso", "Foot.L", "Foot.R"};
// 0.02 model units per keyframe while planted: 1.2 m/s at scale 1.
static const std::vector<float> WALK_Y = {0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.2f, 0.0f};
// The foot range 0..0.2 puts the threshold at 0.03, so keyframes 0 to 3 are planted and form three
// pairs. The last keyframe is low as well, but the one before it is high, so it adds no pair.
static const std::vector<float> WALK_Z = {0.06f, 0.04f, 0.02f, 0.0f, 0.03f, 0.06f, 0.06f};

TEST(SetupCharacter, ScalesToTheFixedHeightAndMeasuresInMetres)
{
    SetupFixture normal(RIG, 1.75f);
    normal.add_cycle("Armature|Walk", WALK_Y, WALK_Z);
    testing::internal::CaptureStdout();
    const Character c = normal.run();
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(c.char_scale, 1.0f);
    EXPECT_NEAR(c.walk_speed, 1.2f, 1e-5f);
    EXPECT_EQ(line, "height 1.750 scale 1.000 walk frames 7 foot y 0.000..0.200 speed 1.200 m/s\n");

    // The same character twice as large in its file.
    std::vector<float> y2, z2;
    // Doubled travel and halved scale cancel out: 0.04 * 60 * 0.5 is again 1.2 m/s.
    for (float y : WALK_Y) y2.push_back(2 * y);
    for (float z : WALK_Z) z2.push_back(2 * z);
    SetupFixture large(RIG, 3.5f);
    large.add_cycle("Armature|Walk", y2, z2);
    testing::internal::CaptureStdout();
    const Character big = large.run();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(big.char_scale, c.char_scale / 2);
    EXPECT_NEAR(big.walk_speed, c.walk_speed, 1e-5f);
}

TEST(SetupCharacter, UsesTheLastWalkAndTheLastFoot)
{
    // Each wrong choice would stop the setup: the first walk or the idle cycle gives 0.5 * 60 = 30
    // m/s, and the first Foot.L never moves, so it has no planted pair.
    SetupFixture f({"Root", "Foot.L", "Torso", "Foot.L"}, 1.75f);
    // The first Foot.L stands still in every cycle; only the last one walks.
    f.add_cycle("Armature|Walk", {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f});  // implausible if measured
    f.add_cycle("Armature|Walk", WALK_Y, WALK_Z);
    f.add_cycle("Armature|Idle", {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f});
    testing::internal::CaptureStdout();
    const Character c = f.run();
    testing::internal::GetCapturedStdout();
    // Compared by address, because cycles 0 and 1 share a name and only the keyframe pointer tells
    // which was chosen.
    EXPECT_EQ(c.walk_anim.keyframePoses, f.cycles[1].anim.keyframePoses);
    EXPECT_NEAR(c.walk_speed, 1.2f, 1e-5f);
}

TEST(SetupCharacter, AcceptsExactlyTheEndsOfThePlausibleRange)
{
    // Binary-exact cases worked out beforehand: height, travel per keyframe, speed.
    const struct {
        float height;
        float travel;
        float speed;
    } cases[] = {{105.0f, 0.3f, 0.3f}, {3.28125f, 0.125f, 4.0f}, {13.125f, 0.5f, 4.0f}};
    // At height 105 the scale is 1.75 / 105 = 1/60, so a travel of 0.3 gives 0.3 * 60 / 60 = 0.3
    // m/s, the lower end.
    for (const auto& c : cases) {
        SetupFixture f(RIG, c.height);
        f.add_cycle("Armature|Walk", {0.0f, 0.0f, 0.0f, 1.0f}, {2 * c.travel, c.travel, 0.0f, 0.0f});
        testing::internal::CaptureStdout();
        const Character ch = f.run();
        testing::internal::GetCapturedStdout();
        // Exact equality matters here, since one rounding step outside an end would already count
        // as implausible and stop the setup.
        EXPECT_EQ(ch.walk_speed, c.speed) << c.height;
    }
}

TEST(SetupCharacterDeathTest, EveryFailureStopsWithItsMessage)
{
    // In this style the child process runs the test program again from the start, so the fixtures
    // above each death statement are built anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        SetupFixture f(RIG, 1.75f);
        EXPECT_EXIT(f.run(), failed, exactly("no walk animation in the character file\n"));
        f.add_cycle("Walk", WALK_Y, WALK_Z);
        f.add_cycle("Armature|walk", WALK_Y, WALK_Z);
        f.add_cycle("Armature|WalkFast", WALK_Y, WALK_Z);
        EXPECT_EXIT(f.run(), failed, exactly("no walk animation in the character file\n"));
    }
    {
        SetupFixture f(RIG, 1.75f);
        // Foot.L is bone 2 and so lies within the cycle's three bones; only the count can fail.
        f.add_cycle("Armature|Walk", WALK_Y, WALK_Z, 3);
        EXPECT_EXIT(f.run(), failed, exactly("walk animation has 3 bones, the model 4\n"));
    }
    {
        SetupFixture f({"Root", "Foot.L.001", "foot.L"}, 1.75f);
        f.add_cycle("Armature|Walk", WALK_Y, WALK_Z);
        // The bone list goes to standard output before the message; joined here to see the order.
        EXPECT_EXIT({ fflush(stdout); dup2(2, 1); f.run(); }, failed,
                    exactly("bone: Root\nbone: Foot.L.001\nbone: foot.L\nno Foot.L bone\n"));
    }
    {
        // The cycle and the model agree on zero bones, so the missing foot is the only fault, and
        // there are no bone lines to print before the message.
        SetupFixture f({}, 1.75f);
        f.add_cycle("Armature|Walk", {}, {}, 0);
        // fflush writes out what is already buffered before dup2 sends standard output to standard
        // error, so the compared text holds only what run() prints.
        EXPECT_EXIT({ fflush(stdout); dup2(2, 1); f.run(); }, failed, exactly("no Foot.L bone\n"));
    }
    {
        SetupFixture f(RIG, 1.75f);
        // A single keyframe has no neighbour to form a pair with.
        f.add_cycle("Armature|Walk", {0.0f}, {0.0f});
        EXPECT_EXIT(f.run(), failed, exactly("could not measure the walk speed\n"));
        SetupFixture backward(RIG, 1.75f);
        std::vector<float> z;
        // Negating z makes the planted foot move toward +Z by 0.02 a keyframe, so no low pair
        // travels backward.
        for (float v : WALK_Z) z.push_back(-v);
        backward.add_cycle("Armature|Walk", WALK_Y, z);
        EXPECT_EXIT(backward.run(), failed, exactly("could not measure the walk speed\n"));
    }
}

TEST(SetupCharacterDeathTest, ImplausibleSpeedsShowTheirShortestForm)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Binary-exact travel: 0.125 per keyframe at scale 0.6 is 4.5 m/s and
    // 0.25 at scale 1/60 is 0.25 m/s. The measurement line comes first.
    const struct {
        float height;
        float travel;
        // The same speed appears in two forms: 4.500 with three fixed decimals in the measurement
        // line, and 4.5 in the message.
        const char* printed;
    } cases[] = {
        {1.75f / 0.6f, 0.125f,
         "height 2.917 scale 0.600 walk frames 4 foot y 0.000..1.000 speed 4.500 m/s\nimplausible walk speed 4.5\n"},
        {105.0f, 0.25f,
         "height 105.000 scale 0.017 walk frames 4 foot y 0.000..1.000 speed 0.250 m/s\nimplausible walk speed 0.25\n"},
    };
    for (const auto& c : cases) {
        SetupFixture f(RIG, c.height);
        f.add_cycle("Armature|Walk", {0.0f, 0.0f, 0.0f, 1.0f}, {2 * c.travel, c.travel, 0.0f, 0.0f});
        EXPECT_EXIT({ fflush(stdout); dup2(2, 1); f.run(); }, failed, exactly(c.printed)) << c.printed;
    }
}

static float distance_xz(Vector3 a, Vector3 b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(Walker, StartsAtItsAngleWithTheClockAtZero)
{
    const Walker w = walker_start();
    EXPECT_EQ(w.path_angle, 0.9f);
    EXPECT_EQ(w.anim_frame, 0.0f);
}

// One radian covers between 3.9 and 5.2 m of the ellipse, so the angle must advance by the
// distance divided by the tangent's length there. At 1.2 m/s a frame of 1/60 s is 0.02 m at every
// angle.
TEST(Walker, CoversTheSameGroundPerFrameAllRound)
{
    const float angles[] = {0.0f, 0.3f, 0.9f, 1.5707964f, 2.5f, 3.1415927f, 4.0f, 4.712389f, 6.0f};
    for (float angle : angles) {
        Walker w = walker_start();
        w.path_angle = angle;
        // Worked out from the angle, because the walker's own position does not yet belong to the
        // angle just set.
        const Vector3 before = {5.2f * cosf(angle), 0.4f, 3.9f * sinf(angle)};
        walker_advance(&w, DT, 1.2f, 0.4f);
        EXPECT_NEAR(distance_xz(before, w.position), 0.02f, 2e-5f) << angle;
        EXPECT_EQ(w.position.y, 0.4f) << angle;
        // On the ellipse, and moving with the angle increasing.
        EXPECT_NEAR(w.position.x / 5.2f * (w.position.x / 5.2f) + w.position.z / 3.9f * (w.position.z / 3.9f), 1.0f,
                    1e-5f);
        EXPECT_GT(w.path_angle, angle);
    }
    // The parameter runs faster where the tangent is short (z near 0).
    Walker end = walker_start(), side = walker_start();
    end.path_angle = 0.0f;
    side.path_angle = 1.5707964f;
    walker_advance(&end, DT, 1.2f, 0.0f);
    walker_advance(&side, DT, 1.2f, 0.0f);
    // At angle 0 the tangent is 3.9 long, giving 0.00513 rad for 0.02 m; a quarter turn on it is
    // 5.2 long, giving 0.00385 rad.
    EXPECT_NEAR(end.path_angle, 0.02f / 3.9f, 1e-7f);
    EXPECT_NEAR(side.path_angle - 1.5707964f, 0.02f / 5.2f, 1e-6f);
}

TEST(Walker, AngleWrapsOnceAndOnlyAboveTwoPi)
{
    Walker w = walker_start();
    // The step of about 0.0051 rad starts 0.001 below two pi, so the wrapped angle is about
    // 0.0041.
    w.path_angle = 6.2831855f - 0.001f;
    walker_advance(&w, DT, 1.2f, 0.0f);
    EXPECT_GT(w.path_angle, 0.0f);
    EXPECT_NEAR(w.path_angle, 0.02f / 3.9f - 0.001f, 1e-5f);

    Walker exact = walker_start();
    // Speed 0 leaves the angle at exactly two pi; a wrap that included equality would turn it into
    // 0.
    exact.path_angle = 6.2831855f;
    walker_advance(&exact, DT, 0.0f, 0.0f);
    EXPECT_EQ(exact.path_angle, 6.2831855f);
}

// Speed 0 keeps the angle, so the heading belongs to the listed one. It is measured from +Z toward
// +X: at a quarter turn the walker moves along -X, which is -90 degrees.
TEST(Walker, HeadingFollowsTheTangent)
{
    const struct {
        float angle;
        float heading;
    } cases[] = {
        {0.9f, -59.2f},
        {1.5707964f, -90.0f},
        {0.0f, 0.0f},
        {4.712389f, 90.0f},
    };
    for (const auto& c : cases) {
        Walker w = walker_start();
        w.path_angle = c.angle;
        walker_advance(&w, DT, 0.0f, 0.0f);
        EXPECT_NEAR(w.heading, c.heading, 0.05f) << c.angle;
    }
    Walker back = walker_start();
    back.path_angle = 3.1415927f;
    walker_advance(&back, DT, 0.0f, 0.0f);
    // Here the sideways part of the tangent is only rounding error, whose sign decides between 180
    // and -180, so both are accepted.
    EXPECT_NEAR(fabsf(back.heading), 180.0f, 1e-3f);
}

// A quaternion holds half the angle, so 90 degrees gives the sine and cosine of 45. The axis must
// have unit length.
static Quaternion turn_about(Vector3 axis, float degrees)
{
    const float h = degrees * 0.017453292f / 2;
    return {axis.x * sinf(h), axis.y * sinf(h), axis.z * sinf(h), cosf(h)};
}

// Components are compared directly, so a quaternion and its negation differ here although they are
// the same rotation. The expected sign is thus part of each check.
static void expect_quaternion_near(Quaternion a, Quaternion b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

TEST(PoseSlerp, ShorterArcAndLinearWhenAlmostEqual)
{
    const Quaternion none = {0.0f, 0.0f, 0.0f, 1.0f};
    const Quaternion quarter = turn_about({0, 1, 0}, 90);
    expect_quaternion_near(pose_slerp(none, quarter, 0.5f), turn_about({0, 1, 0}, 45), 1e-6f, "plain");
    expect_quaternion_near(pose_slerp(none, quarter, 0.25f), turn_about({0, 1, 0}, 22.5f), 1e-6f, "quarter way");
    // The same rotation written negated: still the 45-degree half-way.
    const Quaternion negated = {-quarter.x, -quarter.y, -quarter.z, -quarter.w};
    // A negative dot product marks the long way round. The result has to come out with the sign of
    // the first quaternion.
    expect_quaternion_near(pose_slerp(none, negated, 0.5f), turn_about({0, 1, 0}, 45), 1e-6f, "negated");
    // 300 degrees written positively is 60 the other way round.
    expect_quaternion_near(pose_slerp(none, turn_about({1, 0, 0}, 300), 0.5f), turn_about({1, 0, 0}, -30), 1e-6f,
                           "long way written");

    // Dot above 1 - 2^-23: component blend, not renormalised, no 0/0.
    const Quaternion nearly = {2e-4f, 0.0f, 0.0f, 1.0f};
    const Quaternion blend = pose_slerp(none, nearly, 0.5f);
    EXPECT_EQ(blend.x, 1e-4f);
    EXPECT_EQ(blend.w, 1.0f);
    // Between equal quaternions the angle is zero, and the spherical formula would divide by its
    // sine.
    const Quaternion same = pose_slerp(quarter, quarter, 0.3f);
    EXPECT_FALSE(std::isnan(same.x) || std::isnan(same.w));
    expect_quaternion_near(same, quarter, 1e-7f, "equal");
}

// A 33-keyframe cycle in which every field of every bone differs per keyframe.
struct ClockFixture {
    SyntheticCycle cycle;
    ClockFixture()
    {
        // 33 keyframes make 32 intervals, so the clock's period is 32.
        const int n = 33, bones = 2;
        cycle.frames.assign(n, std::vector<Transform>(bones));
        // Translation x equals the keyframe number, so a sampled x reads directly as the wrapped
        // clock. Neighbouring rotations are 2 degrees apart, far enough to go through the
        // spherical branch of pose_slerp instead of the component blend.
        for (int k = 0; k < n; k++)
            for (int b = 0; b < bones; b++)
                cycle.frames[k][b] = {{(float)k, 10.0f + b, -(float)k},
                                      turn_about({0, 1, 0}, 2.0f * k + b),
                                      {1.0f + k / 8.0f, 1.0f, 2.0f}};
        for (auto& frame : cycle.frames) cycle.rows.push_back(frame.data());
        memset(&cycle.anim, 0, sizeof cycle.anim);
        cycle.anim.boneCount = bones;
        cycle.anim.keyframeCount = n;
        // The pointer refers to this object's rows, so a copy of the fixture would still point
        // into the original.
        cycle.anim.keyframePoses = cycle.rows.data();
    }
};

TEST(SampleWalk, ClockWrapsOverNMinusOneIntervals)
{
    ClockFixture fixture;
    const struct {
        float clock;
        float wrapped;
        int i0;
        float f;
    } cases[] = {
        {7.0f, 7.0f, 7, 0.0f},       {31.5f, 31.5f, 31, 0.5f}, {32.0f, 0.0f, 0, 0.0f},
        {32.25f, 0.25f, 0, 0.25f},   {64.5f, 0.5f, 0, 0.5f},   {0.0f, 0.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        Walker w = walker_start();
        w.anim_frame = c.clock;
        Transform pose[2];
        // A field that sample_walk did not write would stay NaN, which compares equal to nothing.
        for (Transform& t : pose) memset(&t, 0xff, sizeof t);  // NaN everywhere
        sample_walk(&w, fixture.cycle.anim, pose, 2);
        EXPECT_FLOAT_EQ(w.anim_frame, c.wrapped) << c.clock;
        for (int b = 0; b < 2; b++) {
            const Transform& a = fixture.cycle.frames[c.i0][b];
            // i0 is at most 31 after the wrap, so the next keyframe exists and needs no wrap of
            // its own.
            const Transform& n = fixture.cycle.frames[c.i0 + 1][b];
            EXPECT_FLOAT_EQ(pose[b].translation.x, a.translation.x + (n.translation.x - a.translation.x) * c.f);
            EXPECT_FLOAT_EQ(pose[b].translation.y, a.translation.y);
            EXPECT_FLOAT_EQ(pose[b].translation.z, a.translation.z + (n.translation.z - a.translation.z) * c.f);
            EXPECT_FLOAT_EQ(pose[b].scale.x, a.scale.x + (n.scale.x - a.scale.x) * c.f);
            EXPECT_FLOAT_EQ(pose[b].scale.z, 2.0f);
            expect_quaternion_near(pose[b].rotation, pose_slerp(a.rotation, n.rotation, c.f), 1e-7f, "rotation");
        }
        if (c.f == 0.0f) {
            // On a keyframe the pose is that keyframe, bit for bit.
            EXPECT_EQ(memcmp(pose, fixture.cycle.frames[c.i0].data(), sizeof pose), 0) << c.clock;
        }
    }
}

TEST(SampleWalk, ThirtyThreeKeyframesTakeThirtyTwoSixtieths)
{
    ClockFixture fixture;
    Walker w = walker_start();
    Transform pose[2];
    float largest = 0.0f;
    for (int frame = 1; frame <= 32; frame++) {
        // Each call adds 60 * DT = 1 keyframe to the clock, and sample_walk must follow to wrap
        // it. Frames 1 to 31 read 1 to 31, and frame 32 reaches 32 and wraps to 0.
        walker_advance(&w, DT, 1.2f, 0.0f);
        sample_walk(&w, fixture.cycle.anim, pose, 2);
        EXPECT_GE(w.anim_frame, 0.0f) << frame;
        EXPECT_LT(w.anim_frame, 32.0f) << frame;
        largest = fmaxf(largest, w.anim_frame);
    }
    EXPECT_NEAR(largest, 31.0f, 1e-4f);
    // After 32 frames (32/60 s) the clock is back at the start of the cycle.
    EXPECT_EQ(w.anim_frame, 0.0f);
}
