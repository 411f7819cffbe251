// A plain viewing shader for close-ups of the generated models in tests: the
// scene's colouring without its shadows and fog.
#pragma once

inline const char* const VIEW_VS = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matModel;
uniform mat4 matNormal;
out vec2 uv;
out vec3 normal;
out vec4 vcol;
void main()
{
    uv = vertexTexCoord;
    normal = normalize((matNormal * vec4(vertexNormal, 0.0)).xyz);
    vcol = vertexColor;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
}
)";

// The scene's colouring without its shadows and fog: material colour to
// display values, cut-out below 0.4, back faces lit from their own side.
inline const char* const VIEW_FS = R"(#version 330
in vec2 uv;
in vec3 normal;
in vec4 vcol;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;
void main()
{
    vec4 tex = texture(texture0, uv);
    vec3 base = tex.rgb * pow(colDiffuse.rgb, vec3(1.0 / 2.2)) * vcol.rgb;
    if (tex.a * colDiffuse.a < 0.4) discard;
    vec3 n = normalize(normal);
    if (!gl_FrontFacing) n = -n;
    vec3 sun = normalize(vec3(-0.55, 0.75, 0.35));
    float ndl = max(dot(n, sun), 0.0);
    vec3 ambient = mix(vec3(0.32, 0.30, 0.26), vec3(0.52, 0.60, 0.74), n.y * 0.5 + 0.5);
    finalColor = vec4(base * (ambient + vec3(1.05, 0.93, 0.74) * ndl), 1.0);
}
)";
