// The two shader programs, their uniforms, the sun and its shadow map.
#pragma once

#include <vector>

#include <raylib.h>

#include "assets.h"
#include "meadow.h"

// From the ground toward the sun: (-0.55, 0.75, 0.35) normalised.
constexpr Vector3 SUN_DIR = {-0.553470075f, 0.754731894f, 0.352208197f};
constexpr int SHADOW_SIZE = 2048;
constexpr int SHADOW_UNIT = 10;

extern const char* const VERTEX_SHADER;
extern const char* const LIT_FRAGMENT_SHADER;
extern const char* const CUTOUT_FRAGMENT_SHADER;

struct Shaders {
    Shader lit;
    Shader cutout;
};

// A program raylib gave an id of its own: not 0, not its default shader's.
bool shader_valid(Shader shader, unsigned int default_id);
// Compiles both programs from the given fragment texts; "shader failed to compile".
Shaders make_shaders(const char* lit_fragment = LIT_FRAGMENT_SHADER,
                     const char* cutout_fragment = CUTOUT_FRAGMENT_SHADER);

struct LitUniforms {
    int sun_dir, view_pos, light_vp, shadow_map, ground, fade, path_radius;
};
// Looks the uniforms up and sets sunDir and pathRadius.
LitUniforms setup_lit_uniforms(Shader lit);

struct ShadowMap {
    unsigned int fbo;
    unsigned int depth;
};
ShadowMap make_shadow_map();

Camera3D light_camera();
// The light camera's view-projection as raylib builds it for a square target.
Matrix light_view_projection();

struct CharacterDraw {
    const Asset* asset;
    Vector3 position;
    float yaw;
    float scale;
};
// Draws props and character into the shadow map; returns light_vp.
Matrix shadow_pass(const ShadowMap& map, Shader cutout, const std::vector<Prop>& props,
                   const CharacterDraw& character);
// lightVP, the depth texture on unit 10 and shadowMap = 10.
void bind_shadow_map(Shader lit, const LitUniforms& u, const ShadowMap& map, Matrix light_vp);
