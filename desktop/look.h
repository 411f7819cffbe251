// The look controller: turns torso, neck and head toward the viewer.
#pragma once

#include <cstdint>

#include <raylib.h>

#include "face.h"

constexpr const char* LOOK_BONES[3] = {"Torso", "Neck", "Head"};
constexpr float LOOK_SHARE[3] = {0.15f, 0.35f, 0.5f};

struct Look {
    int64_t bones[3];
    // The pose buffer, one transform per model bone: owned by this record,
    // allocated once by look_init and never freed. The walker's sampling
    // fills it, look_apply turns it, pose_character hands it to raylib.
    Transform* pose;
    int64_t pose_count;
    float yaw;
    float pitch;
    float presence;
    float side;
    float attention;
    // The follow camera's: look_init zeroes it with the rest of the record;
    // after that only place_camera and reset_camera read or write it.
    float cam_turn;
};

// Allocates the pose buffer and finds the look bones ("no %s bone").
Look look_init(const Model& model);
// Back to the angles, presence, side and attention look_init starts from; the
// look bones and the pose buffer stay, and cam_turn is the camera's to reset.
void look_reset(Look* look);
// One frame of the controller with a given face reading.
void look_step(Look* look, float dt, Vector3 eye, Vector3 walker_position, float heading,
               const FaceSample& sample, bool fresh);
// look_step with the reading from face_get, which it leaves in *sample;
// whether that was fresh.
bool look_update(Look* look, float dt, Vector3 eye, Vector3 walker_position, float heading, FaceSample* sample);
// Turns the look bones in look->pose; bones gives the parent indices.
void look_apply(Look* look, const BoneInfo* bones, int bone_count);
