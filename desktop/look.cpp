#include "look.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <raymath.h>

#include "character.h"
#include "fatal.h"
#include "world.h"

static const float DEAD_ZONE = 5.0f;       // degrees off the viewer's angles
static const float FULL_PRESENCE = 30.0f;  // face angle, degrees, still fully present
static const float NO_PRESENCE = 60.0f;
static const float PRESENCE_RATE = 6.0f;
static const float ANGLE_RATE = 9.0f;
static const float TURN_MIN = -80.0f, TURN_MAX = 80.0f;
static const float TILT_MIN = -35.0f, TILT_MAX = 40.0f;
static const float BEHIND = 150.0f;
static const float BEHIND_SPAN = 200.0f;
static const float ATTENTION_FALL = 0.7f;

static float sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

// A value that is not a number lands on the lower bound.
static float clamp_low(float v, float lo, float hi)
{
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

static float dead_zone(float angle)
{
    return sign(angle) * fmaxf(fabsf(angle) - DEAD_ZONE, 0.0f);
}

Look look_init(const Model& model)
{
    Look look;
    memset(&look, 0, sizeof look);
    const int count = model.skeleton.boneCount;
    // The Look record owns the pose buffer for the whole run and never frees
    // it; sample_walk, look_apply and pose_character work in it every frame.
    look.pose = (Transform*)calloc(count > 0 ? count : 1, sizeof(Transform));
    look.pose_count = count;
    for (int k = 0; k < 3; k++) {
        look.bones[k] = find_bone(model.skeleton.bones, count, LOOK_BONES[k]);
        if (look.bones[k] < 0) fatal("no %s bone", LOOK_BONES[k]);
    }
    return look;
}

void look_reset(Look* look)
{
    look->yaw = look->pitch = look->presence = look->side = look->attention = 0.0f;
}

void look_step(Look* look, float dt, Vector3 eye, Vector3 walker_position, float heading,
               const FaceSample& sample, bool fresh)
{
    const float turn = dead_zone(sample.turn);
    const float up = dead_zone(sample.up);

    float target = 0.0f;
    if (fresh) {
        const float m = fmaxf(fabsf(turn), fabsf(up));
        const float x = clamp_low((NO_PRESENCE - m) / (NO_PRESENCE - FULL_PRESENCE), 0.0f, 1.0f);
        target = smoothstep_unclamped(x);
    }
    look->presence += (target - look->presence) * ease(PRESENCE_RATE, dt);

    // Without a fresh face the angles hold, so the turn fades back in from them.
    if (fresh) {
        const float dx = eye.x - walker_position.x;
        const float dz = eye.z - walker_position.z;
        float t = wrap(atan2f(dx, dz) * TO_DEG - turn - heading);
        // Nearly behind the character the bearing flips sides at ±180; keep
        // turning the way it already turns rather than swinging across.
        if (fabsf(t) > BEHIND && look->side != 0.0f && 360.0f - fabsf(t) < BEHIND_SPAN && sign(t) != look->side)
            t += look->side * 360.0f;
        look->side = sign(t);
        const float head_y = walker_position.y + HEAD_HEIGHT;
        float p = atan2f(eye.y - head_y, sqrtf(dx * dx + dz * dz)) * TO_DEG + up;
        t = clamp_low(t, TURN_MIN, TURN_MAX);
        p = clamp_low(p, TILT_MIN, TILT_MAX);
        const float k = ease(ANGLE_RATE, dt);
        look->yaw += (t - look->yaw) * k;
        look->pitch += (p - look->pitch) * k;
    }

    const float presence = look->presence;
    look->attention = clamp_low(look->attention + dt * (presence - (1.0f - presence) / ATTENTION_FALL), 0.0f, 1.0f);
}

bool look_update(Look* look, float dt, Vector3 eye, Vector3 walker_position, float heading, FaceSample* sample)
{
    const bool fresh = face_get(sample);
    look_step(look, dt, eye, walker_position, heading, *sample, fresh);
    return fresh;
}

// The Hamilton product summed in this order: raymath's QuaternionMultiply
// adds the terms of y and z in another, which rounds differently.
static Quaternion multiply(Quaternion a, Quaternion b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v + w u + q x u with u = 2 q x v: raymath's Vector3RotateByQuaternion
// goes through the rotation matrix's entries instead, which rounds differently.
static Vector3 rotate(Quaternion q, Vector3 v)
{
    const Vector3 axis = {q.x, q.y, q.z};
    const Vector3 c = Vector3CrossProduct(axis, v);
    const Vector3 u = {2.0f * c.x, 2.0f * c.y, 2.0f * c.z};
    const Vector3 cu = Vector3CrossProduct(axis, u);
    return {v.x + q.w * u.x + cu.x, v.y + q.w * u.y + cu.y, v.z + q.w * u.z + cu.z};
}

static bool descends_from(const BoneInfo* bones, int bone_count, int j, int64_t ancestor)
{
    for (int i = j; i >= 0 && i < bone_count; i = bones[i].parent)
        if (i == ancestor) return true;
    return false;
}

void look_apply(Look* look, const BoneInfo* bones, int bone_count)
{
    const float yaw = look->yaw * look->presence * DEG2RAD;
    const float pitch = -(look->presence * look->pitch) * DEG2RAD;
    // The nod tilts about the model's x axis as turned by the full look turn.
    const float half_pitch_sin = sinf(pitch / 2.0f);
    const Quaternion nod = {cosf(yaw) * half_pitch_sin, 0.0f, -sinf(yaw) * half_pitch_sin, cosf(pitch / 2.0f)};

    for (int k = 0; k < 3; k++) {
        const int64_t b = look->bones[k];
        const float a = LOOK_SHARE[k] * yaw / 2.0f;
        Quaternion q = {0.0f, sinf(a), 0.0f, cosf(a)};
        if (k == 2) q = multiply(nod, q);
        const Vector3 pivot = look->pose[b].translation;
        for (int j = 0; j < bone_count; j++) {
            if (!descends_from(bones, bone_count, j, b)) continue;
            Transform* t = &look->pose[j];
            const Vector3 v = {t->translation.x - pivot.x, t->translation.y - pivot.y, t->translation.z - pivot.z};
            const Vector3 turned = rotate(q, v);
            t->translation = {pivot.x + turned.x, pivot.y + turned.y, pivot.z + turned.z};
            t->rotation = multiply(q, t->rotation);
        }
    }
}
