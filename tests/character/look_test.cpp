// The look controller: its angles, presence and attention, and the turn of
// the look bones in the pose buffer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "look.h"
#include "synthetic.h"

static const float DT = 1.0f / 60.0f;
// Eye level above the walker's feet. A camera placed at this height with no rise looks level at
// the head, so in those cases pitch comes from the viewer's face alone.
static const float HEAD = 1.5749999f;
// A step long enough that every eased value lands on its target.
static const float SETTLE = 100.0f;

static Look fresh_look()
{
    // With everything zero there is no remembered side, no presence and no pose buffer. That is
    // enough for look_step, while look_apply needs the bones and pose that rig_look fills in.
    Look look;
    memset(&look, 0, sizeof look);
    return look;
}

static FaceSample face(float turn, float up)
{
    // Whether the sample counts as new is not decided here: the tests pass that to look_step as a
    // separate argument, so the same face can be tried fresh and stale.
    return {turn, up, 0, true, {}};
}

// The camera at distance 3 m on bearing `bearing` degrees from the walker's heading, at head height + rise.
static Vector3 eye_at(Vector3 walker, float heading, float bearing, float rise = 0.0f)
{
    // Bearings run from +Z toward +X, hence sine for x and cosine for z: heading 0 and bearing 90
    // put the camera at +X. The 3 m is measured along the ground, so a rise of 3 makes an
    // elevation of 45 degrees.
    const float b = (heading + bearing) * 0.017453292f;
    return {walker.x + 3.0f * sinf(b), walker.y + HEAD + rise, walker.z + 3.0f * cosf(b)};
}

