#include "character.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <raymath.h>

#include "fatal.h"
#include "output.h"

static const char WALK_SUFFIX[] = "|Walk";
static const int WALK_SUFFIX_LENGTH = 5;
static const float PLANT_THRESHOLD = 0.15f;
static const float SLOWEST_WALK = 0.3f;
static const float FASTEST_WALK = 4.0f;
static const float START_ANGLE = 0.9f;
// Keyframe rotations closer than this (1 - 2^-23) blend linearly: sin(theta) would be ~0.
static const float SLERP_LINEAR_DOT = 0.99999988f;

bool is_walk_name(const char* name)
{
    // raylib's name field is 32 bytes; a full one need not end in a NUL.
    const size_t length = strnlen(name, sizeof(ModelAnimation::name));
    if (length < (size_t)WALK_SUFFIX_LENGTH) return false;
    return memcmp(name + length - WALK_SUFFIX_LENGTH, WALK_SUFFIX, WALK_SUFFIX_LENGTH) == 0;
}

int find_walk(const ModelAnimation* anims, int count)
{
    int found = -1;
    for (int i = 0; i < count; i++)
        if (is_walk_name(anims[i].name)) found = i;
    return found;
}

int find_bone(const BoneInfo* bones, int count, const char* name)
{
    const size_t length = strlen(name);
    int found = -1;
    for (int i = 0; i < count; i++) {
        const char* bone = bones[i].name;
        if (strnlen(bone, sizeof(BoneInfo::name)) == length && memcmp(bone, name, length) == 0) found = i;
    }
    return found;
}

bool measure_walk(const ModelAnimation& anim, int foot, float char_scale, WalkMeasure* out)
{
    const int n = anim.keyframeCount;
    out->frames = n;
    out->foot_min = 0.0f;
    out->foot_max = 0.0f;
    out->speed = 0.0f;
    if (n < 1) return false;

    float foot_min = anim.keyframePoses[0][foot].translation.y;
    float foot_max = foot_min;
    for (int k = 1; k < n; k++) {
        const float y = anim.keyframePoses[k][foot].translation.y;
        foot_min = fminf(foot_min, y);
        foot_max = fmaxf(foot_max, y);
    }
    out->foot_min = foot_min;
    out->foot_max = foot_max;
    if (n == 1) return false;

    // A foot on the ground slides toward -Z while the body stays over the
    // origin; its travel per keyframe is the ground speed.
    const float threshold = foot_min + PLANT_THRESHOLD * (foot_max - foot_min);
    float travel = 0.0f;
    int pairs = 0;
    for (int k = 1; k < n; k++) {
        const Vector3 before = anim.keyframePoses[k - 1][foot].translation;
        const Vector3 after = anim.keyframePoses[k][foot].translation;
        if (fmaxf(before.y, after.y) < threshold && after.z < before.z) {
            travel += before.z - after.z;
            pairs += 1;
        }
    }
    if (pairs == 0) return false;
    out->speed = travel / pairs * ANIM_FPS * char_scale;
    return true;
}

bool plausible_walk_speed(float speed)
{
    return speed >= SLOWEST_WALK && speed <= FASTEST_WALK;
}

Character setup_character(const Asset& asset, ModelAnimation* anims, int anim_count)
{
    const Model& model = asset.model;
    const int walk = find_walk(anims, anim_count);
    if (walk < 0) fatal("no walk animation in the character file");
    const ModelAnimation walk_anim = anims[walk];
    // Sampling reads one keyframe transform per model bone.
    if (walk_anim.boneCount != model.skeleton.boneCount)
        fatal("walk animation has %d bones, the model %d", walk_anim.boneCount, model.skeleton.boneCount);

    const float height = asset.bounds.max.y - asset.bounds.min.y;
    const float char_scale = CHAR_HEIGHT / height;

    const int foot = find_bone(model.skeleton.bones, model.skeleton.boneCount, "Foot.L");
    if (foot < 0) {
        for (int i = 0; i < model.skeleton.boneCount; i++)
            output_format(STANDARD_OUTPUT, "bone: %.*s", (int)sizeof(BoneInfo::name), model.skeleton.bones[i].name);
        fatal("no Foot.L bone");
    }

    WalkMeasure measure;
    if (!measure_walk(walk_anim, foot, char_scale, &measure)) fatal("could not measure the walk speed");
    output_format(STANDARD_OUTPUT, "height %.3f scale %.3f walk frames %d foot y %.3f..%.3f speed %.3f m/s", height,
                  char_scale, measure.frames, measure.foot_min, measure.foot_max, measure.speed);

    if (!plausible_walk_speed(measure.speed)) {
        char shortest[32];
        const std::to_chars_result end = std::to_chars(shortest, shortest + sizeof shortest - 1, measure.speed);
        *end.ptr = '\0';
        fatal("implausible walk speed %s", shortest);
    }
    // Standing on the ground: the lowest point of the bind pose at y = 0.
    const float ground_y = -asset.bounds.min.y * char_scale;
    return {asset, walk_anim, char_scale, measure.speed, ground_y};
}

