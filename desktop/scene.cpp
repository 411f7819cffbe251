#include "scene.h"

#include <cmath>

#include "world.h"

static const int SIGHT_SAMPLES = 24;
static const float FADE_MIN_HEIGHT = 2.0f;
static const float TRUNK_ZONE = 0.25f;
static const float TRUNK_RADIUS = 0.4f;
// Headroom above the prop and width of the soft edge alike.
static const float SOFT_EDGE = 0.8f;

float prop_fade(const DrawnModel& prop, Vector3 eye, Vector3 head)
{
    const BoundingBox& b = prop.asset->bounds;
    const float s = prop.scale;
    const float width = s * (b.max.x - b.min.x);
    const float height = s * (b.max.y - b.min.y);
    const float depth = s * (b.max.z - b.min.z);
    if (height < FADE_MIN_HEIGHT) return 1.0f;

    const float crown = 0.5f * (width > depth ? width : depth);
    const Vector3 d = {head.x - eye.x, head.y - eye.y, head.z - eye.z};
    float f = 1.0f;
    // The head point itself is not sampled: the walker stands there.
    for (int j = 0; j < SIGHT_SAMPLES; j++) {
        const float k = (float)j / (float)SIGHT_SAMPLES;
        const Vector3 p = {eye.x + k * d.x, eye.y + k * d.y, eye.z + k * d.z};
        // A high line of sight passes over the prop without thinning it.
        if (p.y > height + SOFT_EDGE) continue;
        const float r = p.y < TRUNK_ZONE * height ? TRUNK_RADIUS : crown;
        const float hx = p.x - prop.position.x;
        const float hz = p.z - prop.position.z;
        const float v = (sqrtf(hx * hx + hz * hz) - r) / SOFT_EDGE;
        if (v < f) f = v;
    }
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    return f;
}

void draw_model(const DrawnModel& drawn, Shader shader)
{
    const Model& model = drawn.asset->model;
    // The same models go through both passes with different shaders each frame.
    for (int i = 0; i < model.materialCount; i++) model.materials[i].shader = shader;
    DrawModelEx(model, drawn.position, {0.0f, 1.0f, 0.0f}, drawn.yaw, {drawn.scale, drawn.scale, drawn.scale},
                WHITE);
}

void draw_scene(const std::vector<DrawnModel>& props, const DrawnModel& character, Shader shader, int fade_loc,
                Vector3 eye)
{
    const Vector3 head = {character.position.x, character.position.y + HEAD_HEIGHT, character.position.z};
    for (const DrawnModel& prop : props) {
        if (fade_loc >= 0) {
            const float f = prop_fade(prop, eye, head);
            if (f <= 0.0f) continue;  // the line of sight runs right through it
            SetShaderValue(shader, fade_loc, &f, SHADER_UNIFORM_FLOAT);
        }
        draw_model(prop, shader);
    }

    if (fade_loc >= 0) {
        const float solid = 1.0f;
        SetShaderValue(shader, fade_loc, &solid, SHADER_UNIFORM_FLOAT);
    }
    draw_model(character, shader);
}
