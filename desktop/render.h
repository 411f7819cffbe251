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

struct ShadowMap {
    unsigned int fbo;
    unsigned int depth;
};
ShadowMap make_shadow_map();

Camera3D light_camera();
// The light camera's view-projection as raylib builds it for a square target.
Matrix light_view_projection();

// Draws props and character into the shadow map; returns light_vp.
Matrix shadow_pass(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props,
                   const DrawnModel& character);