Character load_character()
{
    bool animations_fit = false;
    const Asset asset = load_animated_asset(CHARACTER_FILE, &animations_fit);
    // Animations too long for raylib to hold give no keyframes to measure.
    if (!animations_fit) fatal("could not measure the walk speed");
    int anim_count = 0;
    // Never unloaded: walk_anim keeps pointing into this array.
    ModelAnimation* anims = LoadModelAnimations(CHARACTER_FILE, &anim_count);
    return setup_character(asset, anims, anim_count);
}

Walker walker_start()
{
    return {START_ANGLE, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
}

void walker_advance(Walker* walker, float dt, float walk_speed, float ground_y)
{
    // The parameter moves by the path length covered over the tangent's length,
    // so the speed over the ground is the same all round the ellipse.
    const float s = sinf(walker->path_angle);
    const float c = cosf(walker->path_angle);
    const float tangent = sqrtf((-PATH_RADIUS.x * s) * (-PATH_RADIUS.x * s) + (PATH_RADIUS.y * c) * (PATH_RADIUS.y * c));
    walker->path_angle += walk_speed * dt / tangent;
    if (walker->path_angle > TWO_PI) walker->path_angle -= TWO_PI;

    const float s2 = sinf(walker->path_angle);
    const float c2 = cosf(walker->path_angle);
    walker->position = {PATH_RADIUS.x * c2, ground_y, PATH_RADIUS.y * s2};
    walker->heading = atan2f(-PATH_RADIUS.x * s2, PATH_RADIUS.y * c2) * TO_DEG;
    walker->anim_frame += dt * ANIM_FPS;
}

Quaternion pose_slerp(Quaternion a, Quaternion b, float f)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; the negative dot would take the long way round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    if (d > SLERP_LINEAR_DOT) return QuaternionLerp(a, b, f);
    const float theta = acosf(d);
    const float sin_theta = sinf(theta);
    const float wa = sinf((1.0f - f) * theta) / sin_theta;
    const float wb = sinf(f * theta) / sin_theta;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

void sample_walk(Walker* walker, const ModelAnimation& walk_anim, Transform* pose, int bone_count)
{
    const int n = walk_anim.keyframeCount;
    // The cycle spans n - 1 intervals: the last keyframe closes the loop onto the first.
    walker->anim_frame = fmodf(walker->anim_frame, (float)(n - 1));
    const int whole = (int)walker->anim_frame;
    const int i0 = whole % n;
    const int i1 = (whole + 1) % n;
    const float f = walker->anim_frame - floorf(walker->anim_frame);

    const Transform* from = walk_anim.keyframePoses[i0];
    const Transform* to = walk_anim.keyframePoses[i1];
    for (int b = 0; b < bone_count; b++) {
        pose[b].translation = Vector3Lerp(from[b].translation, to[b].translation, f);
        pose[b].rotation = pose_slerp(from[b].rotation, to[b].rotation, f);
        pose[b].scale = Vector3Lerp(from[b].scale, to[b].scale, f);
    }
}

void pose_character(const Model& model, const ModelAnimation& walk_anim, Transform* pose)
{
    // One keyframe whose pose is ours: raylib blends it with itself and skins.
    Transform* keyframes[1] = {pose};
    ModelAnimation posed;
    memcpy(posed.name, walk_anim.name, sizeof posed.name);
    posed.boneCount = walk_anim.boneCount;
    posed.keyframeCount = 1;
    posed.keyframePoses = keyframes;
    UpdateModelAnimation(model, posed, 0.0f);
}
