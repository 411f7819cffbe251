// Drawing one frame after the shadow pass: the sky, then the lit pass of
// ground, props and character.
#pragma once

#include <vector>

#include <raylib.h>

#include "meadow.h"
#include "render.h"

// Everything start-up made that the lit pass draws with.
struct LitPass {
    Shader lit;
    LitUniforms uniforms;
    ShadowMap shadow_map;
    Model ground_model;
    const std::vector<Prop>* props;
};

// The horizon colour below, the gradient up to the zenith over the upper half.
void draw_sky();
void draw_lit_pass(const LitPass& pass, const Camera3D& view_camera, Matrix light_vp,
                   const CharacterDraw& character);
