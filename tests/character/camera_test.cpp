// The follow camera and the angle helpers it shares with the look controller.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera.h"
#include "world.h"

// The step each simulated frame passes to the camera. Expected orbit angles include it even on a
// first frame, because the clock advances before the camera is placed.
static const float DT = 1.0f / 60.0f;
// The walker's first place on the path, heading about -59.2 degrees.
static const Vector3 START = {3.2324164f, 0.0f, 3.0550504f};
static const float START_HEADING = -59.237f;

// The tolerance holds per axis and not for the distance between the points, so a tolerance of 0
// demands equal components.
static void expect_near(Vector3 a, Vector3 b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

static float length(Vector3 a, Vector3 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(Wrap, HalvesGoAwayFromZero)
{
    // The expected values fit in - 360 * round(in / 360) with halves rounded away from zero. 540 /
    // 360 = 1.5 rounds to 2 and leaves -180, while -540 rounds to -2 and leaves 180. Hence 180 and
    // -180 swap signs instead of staying put.
    const struct {
        float in, out;
    } cases[] = {
        {0.0f, 0.0f},    {179.5f, 179.5f}, {180.0f, -180.0f}, {-180.0f, 180.0f}, {190.0f, -170.0f},
        {-190.0f, 170.0f}, {359.0f, -1.0f}, {540.0f, -180.0f}, {-540.0f, 180.0f}, {725.0f, 5.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(wrap(c.in), c.out) << c.in;
}

TEST(Easing, SmoothstepAndTheStepFraction)
{
    EXPECT_EQ(smoothstep_unclamped(0.0f), 0.0f);
    EXPECT_EQ(smoothstep_unclamped(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(smoothstep_unclamped(0.5f), 0.5f);
    // 3t^2 - 2t^3 at t = 0.25 is 0.1875 - 0.03125 = 0.15625, the blend weight that the partial
    // attention tests below rely on.
    EXPECT_FLOAT_EQ(smoothstep_unclamped(0.25f), 0.15625f);
    // The fraction is 1 - exp(-rate * dt); a rate of 6 over a sixth of a second makes the exponent
    // exactly -1.
    EXPECT_FLOAT_EQ(ease(6.0f, 1.0f / 6.0f), 1.0f - expf(-1.0f));
    EXPECT_EQ(ease(9.0f, 0.0f), 0.0f);
}

static CameraInput interactive(Vector3 walker, float heading)
{
    // The frame number stays 1 however often this input is reused, so in interactive runs time
    // passes only through DT.
    return {DT, false, 1, walker, heading};
}

// What the camera carries between frames, as the frame loop holds it: its
// clock, and the look record whose attention it reads and whose cam_turn it keeps.
struct Follow {
    FollowCamera camera;
    Look look;
};

// elapsed is the clock before the next frame. Look fields other than the two set here start at
// zero.
static Follow follow(float elapsed, float cam_turn, float attention)
{
    Follow f = {{elapsed}, {}};
    f.look.cam_turn = cam_turn;
    f.look.attention = attention;
    return f;
}

// Both records go in by pointer, so the clock and cam_turn written by one call are the starting
// state of the next.
static Camera3D place(Follow* f, const CameraInput& in) { return place_camera(&f->camera, &f->look, in); }

TEST(FollowCamera, FirstInteractiveFrameIsOnTheOrbit)
{
    Follow f = follow(0.0f, 0.0f, 0.0f);
    const Camera3D c = place(&f, interactive(START, START_HEADING));
    EXPECT_FLOAT_EQ(f.camera.elapsed, DT);
    expect_near(c.position, {9.2f, 6.2f, 9.9f}, 0.05f, "position");
    // One step is already on the clock: alpha is about 0.75117, which gives x = 9.21 and z = 9.87,
    // within 0.05 of the rounded figures above.
    const float alpha = 0.75f + 0.07f * DT;
    expect_near(c.position, {13.5f * sinf(alpha), 6.2f, 13.5f * cosf(alpha)}, 1e-4f, "orbit");
    expect_near(c.target, {0.35f * START.x, 0.8f, 0.35f * START.z}, 1e-4f, "target");
    expect_near(c.up, {0, 1, 0}, 0, "up");
    EXPECT_EQ(c.fovy, 40.0f);
    EXPECT_EQ(c.projection, CAMERA_PERSPECTIVE);
    EXPECT_EQ(f.look.cam_turn, 0.0f);
}

TEST(FollowCamera, WithoutAttentionTheInteractiveCameraIsTheOrbit)
{
    // The walkers stand at different places, headings and times, and one is at height 0.1. The
    // target still stays at 0.8 and the position ignores the walker. At 100 s alpha is about 7.75,
    // past a full turn.
    const struct {
        Vector3 walker;
        float heading;
        float elapsed;
    } cases[] = {
        {START, START_HEADING, 0.0f}, {{0.0f, 0.1f, 3.9f}, -90.0f, 20.0f},
        {{-5.2f, 0.0f, 0.0f}, 180.0f, 45.5f}, {{0.0f, 0.0f, -3.9f}, 90.0f, 100.0f},
    };
    for (const auto& c : cases) {
        Follow f = follow(c.elapsed, 0.0f, 0.0f);
        const Camera3D cam = place(&f, interactive(c.walker, c.heading));
        // Read after place, since the camera uses the clock that already includes this frame's
        // step.
        const float alpha = 0.07f * f.camera.elapsed + 0.75f;
        expect_near(cam.position, {13.5f * sinf(alpha), 6.2f, 13.5f * cosf(alpha)}, 1e-4f, "position");
        expect_near(cam.target, {0.35f * c.walker.x, 0.8f, 0.35f * c.walker.z}, 1e-5f, "target");
        EXPECT_EQ(f.look.cam_turn, 0.0f);
    }
}

TEST(FollowCamera, ScreenshotCloseUpThenOrbitFromFrame100)
{
    // The offset turns with the heading h as (4.2 cos h + 2 sin h, 1.8, -4.2 sin h + 2 cos h): 2 m
    // along the heading and 4.2 m to the side. In the last case -1.03388 is -59.237 degrees in
    // radians.
    const struct {
        float heading;
        Vector3 offset;  // from the walker
    } cases[] = {
        {0.0f, {4.2f, 1.8f, 2.0f}},
        {90.0f, {2.0f, 1.8f, -4.2f}},
        {180.0f, {-4.2f, 1.8f, -2.0f}},
        {-59.237f, {4.2f * cosf(-1.03388f) + 2 * sinf(-1.03388f), 1.8f, -4.2f * sinf(-1.03388f) + 2 * cosf(-1.03388f)}},
    };
    // A height other than zero tells the two views apart: the close-up adds it to position and
    // target, the orbit keeps its fixed 6.2 and 0.8.
    const Vector3 w = {1.0f, 0.25f, -2.0f};
    for (const auto& c : cases) {
        // Frame 99 is the last one with the close-up; the block after this loop takes frame 100,
        // the first with the orbit.
        for (int64_t frame : {int64_t(1), int64_t(30), int64_t(99)}) {
            Follow f = follow(frame * DT, 0.0f, 1.0f);
            const Camera3D cam = place(&f, {DT, true, frame, w, c.heading});
            expect_near(cam.position, {w.x + c.offset.x, w.y + c.offset.y, w.z + c.offset.z}, 1e-4f, "close-up");
            expect_near(cam.target, {w.x, w.y + 0.9f, w.z}, 1e-6f, "close-up target");
            EXPECT_EQ(cam.fovy, 40.0f);
            EXPECT_EQ(f.look.cam_turn, 0.0f);
        }
        Follow f = follow(99 * DT, 0.0f, 1.0f);
        const Camera3D cam = place(&f, {DT, true, 100, w, c.heading});
        const float alpha = 0.07f * f.camera.elapsed + 0.75f;
        expect_near(cam.position, {13.5f * sinf(alpha), 6.2f, 13.5f * cosf(alpha)}, 1e-5f, "orbit");
        expect_near(cam.target, {0.35f * w.x, 0.8f, 0.35f * w.z}, 1e-6f, "orbit target");
        // Even with attention, screenshot mode never swings.
        EXPECT_EQ(f.look.cam_turn, 0.0f);
    }
}

TEST(ScreenshotRun, SavesFourFramesAndShowsTheCloseUpUntilFrame100)
{
    std::vector<int64_t> saved;
    // Running ten frames past the last shot would reveal a save made too late.
    for (int64_t frame = 1; frame <= LAST_SHOT_FRAME + 10; frame++)
        if (shot_saved(frame)) saved.push_back(frame);
    EXPECT_EQ(saved, (std::vector<int64_t>{30, 48, 240, 600}));
    EXPECT_EQ(LAST_SHOT_FRAME, 600);
    for (int64_t frame : {1, 30, 48, 99}) EXPECT_EQ(shot_view(frame), CloseUpView) << frame;
    for (int64_t frame : {100, 240, 600}) EXPECT_EQ(shot_view(frame), OrbitView) << frame;
}

TEST(FollowCamera, ElapsedIsTheSinglePrecisionSumOfSteps)
{
    Follow f = follow(0.0f, 0.0f, 0.0f);
    Camera3D cam = {};
    // The clock also runs during the 99 close-up frames, so at frame 240 the orbit stands where
    // 240 steps have taken it and not where 141 would.
    for (int64_t frame = 1; frame <= 240; frame++) cam = place(&f, {DT, true, frame, START, START_HEADING});
    // Adding the rounded step 240 times ends just under 4. The single product 240 * DT does not
    // fall below 4, so this check tells a running sum from a multiplication.
    EXPECT_LT(f.camera.elapsed, 4.0f);
    EXPECT_GT(f.camera.elapsed, 4.0f - 1e-4f);
    const float alpha = 0.07f * f.camera.elapsed + 0.75f;
    EXPECT_NEAR(alpha, 1.03f, 1e-3f);
    expect_near(cam.position, {13.5f * sinf(alpha), 6.2f, 13.5f * cosf(alpha)}, 1e-5f, "orbit at 240");
}

// The bearing of `to` seen from `from`, degrees, from +Z toward +X.
static float bearing(Vector3 from, Vector3 to) { return atan2f(to.x - from.x, to.z - from.z) * 57.29578f; }

// The orbit's bearing from the walker in the frame after `elapsed`: where the
// camera stands without attention.
static float orbit_bearing(float elapsed, Vector3 walker)
{
    Follow probe = follow(elapsed, 0.0f, 0.0f);
    return bearing(walker, place(&probe, interactive(walker, 0.0f)).position);
}

// Heading for which that orbit is `delta` degrees off it.
static float heading_for(float elapsed, Vector3 walker, float delta)
{
    return wrap(orbit_bearing(elapsed, walker) - delta);
}

TEST(FollowCamera, EngagedSwingGoesToTheNearerLimit)
{
    const struct {
        float delta;  // orbit bearing off the heading at the start
        float limit;
    } cases[] = {{170.0f, 55.0f}, {-170.0f, -55.0f}, {100.0f, 55.0f}, {-60.0f, -55.0f}};
    const Vector3 w = {0.5f, 0.0f, -1.0f};
    const Vector3 head = {w.x, w.y + 1.5749999f, w.z};
    for (const auto& c : cases) {
        Follow f = follow(0.0f, 0.0f, 1.0f);
        const float heading = heading_for(0.0f, w, c.delta);
        const float excess = c.limit - c.delta;
        Camera3D cam = {};
        float off = c.delta;  // the camera's bearing off the walker's heading
        for (int frame = 1; frame <= 60; frame++) {
            cam = place(&f, interactive(w, heading));
            off = wrap(bearing(head, cam.position) - heading);
            // The swing closes the excess at 5 a second: to about 37 % of it
            // in 0.2 s and 5 % in 0.6 s. The orbit, which never stops (about
            // 4.4 degrees a second here), adds a degree or so either way.
            if (frame == 12) { EXPECT_NEAR(c.limit - off, 0.368f * excess, 1.5f) << c.delta; }
            if (frame == 36) { EXPECT_NEAR(c.limit - off, 0.050f * excess, 1.5f) << c.delta; }
        }
        // After a second the camera is at the limit; the orbit may have
        // carried it inside or, toward the far side, keeps it lagging a little behind.
        EXPECT_EQ(off > 0, c.limit > 0) << c.delta;
        EXPECT_GE(fabsf(off), 49.0f) << c.delta;
        EXPECT_LE(fabsf(off), 57.0f) << c.delta;
        // The swing is cam_turn, taken toward the nearer limit: the camera
        // stands that far round from the orbit.
        const float cam_turn = f.look.cam_turn;
        EXPECT_LT(fabsf(cam_turn), fabsf(excess) + 5.0f) << c.delta;
        EXPECT_EQ(cam_turn > 0, excess > 0) << c.delta;
        EXPECT_NEAR(wrap(bearing(head, cam.position) - orbit_bearing(f.camera.elapsed - DT, w)), cam_turn, 0.1f)
            << c.delta;
        // Fully engaged: 2.3 m from the head point, 4 degrees above it, aiming at the face.
        EXPECT_NEAR(length(cam.position, head), 2.3f, 1e-4f) << c.delta;
        EXPECT_NEAR(cam.position.y - head.y, 2.3f * sinf(0.06981317f), 1e-4f) << c.delta;
        expect_near(cam.target, {w.x, w.y + 1.5749999f - 0.08f, w.z}, 1e-5f, "face");
    }
}

TEST(FollowCamera, WithinTheLimitsTheSwingLeavesCamTurnAlone)
{
    const Vector3 w = {-2.0f, 0.0f, 3.0f};
    for (float delta : {0.0f, 30.0f, -54.0f}) {
        Follow f = follow(0.0f, 0.0f, 1.0f);
        place(&f, interactive(w, heading_for(0.0f, w, delta)));
        EXPECT_EQ(f.look.cam_turn, 0.0f) << delta;
    }
}

TEST(FollowCamera, CamTurnReturnsToZeroAsAttentionFalls)
{
    // A swing of 40 degrees, the orbit straight ahead of the walker: within
    // the limits, so only the return moves it. Without attention it returns
    // at 4 a second, to about 37 % in a quarter of a second and 5 % in three
    // quarters; at attention 0.25 (smoothstep 0.156) at (1 - 0.156)^2 of
    // that rate, to about 49 % in the quarter; at full attention not at all.
    const struct {
        float attention;
        int frames;
        float left;  // share of the swing
    } cases[] = {{0.0f, 15, 0.368f}, {0.0f, 45, 0.050f}, {0.25f, 15, 0.491f}, {1.0f, 15, 1.0f}};
    const Vector3 w = {0.5f, 0.0f, -1.0f};
    for (const auto& c : cases) {
        Follow f = follow(3.0f, 40.0f, c.attention);
        const float heading = heading_for(3.0f, w, 0.0f);
        for (int frame = 0; frame < c.frames; frame++) place(&f, interactive(w, heading));
        EXPECT_NEAR(f.look.cam_turn / 40.0f, c.left, 0.005f) << c.attention << " after " << c.frames << " frames";
    }
    Follow f = follow(3.0f, 40.0f, 0.0f);
    for (int frame = 0; frame < 300; frame++) place(&f, interactive(START, START_HEADING));
    EXPECT_NEAR(f.look.cam_turn, 0.0f, 1e-3f);
}

TEST(FollowCamera, PartialAttentionBlendsDistanceElevationAndTarget)
{
    const Vector3 w = {1.5f, 0.2f, -2.5f};
    const Vector3 head = {w.x, w.y + 1.5749999f, w.z};
    Follow f = follow(0.0f, 0.0f, 0.25f);
    const float heading = heading_for(0.0f, w, 10.0f);
    const Camera3D cam = place(&f, interactive(w, heading));
    const float s = 0.15625f;  // smoothstep(0.25)
    const float alpha = 0.07f * DT + 0.75f;
    const Vector3 orbit = {13.5f * sinf(alpha), 6.2f, 13.5f * cosf(alpha)};
    const float dist = length(orbit, head);
    EXPECT_NEAR(length(cam.position, head), dist * powf(2.3f / dist, s), 1e-4f);
    const double beta = asin((orbit.y - head.y) / dist);
    EXPECT_NEAR(asin((cam.position.y - head.y) / length(cam.position, head)), beta * (1 - s) + 0.06981317 * s, 1e-5);
    expect_near(cam.target, {(1 - s) * 0.35f * w.x + s * w.x, (1 - s) * 0.8f + s * (head.y - 0.08f),
                             (1 - s) * 0.35f * w.z + s * w.z}, 1e-5f, "target");
    EXPECT_EQ(f.look.cam_turn, 0.0f);
}

TEST(FollowCamera, OrbitStillTurnsAtItsSpeedAfterSevenDays)
{
    // A week of 1/60 s frames on the interactive orbit with no viewer: a
    // float clock that only grows has frozen by then. Over each of the last
    // ten seconds the camera's bearing about the origin, which on the orbit
    // is the orbit's angle, must advance by 0.07 radians.
    const int64_t frames = int64_t(7) * 24 * 3600 * 60;
    const int64_t measured_seconds = 10;
    Follow f = follow(0.0f, 0.0f, 0.0f);
    std::vector<double> bearings;
    for (int64_t frame = 1; frame <= frames; frame++) {
        const Camera3D cam = place(&f, interactive(START, START_HEADING));
        const int64_t left = frames - frame;
        if (left <= measured_seconds * 60 && left % 60 == 0)
            bearings.push_back(atan2((double)cam.position.x, (double)cam.position.z));
    }
    ASSERT_EQ(bearings.size(), size_t(measured_seconds + 1));
    for (size_t i = 1; i < bearings.size(); i++) {
        const double advance = std::remainder(bearings[i] - bearings[i - 1], 2 * M_PI);
        EXPECT_NEAR(advance, 0.07, 0.07 * 1e-3) << "second " << i << " of the last " << measured_seconds;
    }
}
