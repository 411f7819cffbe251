// Drawing the props and the character, with the see-through fade.
#pragma once

#include <vector>

#include <raylib.h>

#include "assets.h"

// A model as the scene draws it, a prop or the walker alike: both passes
// turn it about +Y and scale it evenly.
struct DrawnModel {
    const Asset* asset;
    Vector3 position;
    float yaw;    // degrees about +Y
    float scale;
};

// How much of a prop remains between eye and the head point, 0..1.
float prop_fade(const DrawnModel& prop, Vector3 eye, Vector3 head);

// One model with the given shader, unfaded.
void draw_model(const DrawnModel& drawn, Shader shader);

// The props, then the character; fade_loc -1 draws every prop unfaded (the
// shadow pass).
void draw_scene(const std::vector<DrawnModel>& props, const DrawnModel& character, Shader shader, int fade_loc,
                Vector3 eye);
