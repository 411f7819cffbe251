#include "render.h"

#include <GL/gl.h>

#include <raymath.h>
#include <rlgl.h>

#include "fatal.h"

bool shader_valid(Shader shader, unsigned int default_id)
{
    // raylib hands back 0 for a stage that does not compile and its own
    // default program for one that does not link.
    return shader.id != 0 && shader.id != default_id;
}

Shaders make_shaders(const char* lit_fragment, const char* cutout_fragment)
{
    Shaders shaders;
    shaders.lit = LoadShaderFromMemory(VERTEX_SHADER, lit_fragment);
    shaders.cutout = LoadShaderFromMemory(VERTEX_SHADER, cutout_fragment);
    const unsigned int default_id = rlGetShaderIdDefault();
    if (!shader_valid(shaders.lit, default_id)) fatal("shader failed to compile");
    if (!shader_valid(shaders.cutout, default_id)) fatal("shader failed to compile");
    return shaders;
}

// A framebuffer with a depth texture of the map's size and no colour.
static void make_depth_target(unsigned int* fbo, unsigned int* depth)
{
    *fbo = rlLoadFramebuffer();
    // A depth texture, not a renderbuffer: the lit pass samples it.
    *depth = rlLoadTextureDepth(SHADOW_SIZE, SHADOW_SIZE, false);
    if (*fbo == 0 || *depth == 0) fatal("could not create the shadow map");
    rlFramebufferAttach(*fbo, *depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(*fbo)) fatal("shadow framebuffer incomplete");
}

ShadowMap make_shadow_map()
{
    ShadowMap map;
    make_depth_target(&map.fbo, &map.depth);
    make_depth_target(&map.props_fbo, &map.props_depth);
    return map;
}

Camera3D light_camera()
{
    Camera3D camera = {};
    camera.position = {30.0f * SUN_DIR.x, 30.0f * SUN_DIR.y, 30.0f * SUN_DIR.z};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 30.0f;
    camera.projection = CAMERA_ORTHOGRAPHIC;
    return camera;
}

Matrix light_view_projection()
{
    const Camera3D camera = light_camera();
    const Matrix view = MatrixLookAt(camera.position, camera.target, camera.up);
    // BeginMode3D's orthographic box: fovy tall, as wide as the square target
    // makes it, between raylib's default clipping planes.
    const double top = camera.fovy / 2.0;
    const double right = top * 1.0;
    const Matrix projection =
        MatrixOrtho(-right, right, -top, top, RL_CULL_DISTANCE_NEAR, RL_CULL_DISTANCE_FAR);
    return MatrixMultiply(view, projection);
}

// Begins drawing into one of the map's framebuffers, as a square target of
// its size; raylib reads only the framebuffer id and the size from it.
static void begin_light_target(unsigned int fbo)
{
    RenderTexture2D target = {};
    target.id = fbo;
    target.texture.width = SHADOW_SIZE;
    target.texture.height = SHADOW_SIZE;
    BeginTextureMode(target);
}

// The light camera's 3D mode, both sides of every triangle writing depth;
// returns light_vp.
static Matrix begin_light_camera()
{
    BeginMode3D(light_camera());
    // Read before any model transform: these are the light's view and projection.
    const Matrix view = rlGetMatrixModelview();
    const Matrix projection = rlGetMatrixProjection();
    rlDisableBackfaceCulling();
    return MatrixMultiply(view, projection);
}

static void end_light_pass()
{
    EndMode3D();
    EndTextureMode();
}

void draw_props_depth(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props)
{
    begin_light_target(map.props_fbo);
    ClearBackground(WHITE);
    begin_light_camera();
    for (const DrawnModel& prop : props) draw_model(prop, cutout);
    end_light_pass();
}

Matrix shadow_pass(const ShadowMap& map, Shader cutout, const DrawnModel& character)
{
    begin_light_target(map.fbo);
    // The depth test keeps the nearest depth of a texel whatever the order
    // of drawing, so the props' depth with the walker drawn over it is the
    // map drawn whole, texel for texel.
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, map.props_fbo);
    rlBlitFramebuffer(0, 0, SHADOW_SIZE, SHADOW_SIZE, 0, 0, SHADOW_SIZE, SHADOW_SIZE, GL_DEPTH_BUFFER_BIT);
    rlEnableFramebuffer(map.fbo);
    const Matrix light_vp = begin_light_camera();
    draw_model(character, cutout);
    end_light_pass();
    return light_vp;
}

Matrix redraw_shadow_map(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props,
                         const DrawnModel& character)
{
    begin_light_target(map.fbo);
    ClearBackground(WHITE);
    const Matrix light_vp = begin_light_camera();
    draw_scene(props, character, cutout, -1, {0.0f, 0.0f, 0.0f});
    end_light_pass();
    return light_vp;
}
