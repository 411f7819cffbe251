// Drawing the props and the character, with the see-through fade.
#pragma once

#include <vector>

#include <raylib.h>

#include "assets.h"
#include "meadow.h"

// How much of a prop remains between eye and the head point, 0..1.
float prop_fade(const Prop& prop, Vector3 eye, Vector3 head);

// fade_loc -1 draws every prop unfaded (the shadow pass).
void scene(const std::vector<Prop>& props, const Asset& character, Shader shader, int fade_loc,
           Vector3 character_position, float character_yaw, float character_scale, Vector3 eye);

// The character's draw arguments, as both passes carry them.
struct CharacterDraw {
    const Asset* asset;
    Vector3 position;
    float yaw;    // degrees about +Y
    float scale;
};
// scene with the character's draw arguments in one record.
void draw_scene(const std::vector<Prop>& props, const CharacterDraw& character, Shader shader, int fade_loc,
                Vector3 eye);
