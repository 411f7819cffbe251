// The scene's shader texts (GLSL 330, compiled at start-up), with the
// colours and the light they are written with. The tests' own viewing
// shader takes the same pieces, so there is one definition of each.
#pragma once

#include <raylib.h>

// From the ground toward the sun: (-0.55, 0.75, 0.35) normalised.
constexpr Vector3 SUN_DIR = {-0.553470075f, 0.754731894f, 0.352208197f};

// The fog's colour, RGB 0..1: the lit shader's FOG and, to 8 bits, the sky's
// HORIZON, so that fully fogged ground meets the sky without a seam.
#define FOG_COLOUR_NUMBERS 0.80, 0.89, 0.95
constexpr double FOG_COLOUR[3] = {FOG_COLOUR_NUMBERS};
constexpr unsigned char to_8_bits(double c) { return (unsigned char)(c * 255.0 + 0.5); }

// The sky's colours, from the horizon up to the zenith, to 8 bits.
constexpr Color HORIZON = {to_8_bits(FOG_COLOUR[0]), to_8_bits(FOG_COLOUR[1]), to_8_bits(FOG_COLOUR[2]), 255};
constexpr Color ZENITH = {92, 156, 224, 255};

// The numbers of a macro as shader text, written as they are in it.
#define GLSL_TEXT(...) GLSL_TEXT_OF(__VA_ARGS__)
#define GLSL_TEXT_OF(...) #__VA_ARGS__

// Lit colours, RGB 0..1 as written to the window.
#define GROUND_COLOURS_GLSL \
    "const vec3 GRASS_DARK = vec3(0.27, 0.47, 0.17);\n" \
    "const vec3 GRASS_LIGHT = vec3(0.50, 0.68, 0.26);\n" \
    "const vec3 DIRT_DARK = vec3(0.55, 0.40, 0.25);\n" \
    "const vec3 DIRT_LIGHT = vec3(0.72, 0.57, 0.37);\n"
#define LIGHT_GLSL \
    "const vec3 AMBIENT_BELOW = vec3(0.32, 0.30, 0.26);\n" \
    "const vec3 AMBIENT_ABOVE = vec3(0.52, 0.60, 0.74);\n" \
    "const vec3 SUN = vec3(1.05, 0.93, 0.74);\n"
#define FOG_GLSL \
    "const vec3 FOG = vec3(" GLSL_TEXT(FOG_COLOUR_NUMBERS) ");\n"

// What both fragment stages read: the vertex stage's outputs and raylib's
// texture and material colour.
#define FRAGMENT_INPUTS_GLSL \
    "in vec3 fragPos;\n" \
    "in vec2 uv;\n" \
    "in vec3 normal;\n" \
    "in vec4 vcol;\n" \
    "\n" \
    "uniform sampler2D texture0;\n" \
    "uniform vec4 colDiffuse;"

inline const char* const VERTEX_SHADER = R"(#version 330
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

inline const char* const LIT_FRAGMENT_SHADER = R"(#version 330
)" FRAGMENT_INPUTS_GLSL R"(
uniform vec3 sunDir;
uniform vec3 viewPos;
uniform mat4 lightVP;
uniform sampler2D shadowMap;
uniform int ground;
uniform float fade;
uniform vec2 pathRadius;

out vec4 finalColor;

)" GROUND_COLOURS_GLSL LIGHT_GLSL FOG_GLSL R"(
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
    // Where the sun cannot reach, its term is 0 whatever the shadow says:
    // its 25 samples would change nothing.
    float s = ndl > 0.0 ? shadow(ndl) : 0.0;
    vec3 ambient = mix(AMBIENT_BELOW, AMBIENT_ABOVE, n.y * 0.5 + 0.5);
    vec3 col = base * (ambient + SUN * ndl * s);
    float fog = smoothstep(24.0, 75.0, distance(viewPos, fragPos));
    col = mix(col, FOG, fog);
    finalColor = vec4(col, 1.0);
}
)";

inline const char* const CUTOUT_FRAGMENT_SHADER = R"(#version 330
)" FRAGMENT_INPUTS_GLSL R"(

out vec4 finalColor;

void main()
{
    // Only the depth matters: leaves cast shadows with holes where they are cut out.
    if (texture(texture0, uv).a * colDiffuse.a < 0.4) discard;
    finalColor = vec4(1.0);
}
)";
