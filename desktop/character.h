// The walking character: its walk cycle, the walk measurement, the walker on
// the path and the sampling of the cycle into the pose buffer.
#pragma once

#include <raylib.h>

#include "assets.h"
#include "world.h"

constexpr float ANIM_FPS = 60.0f;
constexpr const char* CHARACTER_FILE = "assets/character/adventurer.glb";

struct Character {
    Asset asset;
    ModelAnimation walk_anim;
    float char_scale;
    float walk_speed;
    float ground_y;  // the walker's height: -(bounds min y) x char_scale
};

// A name (raylib's 32-byte field) that ends in "|Walk".
bool is_walk_name(const char* name);
// Index of the last walk animation, or -1.
int find_walk(const ModelAnimation* anims, int count);
// Index of the last bone whose name is exactly name, or -1.
int find_bone(const BoneInfo* bones, int count, const char* name);

struct WalkMeasure {
    int frames;
    float foot_min;
    float foot_max;
    float speed;  // m/s after scaling
};
// False when the cycle cannot be measured (fewer than 2 keyframes, no planted pair).
bool measure_walk(const ModelAnimation& anim, int foot, float char_scale, WalkMeasure* out);
bool plausible_walk_speed(float speed);

// Chooses the walk, scales, finds the foot, measures, logs the measurement
// line and checks it, over records already loaded. Every failure is a fatal stop.
Character setup_character(const Asset& asset, ModelAnimation* anims, int anim_count);
// Loads, checks and measures the character; prints the measurement line.
// Every failure is a fatal stop.
Character load_character();

struct Walker {
    float path_angle;  // radians, in [0, 2 pi]
    Vector3 position;
    float heading;     // degrees about +Y, 0 facing +Z
    float anim_frame;  // keyframes, in [0, n - 1)
};

Walker walker_start();
// ground_y is the character's (Character::ground_y).
void walker_advance(Walker* walker, float dt, float walk_speed, float ground_y);

Quaternion pose_slerp(Quaternion a, Quaternion b, float f);
// Wraps the clock and fills pose (bone_count transforms) from the cycle.
void sample_walk(Walker* walker, const ModelAnimation& walk_anim, Transform* pose, int bone_count);
// Hands the pose to raylib, which re-skins the character on the CPU.
void pose_character(const Model& model, const ModelAnimation& walk_anim, Transform* pose);
