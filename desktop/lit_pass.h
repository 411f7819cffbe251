// The lit pass: the one home of the lit shader's uniforms. It looks their
// locations up once, sets the two fixed values, and every frame sets the
// rest in the lit pass's order; draw_ground and scene set ground and fade
// through the locations it hands them.
#pragma once

#include <vector>

#include <raylib.h>

#include "meadow.h"
#include "render.h"
#include "scene.h"

struct LitUniforms {
    int sun_dir, view_pos, light_vp, shadow_map, ground, fade, path_radius;
};
// Looks the uniforms up and sets sunDir and pathRadius.
LitUniforms setup_lit_uniforms(Shader lit);
// lightVP, the depth texture on unit 10 and shadowMap = 10.
void bind_shadow_map(Shader lit, const LitUniforms& u, const ShadowMap& map, Matrix light_vp);

// Everything start-up made that the lit pass draws with.
struct LitPass {
    Shader lit;
    LitUniforms uniforms;
    ShadowMap shadow_map;
    Model ground_model;
    const std::vector<DrawnModel>* props;
};

// viewPos, the shadow map, then in 3D mode the ground and scene.
void draw_lit_pass(const LitPass& pass, const Camera3D& view_camera, Matrix light_vp,
                   const DrawnModel& character);