// The targets fit a dead zone of 5 degrees on each angle and a smoothstep from 1 at 30 degrees
// down to 0 at 60. A turn of 40 leaves 35, which is 5/6 of the way back from 60 to 30, and
// smoothstep(5/6) is 0.9259. A turn of 50 leaves 45, the midpoint, and gives 0.5.
TEST(LookStep, PresenceTargetFromTheDeadZonedFaceAngles)
{
    const struct {
        float turn, up;
        bool fresh;
        float target;
    } cases[] = {
        {4.0f, 9.0f, true, 1.0f},       {-4.0f, 9.0f, true, 1.0f},     {40.0f, 9.0f, true, 0.9259259f},
        {-40.0f, 9.0f, true, 0.9259259f}, {70.0f, 9.0f, true, 0.0f},   {0.0f, 65.0f, true, 0.0f},
        {35.0f, 0.0f, true, 1.0f},      {50.0f, 0.0f, true, 0.5f},     {0.0f, 9.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        Look look = fresh_look();
        // Starting halfway means that targets of 1 and of 0 both need a move, in opposite
        // directions. Starting at either end would let a step that did nothing pass some of those
        // cases.
        look.presence = 0.5f;
        const Vector3 w = {1, 0, 2};
        look_step(&look, SETTLE, eye_at(w, 30, 0), w, 30.0f, face(c.turn, c.up), c.fresh);
        EXPECT_NEAR(look.presence, c.target, 1e-5f) << c.turn << " " << c.up;
    }
    // A frontal face fades the look in at 6 a second: about 63 % of the way
    // in 1/6 s, 95 % in half a second.
    Look look = fresh_look();
    for (int frame = 1; frame <= 30; frame++) {
        look_step(&look, DT, {0, 2, 3}, {0, 0, 0}, 0.0f, face(0, 9), true);
        if (frame == 10) { EXPECT_NEAR(look.presence, 0.632f, 1e-3f); }
    }
    EXPECT_NEAR(look.presence, 0.950f, 1e-3f);
}

// Yaw is the camera's bearing less the viewer's dead-zoned turn, and pitch is the camera's
// elevation plus the dead-zoned tilt. A turn of 12 leaves 7 and gives yaw -7; a tilt of 9 leaves
// 4, and one of -20 leaves -15.
TEST(LookStep, TurnAndTiltTargets)
{
    // Neither the place nor the heading is zero, so a step that forgot to take the walker's
    // position or heading off the camera's would miss these targets.
    const Vector3 w = {-2.0f, 0.1f, 1.5f};
    const float heading = -70.0f;
    const struct {
        const char* what;
        float bearing, rise;  // of the camera, from the walker
        float turn, up;       // of the viewer's face
        // Expected after clamping, yaw to 80 degrees either way and pitch to between -35 and 40.
        // The bearing of 90 and the elevations of plus and minus 45 lie outside and land on the
        // bounds.
        float yaw, pitch;
    } cases[] = {
        {"straight ahead, frontal face", 0, 0, 4, 9, 0, 4},
        {"turned face, dead-zoned", 0, 0, 12, 9, -7, 4},
        {"beside", 90, 0, 0, 9, 80, 4},
        {"other side", -90, 0, 0, 9, -80, 4},
        {"within range", 45, 0, -2, 5, 45, 0},
        {"camera 45 degrees above", 0, 3, 0, 5, 0, 40},
        {"camera below", 0, -3, 0, 5, 0, -35},
        {"chin down", 0, 0, 0, -20, 0, -15},
    };
    for (const auto& c : cases) {
        Look look = fresh_look();
        look_step(&look, SETTLE, eye_at(w, heading, c.bearing, c.rise), w, heading, face(c.turn, c.up), true);
        EXPECT_NEAR(look.yaw, c.yaw, 1e-3f) << c.what;
        EXPECT_NEAR(look.pitch, c.pitch, 1e-3f) << c.what;
    }
    // The angles ease toward them at 9 a second, whatever the frame rate:
    // about 63 % of the way in 1/9 s, 95 % in 1/3 s.
    const struct {
        float dt;
        int frames;
        float share;
    } easing[] = {{1.0f / 90.0f, 10, 0.632f}, {1.0f / 90.0f, 30, 0.950f}, {1.0f / 60.0f, 20, 0.950f}};
    for (const auto& e : easing) {
        Look look = fresh_look();
        for (int frame = 0; frame < e.frames; frame++)
            look_step(&look, e.dt, eye_at(w, heading, 40), w, heading, face(0, 5), true);
        // The camera's bearing of 40 is the whole target, as the face adds nothing, so dividing by
        // 40 gives the share covered. Thirty steps of 1/90 s and twenty of 1/60 s are both 1/3 s
        // and must agree, which holds for an exponential ease but not for a fixed fraction per
        // frame.
        EXPECT_NEAR(look.yaw / 40.0f, e.share, 1e-3f) << e.frames << " frames of " << e.dt << " s";
    }
}

// A camera crossing behind the walker jumps from bearing 180 to -180. Clamped directly, yaw would
// swing from 80 to -80, right across the front. Far enough behind, the remembered side wins
// instead: from side +1, a bearing of -170 is read as 190 and clamps to 80.
TEST(LookStep, BehindTheBackKeepsTheSide)
{
    const Vector3 w = {0, 0, 0};
    const struct {
        float side;
        float bearing;
        float yaw;
        float side_after;
    } cases[] = {
        {+1, -170, 80, +1},   // wraps to 190 before the clamp
        {+1, -155, -80, -1},  // not far enough behind
        {0, -170, -80, -1},   // no side yet
        {-1, 170, -80, -1},
        {-1, -170, -80, -1},  // already on that side
        {+1, 175, 80, +1},
    };
    for (const auto& c : cases) {
        Look look = fresh_look();
        // Stands for the side left by earlier frames. The step also writes it back, so the result
        // is checked along with yaw: at -155 from side +1 the look does change over, and the side
        // must follow.
        look.side = c.side;
        look_step(&look, SETTLE, eye_at(w, 20, c.bearing), w, 20.0f, face(0, 9), true);
        EXPECT_NEAR(look.yaw, c.yaw, 1e-3f) << c.side << " " << c.bearing;
        EXPECT_EQ(look.side, c.side_after) << c.side << " " << c.bearing;
    }
}

TEST(LookStep, WithoutAFreshFaceTheAnglesHoldAndTheTurnFades)
{
    Look look = fresh_look();
    look.yaw = 30.0f;
    look.pitch = 10.0f;
    look.side = 1.0f;
    look.presence = 1.0f;
    const Vector3 w = {0, 0, 0};
    for (int frame = 1; frame <= 30; frame++) {
        // The camera is at -60 on purpose: were the stale face used, yaw would ease toward -60,
        // pitch toward 4 and the side would become -1. Exact equality below shows that they are
        // not touched.
        look_step(&look, DT, eye_at(w, 0, -60), w, 0.0f, face(0, 9), false);
        if (frame == 10) { EXPECT_NEAR(look.presence, 0.3679f, 1e-3f); }
    }
    EXPECT_NEAR(look.presence, 0.0498f, 1e-3f);
    EXPECT_EQ(look.yaw, 30.0f);
    EXPECT_EQ(look.pitch, 10.0f);
    EXPECT_EQ(look.side, 1.0f);
}

// Comparisons with NaN are false, so what a clamp returns for it depends on how the clamp is
// written. This fixes the answer at the lower bound. A NaN let through into yaw or pitch would
// stay there, since each later ease starts from the previous value.
TEST(LookStep, NotANumberClampsToTheLowerBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Look look = fresh_look();
    look_step(&look, SETTLE, {nan, nan, nan}, {0, 0, 0}, 0.0f, face(0, 9), true);
    EXPECT_EQ(look.yaw, -80.0f);
    EXPECT_EQ(look.pitch, -35.0f);
}

TEST(LookStep, AttentionRisesInOneSecondAndFallsInPointSeven)
{
    const Vector3 w = {0, 0, 0};
    const Vector3 eye = eye_at(w, 0, 0);
    Look look = fresh_look();
    look.presence = 1.0f;
    for (int frame = 1; frame <= 60; frame++) {
        look_step(&look, DT, eye, w, 0.0f, face(0, 9), true);
        if (frame == 30) { EXPECT_NEAR(look.attention, 0.5f, 1e-4f); }
        if (frame == 59) { EXPECT_LT(look.attention, 1.0f); }
    }
    EXPECT_NEAR(look.attention, 1.0f, 1e-5f);
    // Sixty single-precision additions of 1/60 may end slightly off 1. One more frame takes the
    // sum past the top, where the clamp makes it exactly 1.
    look_step(&look, DT, eye, w, 0.0f, face(0, 9), true);
    EXPECT_EQ(look.attention, 1.0f);

    // Presence held at 0 (a long step each frame would move it; hold it by hand).
    Look fall = fresh_look();
    fall.attention = 1.0f;
    // At 1/0.7 a second, attention loses 1/42 each frame. It is still above zero after 41 frames,
    // and the 43rd leaves room for rounding so that the clamp gives exactly 0.
    for (int frame = 1; frame <= 43; frame++) {
        fall.presence = 0.0f;
        look_step(&fall, DT, eye, w, 0.0f, face(0, 9), false);
        if (frame == 41) { EXPECT_GT(fall.attention, 0.0f); }
    }
    EXPECT_EQ(fall.attention, 0.0f);

    // At presence 1/1.7 it holds still.
    Look hold = fresh_look();
    hold.attention = 0.4f;
    hold.presence = 1.0f / 1.7f;
    const float before = hold.attention;
    look_step(&hold, 0.0f, eye, w, 0.0f, face(0, 9), false);
    EXPECT_NEAR(hold.attention, before, 1e-6f);
}

TEST(LookUpdate, WithoutFaceTrackingNoFaceIsEverFresh)
{
    // As in screenshot mode: face tracking never started.
    Look look = fresh_look();
    look.presence = 1.0f;
    look.yaw = 20.0f;
    FaceSample sample;
    // One step of 1/6 s at the fade rate of 6 a second leaves e^-1 of the presence. Yaw keeps its
    // 20 degrees although the camera is straight ahead.
    EXPECT_FALSE(look_update(&look, 1.0f / 6.0f, {0, 2, 3}, {0, 0, 0}, 0.0f, &sample));
    EXPECT_FALSE(sample.seen);
    EXPECT_NEAR(look.presence, expf(-1.0f), 1e-4f);
    EXPECT_EQ(look.yaw, 20.0f);
}

// Root, Torso, Neck, Head in a vertical line, a nose ahead of the head, a
// hand on the torso, a foot on the root.
struct Rig {
    SyntheticSkeleton skeleton;
    std::vector<Transform> pose;
    Rig()
    {
        add_bone(&skeleton, "Root", -1);   // 0
        add_bone(&skeleton, "Foot", 0);    // 1
        add_bone(&skeleton, "Torso", 0);   // 2
        add_bone(&skeleton, "Hand", 2);    // 3
        add_bone(&skeleton, "Neck", 2);    // 4
        add_bone(&skeleton, "Head", 4);    // 5
        add_bone(&skeleton, "Nose", 5);    // 6
        const Vector3 at[] = {{0, 0, 0}, {0.1f, 0.05f, 0.1f}, {0, 1, 0}, {0.3f, 1.3f, 0}, {0, 1.5f, 0},
                              {0, 1.6f, 0}, {0, 1.6f, 0.1f}};
        // Places and rotations are in model space, not relative to the parent, so turning a bone
        // must also carry everything below it. The index of each entry matches the order of the
        // add_bone calls above.
        for (const Vector3& p : at) pose.push_back({p, {0, 0, 0, 1}, {1, 1, 1}});
        // The hand is held turned about z, so that the order of turns shows.
        pose[3].rotation = HAND_ROTATION;
    }
    static constexpr Quaternion HAND_ROTATION = {0, 0, 0.25881904f, 0.96592583f};  // 30 degrees
};

static Look rig_look(Rig* rig, float yaw, float pitch, float presence)
{
    Look look = fresh_look();
    // Torso, Neck and Head in the order look_init stores them, given here as indices into Rig's
    // list.
    look.bones[0] = 2;
    look.bones[1] = 4;
    look.bones[2] = 5;
    // Borrowed from the rig: it must outlive the Look, and its pose vector must not grow
    // meanwhile, or this pointer dangles.
    look.pose = rig->pose.data();
    look.pose_count = (int64_t)rig->pose.size();
    look.yaw = yaw;
    look.pitch = pitch;
    look.presence = presence;
    return look;
}

static void expect_near(Vector3 a, Vector3 b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

static Quaternion about_y(float degrees)
{
    // A quaternion holds half the angle: 90 degrees becomes sin 45 and cos 45, about 0.7071 in
    // both y and w.
    const float h = degrees * 0.017453292f / 2;
    return {0, sinf(h), 0, cosf(h)};
}

static void expect_near(Quaternion a, Quaternion b, const std::string& what)
{
    // q and -q are one rotation.
    const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, sign * b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, sign * b.z, 1e-5f) << what;
    EXPECT_NEAR(a.w, sign * b.w, 1e-5f) << what;
}

// Of the 90 degrees the torso takes 15 % (13.5), the neck brings the total to half (45) and the
// head to the whole. Bones off the chain follow their parent: the hand goes with the torso, the
// nose with the head, and the foot stays with the root.
TEST(LookApply, TurnsSpreadInSharesDownTheChain)
{
    Rig rig;
    Look look = rig_look(&rig, 90.0f, 0.0f, 1.0f);
    look_apply(&look, rig.skeleton.bones.data(), (int)rig.skeleton.bones.size());
    const float a = 13.5f * 0.017453292f;  // the torso's share of 90 degrees
    expect_near(rig.pose[0].translation, {0, 0, 0}, "root");
    expect_near(rig.pose[1].translation, {0.1f, 0.05f, 0.1f}, "foot");
    expect_near(rig.pose[1].rotation, {0, 0, 0, 1}, "foot turn");
    expect_near(rig.pose[2].rotation, about_y(13.5f), "torso");
    expect_near(rig.pose[3].translation, {0.3f * cosf(a), 1.3f, -0.3f * sinf(a)}, "hand");
    // Taken in model space: the torso's turn after the hand's own.
    const Quaternion t = about_y(13.5f), h = Rig::HAND_ROTATION;
    // The product t * h, which applies the hand's own rotation first. The reverse order differs
    // only in the sign of x, here about +0.030, so this component tells the two apart.
    expect_near(rig.pose[3].rotation,
                {t.w * h.x + t.x * h.w + t.y * h.z - t.z * h.y, t.w * h.y - t.x * h.z + t.y * h.w + t.z * h.x,
                 t.w * h.z + t.x * h.y - t.y * h.x + t.z * h.w, t.w * h.w - t.x * h.x - t.y * h.y - t.z * h.z},
                "hand turn");
    expect_near(rig.pose[4].rotation, about_y(45.0f), "neck");
    expect_near(rig.pose[5].rotation, about_y(90.0f), "head");
    expect_near(rig.pose[5].translation, {0, 1.6f, 0}, "head stays over the neck");
    // +Z turns toward +X.
    expect_near(rig.pose[6].translation, {0.1f, 1.6f, 0}, "nose");
    expect_near(rig.pose[6].rotation, about_y(90.0f), "nose turn");
}

// At yaw 90 the nose lies along the model's x axis, so a nod about the unturned axis would not
// lift it at all. The expected rise of 0.1 sin 30, the same at each yaw, requires the axis to turn
// with the head.
TEST(LookApply, OnlyTheHeadNodsAboutItsTurnedAxis)
{
    const float p = 30.0f * 0.017453292f;
    const struct {
        float yaw;
        Vector3 nose;  // relative to the head
    } cases[] = {
        {0.0f, {0, 0.1f * sinf(p), 0.1f * cosf(p)}},
        {90.0f, {0.1f * cosf(p), 0.1f * sinf(p), 0}},
        {-90.0f, {-0.1f * cosf(p), 0.1f * sinf(p), 0}},
    };
    for (const auto& c : cases) {
        Rig rig;
        Look look = rig_look(&rig, c.yaw, 30.0f, 1.0f);
        look_apply(&look, rig.skeleton.bones.data(), (int)rig.skeleton.bones.size());
        const Vector3 head = rig.pose[5].translation;
        expect_near({rig.pose[6].translation.x - head.x, rig.pose[6].translation.y - head.y,
                     rig.pose[6].translation.z - head.z},
                    c.nose, "nose");
        expect_near(rig.pose[4].rotation, about_y(c.yaw / 2), "the neck only turns");
        const float a = c.yaw * 0.15f * 0.017453292f;
        expect_near(rig.pose[3].translation, {0.3f * cosf(a), 1.3f, -0.3f * sinf(a)}, "the hand only turns");
    }
    // Presence scales the nod as well as the turn.
    Rig half;
    // Half presence of a 60 degree pitch is a nod of 30, the angle p already stands for.
    Look look = rig_look(&half, 0.0f, 60.0f, 0.5f);
    look_apply(&look, half.skeleton.bones.data(), (int)half.skeleton.bones.size());
    expect_near(half.pose[6].translation, {0, 1.6f + 0.1f * sinf(p), 0.1f * cosf(p)}, "half presence");
}

TEST(LookApply, WithoutPresenceThePoseIsUnchanged)
{
    Rig rig;
    const std::vector<Transform> before = rig.pose;
    // Yaw and pitch are left well away from zero, so presence alone must cancel the turn. The copy
    // is taken first because look_apply changes the pose in place.
    Look look = rig_look(&rig, 70.0f, 20.0f, 0.0f);
    look_apply(&look, rig.skeleton.bones.data(), (int)rig.skeleton.bones.size());
    for (size_t j = 0; j < before.size(); j++) {
        expect_near(rig.pose[j].translation, before[j].translation, "bone " + std::to_string(j));
        expect_near(rig.pose[j].rotation, before[j].rotation, "bone " + std::to_string(j));
    }
}

// The exit code means something only after a normal exit, so that is tested first. A process
// killed by a signal does not count as the expected failure.
static bool failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(LookInit, FindsTheLastOfEachBoneAndAllocatesThePose)
{
    SyntheticSkeleton skeleton;
    // Head occurs at 1 and 4, and the later one must win. "Necks" and "neck" come after the real
    // Neck, so a prefix match or one that ignores case would pick the wrong index.
    for (const char* name : {"Root", "Head", "Torso", "Neck", "Head", "Necks", "neck"}) add_bone(&skeleton, name, 0);
    const Look look = look_init(model_with(&skeleton));
    EXPECT_EQ(look.bones[0], 2);
    EXPECT_EQ(look.bones[1], 3);
    EXPECT_EQ(look.bones[2], 4);
    ASSERT_EQ(look.pose_count, 7);
    ASSERT_NE(look.pose, nullptr);
    // The buffer starts zeroed, not as identity transforms: a scale of 0 would collapse a bone, so
    // a pose has to be written before it is used.
    for (int j = 0; j < 7; j++) EXPECT_EQ(look.pose[j].scale.x, 0.0f);
    EXPECT_EQ(look.yaw, 0.0f);
    EXPECT_EQ(look.presence, 0.0f);
    EXPECT_EQ(look.attention, 0.0f);
    EXPECT_EQ(look.cam_turn, 0.0f);
}

TEST(LookInitDeathTest, TheFirstMissingBoneIsNamed)
{
    // This style runs the test binary afresh for each death check instead of continuing from a
    // bare fork, which matters when the process may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        std::vector<const char*> names;
        const char* message;
    } cases[] = {
        {{"Torso", "neck", "Head"}, "^no Neck bone\n$"},
        {{"Root"}, "^no Torso bone\n$"},
        {{"Torso", "Neck", "Head.001"}, "^no Head bone\n$"},
        {{}, "^no Torso bone\n$"},
    };
    for (const auto& c : cases) {
        SyntheticSkeleton skeleton;
        for (const char* name : c.names) add_bone(&skeleton, name, -1);
        // look_init must end the process itself with a non-zero code. The pattern is anchored at
        // both ends, so stderr may hold this one message and nothing else; with all three bones
        // missing, Torso is the one named.
        EXPECT_EXIT(look_init(model_with(&skeleton)), failed, c.message) << c.message;
    }
}
