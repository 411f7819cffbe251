#include "frame.h"

#include <rlgl.h>

#include "scene.h"

// The horizon colour is the lit shader's fog colour to 8 bits, so fully
// fogged ground meets the sky without a seam.
static const Color HORIZON = {204, 227, 242, 255};
static const Color ZENITH = {92, 156, 224, 255};

void draw_sky()
{
    ClearBackground(HORIZON);
    DrawRectangleGradientV(0, 0, GetScreenWidth(), GetScreenHeight() / 2, ZENITH, HORIZON);
}

void draw_lit_pass(const LitPass& pass, const Camera3D& view_camera, Matrix light_vp,
                   const CharacterDraw& character)
{
    SetShaderValue(pass.lit, pass.uniforms.view_pos, &view_camera.position, SHADER_UNIFORM_VEC3);
    bind_shadow_map(pass.lit, pass.uniforms, pass.shadow_map, light_vp);

    BeginMode3D(view_camera);
    rlDisableBackfaceCulling();
    draw_ground(pass.ground_model, pass.lit, pass.uniforms.ground, pass.uniforms.fade);
    scene(*pass.props, *character.asset, pass.lit, pass.uniforms.fade, character.position, character.yaw,
          character.scale, view_camera.position);
    EndMode3D();
}
