#include "render.h"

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

ShadowMap make_shadow_map()
{
    ShadowMap map;
    map.fbo = rlLoadFramebuffer();
    // A depth texture, not a renderbuffer: the lit pass samples it.
    map.depth = rlLoadTextureDepth(SHADOW_SIZE, SHADOW_SIZE, false);
    if (map.fbo == 0 || map.depth == 0) fatal("could not create the shadow map");
    rlFramebufferAttach(map.fbo, map.depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    if (!rlFramebufferComplete(map.fbo)) fatal("shadow framebuffer incomplete");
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

Matrix shadow_pass(const ShadowMap& map, Shader cutout, const std::vector<DrawnModel>& props,
                   const DrawnModel& character)
{
    // raylib reads only the framebuffer id and the size from the target.
    RenderTexture2D target = {};
    target.id = map.fbo;
    target.texture.width = SHADOW_SIZE;
    target.texture.height = SHADOW_SIZE;

    BeginTextureMode(target);
    ClearBackground(WHITE);
    BeginMode3D(light_camera());
    // Read before any model transform: these are the light's view and projection.
    const Matrix view = rlGetMatrixModelview();
    const Matrix projection = rlGetMatrixProjection();
    rlDisableBackfaceCulling();
    draw_scene(props, character, cutout, -1, {0.0f, 0.0f, 0.0f});
    EndMode3D();
    EndTextureMode();
    return MatrixMultiply(view, projection);
}
