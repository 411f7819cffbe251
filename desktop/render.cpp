#include "render.h"

#include <raymath.h>
#include <rlgl.h>

#include "fatal.h"
#include "scene.h"
#include "world.h"

const char* const VERTEX_SHADER = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;

uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;

out vec3 fragPos;
out vec2 uv;
out vec3 normal;
out vec4 vcol;

void main()
{
    fragPos = vec3(matModel * vec4(vertexPosition, 1.0));
    uv = vertexTexCoord;
    normal = normalize(vec3(matNormal * vec4(vertexNormal, 0.0)));
    vcol = vertexColor;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

const char* const LIT_FRAGMENT_SHADER = R"(#version 330
in vec3 fragPos;
in vec2 uv;
in vec3 normal;
in vec4 vcol;

uniform sampler2D texture0;
uniform vec4 colDiffuse;
uniform vec3 sunDir;
uniform vec3 viewPos;
uniform mat4 lightVP;
uniform sampler2D shadowMap;
uniform int ground;
uniform float fade;
uniform vec2 pathRadius;

out vec4 finalColor;

const vec3 GRASS_DARK = vec3(0.27, 0.47, 0.17);
const vec3 GRASS_LIGHT = vec3(0.50, 0.68, 0.26);
const vec3 DIRT_DARK = vec3(0.55, 0.40, 0.25);
const vec3 DIRT_LIGHT = vec3(0.72, 0.57, 0.37);
const vec3 AMBIENT_BELOW = vec3(0.32, 0.30, 0.26);
const vec3 AMBIENT_ABOVE = vec3(0.52, 0.60, 0.74);
const vec3 SUN = vec3(1.05, 0.93, 0.74);
const vec3 FOG = vec3(0.80, 0.89, 0.95);

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

float shadow(float ndl)
{
    vec4 p = lightVP * vec4(fragPos, 1.0);
    vec3 q = p.xyz / p.w * 0.5 + 0.5;
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0 || q.z > 1.0) return 1.0;
    // Stored depth is linear over the light's 0.05 to 4000 m range.
    float bias = max(0.00016 * (1.0 - ndl), 0.00004);
    vec2 texel = 1.0 / vec2(textureSize(shadowMap, 0));
    float lit = 0.0;
    for (int x = -2; x <= 2; x++) {
        for (int y = -2; y <= 2; y++) {
            float stored = texture(shadowMap, q.xy + vec2(x, y) * texel).r;
            if (q.z - bias <= stored) lit += 1.0;
        }
    }
    return lit / 25.0;
}

void main()
{
    vec4 tex = texture(texture0, uv);
    // glTF material colours are linear; textures and vertex colours are used as they are.
    vec3 base = tex.rgb * pow(colDiffuse.rgb, vec3(1.0 / 2.2)) * vcol.rgb;
    float alpha = tex.a * colDiffuse.a;
    if (alpha < 0.4) discard;

    // A fixed screen-door pattern thins faded props without any sorting.
    if (fade < 1.0) {
        vec2 c = floor(gl_FragCoord.xy);
        float t = fract(52.9829189 * fract(dot(c, vec2(0.06711056, 0.00583715))));
        if (t >= fade) discard;
    }

    vec3 n = normalize(normal);
    if (!gl_FrontFacing) n = -n;

    if (ground == 1) {
        vec2 xz = fragPos.xz;
        float g = 0.65 * noise(0.55 * xz) + 0.25 * noise(3.1 * xz) + 0.10 * noise(14.0 * xz);
        base = mix(GRASS_DARK, GRASS_LIGHT, g);
        vec2 e = xz / pathRadius;
        float l = length(e);
        // First-order distance in metres to the ellipse; finite at the centre.
        float d = abs(l - 1.0) * l / max(length(e / pathRadius), 0.001);
        d += (noise(2.3 * xz) - 0.5) * 0.3;
        float onPath = 1.0 - smoothstep(0.55, 0.78, d);
        vec3 dirt = mix(DIRT_DARK, DIRT_LIGHT, noise(6.0 * xz));
        base = mix(base, dirt, onPath);
    }

    float ndl = max(dot(n, sunDir), 0.0);
    float s = shadow(ndl);
    vec3 ambient = mix(AMBIENT_BELOW, AMBIENT_ABOVE, n.y * 0.5 + 0.5);
    vec3 col = base * (ambient + SUN * ndl * s);
    float fog = smoothstep(24.0, 75.0, distance(viewPos, fragPos));
    col = mix(col, FOG, fog);
    finalColor = vec4(col, 1.0);
}
)";

const char* const CUTOUT_FRAGMENT_SHADER = R"(#version 330
in vec3 fragPos;
in vec2 uv;
in vec3 normal;
in vec4 vcol;

uniform sampler2D texture0;
uniform vec4 colDiffuse;

out vec4 finalColor;

void main()
{
    // Only the depth matters: leaves cast shadows with holes where they are cut out.
    if (texture(texture0, uv).a * colDiffuse.a < 0.4) discard;
    finalColor = vec4(1.0);
}
)";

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
    SetShaderValue(lit, u.sun_dir, &SUN_DIR, SHADER_UNIFORM_VEC3);
    SetShaderValue(lit, u.path_radius, &PATH_RADIUS, SHADER_UNIFORM_VEC2);
    return u;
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

Matrix shadow_pass(const ShadowMap& map, Shader cutout, const std::vector<Prop>& props,
                   const CharacterDraw& character)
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
    scene(props, *character.asset, cutout, -1, character.position, character.yaw, character.scale,
          {0.0f, 0.0f, 0.0f});
    EndMode3D();
    EndTextureMode();
    return MatrixMultiply(view, projection);
}

void bind_shadow_map(Shader lit, const LitUniforms& u, const ShadowMap& map, Matrix light_vp)
{
    SetShaderValueMatrix(lit, u.light_vp, light_vp);
    rlActiveTextureSlot(SHADOW_UNIT);
    rlEnableTexture(map.depth);
    rlEnableShader(lit.id);
    const int unit = SHADOW_UNIT;
    rlSetUniform(u.shadow_map, &unit, RL_SHADER_UNIFORM_INT, 1);
}
