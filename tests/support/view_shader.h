// A plain viewing shader for close-ups of the generated models in tests:
// the scene's vertex stage, and its colouring without its shadows and fog.
#pragma once

#include "shading.h"

inline const char* const VIEW_VS = VERTEX_SHADER;

// Material colour to display values, cut-out below 0.4, back faces lit from
// their own side, the scene's ambient and sun (sunDir, which
// load_view_shader sets).
inline const char* const VIEW_FS = R"(#version 330
)" FRAGMENT_INPUTS_GLSL R"(
uniform vec3 sunDir;
out vec4 finalColor;
)" LIGHT_GLSL R"(
void main()
{
    vec4 tex = texture(texture0, uv);
    vec3 base = tex.rgb * pow(colDiffuse.rgb, vec3(1.0 / 2.2)) * vcol.rgb;
    if (tex.a * colDiffuse.a < 0.4) discard;
    vec3 n = normalize(normal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, sunDir), 0.0);
    vec3 ambient = mix(AMBIENT_BELOW, AMBIENT_ABOVE, n.y * 0.5 + 0.5);
    finalColor = vec4(base * (ambient + SUN * ndl), 1.0);
}
)";

// Loads the viewing shader with the scene's sun direction.
inline Shader load_view_shader()
{
    const Shader shader = LoadShaderFromMemory(VIEW_VS, VIEW_FS);
    SetShaderValue(shader, GetShaderLocation(shader, "sunDir"), &SUN_DIR, SHADER_UNIFORM_VEC3);
    return shader;
}
