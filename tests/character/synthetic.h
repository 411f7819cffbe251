// Hand-built raylib records (skeletons and keyframe cycles) for tests that
// run without a window or a model file.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <raylib.h>

// Builds raylib animation and model records in memory, with the keyframes and bones held in
// vectors and the raylib structs only pointing into them. make_foot_cycle fills one cycle;
// add_bone, called once per bone and then followed by model_with, makes a skeleton. The struct
// that owns the vectors must therefore outlive every raylib record taken from it.
struct SyntheticCycle {
    std::vector<std::vector<Transform>> frames;  // [keyframe][bone]
    std::vector<Transform*> rows;
    ModelAnimation anim;
};

inline Transform rest_transform()
{
    return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
}

// A cycle of bone_count bones in which only the foot bone moves: y[k], z[k].
inline void make_foot_cycle(SyntheticCycle* cycle, const char* name, int bone_count, int foot,
                            const std::vector<float>& y, const std::vector<float>& z)
{
    cycle->frames.assign(y.size(), std::vector<Transform>(bone_count, rest_transform()));
    // A foot index outside the skeleton leaves all bones at rest. z is read in step with y and
    // needs at least as many entries.
    if (foot >= 0 && foot < bone_count)
        for (size_t k = 0; k < y.size(); k++) cycle->frames[k][foot].translation = {0.1f, y[k], z[k]};
    // The row pointers are taken once frames has its final size; resizing it later would leave
    // them dangling.
    cycle->rows.clear();
    for (auto& frame : cycle->frames) cycle->rows.push_back(frame.data());
    memset(&cycle->anim, 0, sizeof cycle->anim);
    strncpy(cycle->anim.name, name, sizeof cycle->anim.name - 1);
    cycle->anim.boneCount = bone_count;
    cycle->anim.keyframeCount = (int)y.size();
    cycle->anim.keyframePoses = cycle->rows.empty() ? nullptr : cycle->rows.data();
}

struct SyntheticSkeleton {
    std::vector<BoneInfo> bones;
};

inline void add_bone(SyntheticSkeleton* skeleton, const std::string& name, int parent)
{
    BoneInfo bone;
    memset(&bone, 0, sizeof bone);
    strncpy(bone.name, name.c_str(), sizeof bone.name - 1);
    bone.parent = parent;
    skeleton->bones.push_back(bone);
}

// The model borrows the bone array, so a later add_bone may reallocate it and leave the model with
// a dangling pointer.
inline Model model_with(SyntheticSkeleton* skeleton)
{
    Model model;
    memset(&model, 0, sizeof model);
    model.skeleton.boneCount = (int)skeleton->bones.size();
    model.skeleton.bones = skeleton->bones.empty() ? nullptr : skeleton->bones.data();
    return model;
}
