/*
 * Feeds the lit shader and draws the ground and the scene with it. The locations found at start-up
 * serve every frame; the light matrix must belong to the depth map bound with it, or shadows land
 * in the wrong place.
 */
#include "lit_pass.h"

#include <rlgl.h>

#include "world.h"

LitUniforms setup_lit_uniforms(Shader lit)
{
    LitUniforms u;
    u.sun_dir = GetShaderLocation(lit, "sunDir");
    u.view_pos = GetShaderLocation(lit, "viewPos");
    u.light_vp = GetShaderLocation(lit, "lightVP");
    u.shadow_map = GetShaderLocation(lit, "shadowMap");
    u.ground = GetShaderLocation(lit, "ground");
    u.fade = GetShaderLocation(lit, "fade");
    u.path_radius = GetShaderLocation(lit, "pathRadius");
    // These two stay in the shader program once set, so no frame sends them again.
    SetShaderValue(lit, u.sun_dir, &SUN_DIR, SHADER_UNIFORM_VEC3);
    SetShaderValue(lit, u.path_radius, &PATH_RADIUS, SHADER_UNIFORM_VEC2);
    return u;
}

void bind_shadow_map(Shader lit, const LitUniforms& u, const ShadowMap& map, Matrix light_vp)
{
    SetShaderValueMatrix(lit, u.light_vp, light_vp);
    rlActiveTextureSlot(SHADOW_UNIT);
    rlEnableTexture(map.depth);
    // rlSetUniform writes to the shader currently enabled, and a sampler takes the texture unit's
    // index, not the texture's id.
    rlEnableShader(lit.id);
    const int unit = SHADOW_UNIT;
    rlSetUniform(u.shadow_map, &unit, RL_SHADER_UNIFORM_INT, 1);
}

void draw_lit_pass(const LitPass& pass, const Camera3D& view_camera, Matrix light_vp,
                   const DrawnModel& character)
{
    SetShaderValue(pass.lit, pass.uniforms.view_pos, &view_camera.position, SHADER_UNIFORM_VEC3);
    bind_shadow_map(pass.lit, pass.uniforms, pass.shadow_map, light_vp);

    BeginMode3D(view_camera);
    rlDisableBackfaceCulling();
    draw_ground(pass.ground_model, pass.lit, pass.uniforms.ground, pass.uniforms.fade);
    draw_scene(*pass.props, character, pass.lit, pass.uniforms.fade, view_camera.position);
    EndMode3D();
}
