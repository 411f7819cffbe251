// The two shader programs, the sun and its shadow map.
#pragma once

#include <vector>

#include <raylib.h>

#include "meadow.h"
#include "scene.h"
#include "shading.h"

constexpr int SHADOW_SIZE = 2048;
constexpr int SHADOW_UNIT = 10;

struct Shaders {
    Shader lit;
    Shader cutout;
};

// A program raylib gave an id of its own: not 0, not its default shader's.
bool shader_valid(Shader shader, unsigned int default_id);
// Compiles both programs from the given fragment texts; "shader failed to compile".
Shaders make_shaders(const char* lit_fragment = LIT_FRAGMENT_SHADER,
                     const char* cutout_fragment = CUTOUT_FRAGMENT_SHADER);

// The map the lit pass reads, and the props' depth from the sun, drawn once
// at start-up: the props never move, and nor does the sun.
struct ShadowMap {
    unsigned int fbo;
    unsigned int depth;
    unsigned int props_fbo;
    unsigned int props_depth;
};
// Both framebuffers with their depth textures, of SHADOW_SIZE and the same
// format; "could not create the shadow map", "shadow framebuffer incomplete".
ShadowMap make_shadow_map();

Camera3D light_camera();
// The light camera's view-projection as raylib builds it for a square target.
Matrix light_view_projection();

// Draws every prop from the sun into the props' depth, once at start-up,
// before the first shadow pass.
void draw_props_depth(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props);
// The frame's shadow pass: overwrites the whole map with the props' depth
// and draws the character over it; returns light_vp. The map then holds
// what redraw_shadow_map draws.
Matrix shadow_pass(const ShadowMap& map, Shader cutout, const DrawnModel& character);
// The map drawn whole from the sun, every prop and then the character, as
// the shadow pass's copy stands for; returns light_vp.
Matrix redraw_shadow_map(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props,
                         const DrawnModel& character);
