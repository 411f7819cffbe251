#include "camera.h"

#include <cmath>

#include <raymath.h>

#include "world.h"

static const float ORBIT_RADIUS = 13.5f;
static const float ORBIT_HEIGHT = 6.2f;
static const float ORBIT_SPEED = 0.07f;  // radians per second
static const float ORBIT_START = 0.75f;  // radians
// One turn of the orbit, seconds: 89.76, the float nearest 2 pi / ORBIT_SPEED.
static const float ORBIT_PERIOD = (float)(6.283185307179586 / (double)ORBIT_SPEED);
static const float ORBIT_TARGET_SHARE = 0.35f;
static const float ORBIT_TARGET_HEIGHT = 0.8f;
static const float FOVY = 40.0f;
static const float ENGAGED_DISTANCE = 2.3f;
static const double ENGAGED_ELEVATION = 0.06981317;  // 4 degrees
static const float FACE_DROP = 0.08f;
static const float SWING_LIMIT = 55.0f;  // degrees off the walker's heading
static const float SWING_RATE = 5.0f;
static const float RETURN_RATE = 4.0f;
static const float CLOSE_SIDE = 4.2f;
static const float CLOSE_AHEAD = 2.0f;
static const float CLOSE_HEIGHT = 1.8f;
static const float CLOSE_TARGET_HEIGHT = 0.9f;

ShotView shot_view(int64_t frame_number)
{
    ShotView view = SHOT_RUN[0].view;
    // The last row at or before the frame wins, so SHOT_RUN has to be in ascending frame order; a
    // frame before the first row gets the first row's view.
    for (const ShotFrame& row : SHOT_RUN)
        if (row.frame <= frame_number) view = row.view;
    return view;
}

bool shot_saved(int64_t frame_number)
{
    for (const ShotFrame& row : SHOT_RUN)
        if (row.frame == frame_number) return row.saved;
    return false;
}

Camera3D place_camera(FollowCamera* follow, Look* look, const CameraInput& in)
{
    follow->elapsed += in.dt;
    // A float sum that only grows loses its last bits: after nine hours a
    // 1/60 s step rounds to 1/64 s, after three and a half days to 1/32 s,
    // and after six days no step changes it. Folded back by a whole turn,
    // which leaves the orbit where it was, the clock keeps the precision of
    // its first turn for as long as the program runs. fmodf is exact; the
    // float turn is 8e-8 radians short of a whole one, 6e-4 radians a week.
    if (follow->elapsed >= ORBIT_PERIOD) follow->elapsed = fmodf(follow->elapsed, ORBIT_PERIOD);
    const Vector3 w = in.walker_position;

    const float alpha = ORBIT_SPEED * follow->elapsed + ORBIT_START;
    const Vector3 orbit = {ORBIT_RADIUS * sinf(alpha), ORBIT_HEIGHT, ORBIT_RADIUS * cosf(alpha)};
    const Vector3 orbit_target = {ORBIT_TARGET_SHARE * w.x, ORBIT_TARGET_HEIGHT, ORBIT_TARGET_SHARE * w.z};
    Camera3D camera = {};
    camera.position = orbit;
    camera.target = orbit_target;
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = FOVY;
    camera.projection = CAMERA_PERSPECTIVE;

    if (in.shots) {
        // The first pictures are close-ups beside the walker, the later ones the orbit.
        if (shot_view(in.frame_number) == CloseUpView) {
            const float h = in.heading * DEG2RAD;
            const float ch = cosf(h);
            const float sh = sinf(h);
            camera.position = {w.x + CLOSE_SIDE * ch + CLOSE_AHEAD * sh, w.y + CLOSE_HEIGHT,
                               w.z - CLOSE_SIDE * sh + CLOSE_AHEAD * ch};
            camera.target = {w.x, w.y + CLOSE_TARGET_HEIGHT, w.z};
        }
        return camera;
    }

    // Engagement: with attention the camera swings in front of the walker and
    // closes in on its face; without it this gives back the orbit.
    const float s = smoothstep_unclamped(look->attention);
    const Vector3 head = {w.x, w.y + HEAD_HEIGHT, w.z};
    const Vector3 v = {orbit.x - head.x, orbit.y - head.y, orbit.z - head.z};
    const float dist = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    const float phi = atan2f(v.x, v.z) * TO_DEG;
    const double beta = asin((double)v.y / (double)dist);

    float cam_turn = look->cam_turn;
    const float delta = wrap(phi + cam_turn - in.heading);
    const float excess = Clamp(delta, -SWING_LIMIT, SWING_LIMIT) - delta;
    cam_turn = wrap(cam_turn + (1.0f - expf(-SWING_RATE * s * in.dt)) * excess);
    cam_turn = cam_turn * expf(-RETURN_RATE * (1.0f - s) * (1.0f - s) * in.dt);
    look->cam_turn = cam_turn;

    const float distance = dist * powf(ENGAGED_DISTANCE / dist, s);
    const double epsilon = beta * (1.0 - s) + ENGAGED_ELEVATION * s;
    const float psi = (phi + cam_turn) * DEG2RAD;
    const float ce = (float)cos(epsilon);
    camera.position = {head.x + distance * sinf(psi) * ce, head.y + distance * (float)sin(epsilon),
                       head.z + distance * cosf(psi) * ce};
    const Vector3 face = {w.x, w.y + HEAD_HEIGHT - FACE_DROP, w.z};
    // Not raymath's Vector3Lerp: a + (b - a) s rounds differently from this blend.
    camera.target = {(1.0f - s) * orbit_target.x + s * face.x, (1.0f - s) * orbit_target.y + s * face.y,
                     (1.0f - s) * orbit_target.z + s * face.z};
    return camera;
}

void reset_camera(FollowCamera* camera, Look* look)
{
    camera->elapsed = 0.0f;
    look->cam_turn = 0.0f;
}
