#include "meadow.h"

#include <cmath>

#include <rlgl.h>

#include "fatal.h"
#include "rng.h"
#include "world.h"

#define PROP_FILE(kind, name) "assets/nature/" #name ".glb",
const char* const KIND_FILES[KIND_COUNT] = {PELVORA_PROPS(PROP_FILE)};
#undef PROP_FILE

static const float FENCE_HEIGHT = 0.85f;
static const float FENCE_SIDE = 16.8f;
static const float FENCE_HALF_SIDE = 8.4f;
static const float GATE_HALF_WIDTH = 1.3f;
const int RING_TREE_COUNT = 70;
const int TUFT_COUNT = 520;
static const int FLOWER_PERIOD = 9;
// Segments to a side: the real fence has 8, a segment of 2.1 m; at this
// bound a segment is 6.6 cm long and the fence 1,000 props, more than the
// rest of the meadow. A few more orders of magnitude would be millions of
// props to hold and draw.
static const float MOST_FENCE_SEGMENTS = 256.0f;

const HandPlaced HAND_TREES[] = {
    {Tree2, -0.6f, -0.3f, 20.0f, 3.8f},
    {Tree1, -6.6f, -6.2f, 0.0f, 4.2f},
    {Tree3, 6.7f, -6.4f, 70.0f, 4.6f},
    {Tree4, -6.8f, 5.6f, 140.0f, 3.6f},
};
const int HAND_TREE_COUNT = sizeof HAND_TREES / sizeof HAND_TREES[0];

const HandPlaced ROCKS_AND_BUSHES[] = {
    {Rock2, 1.0f, 0.6f, 30.0f, 0.6f},   {Bush2, 0.4f, -1.0f, 200.0f, 0.9f},
    {Rock1, 6.8f, 5.8f, 75.0f, 1.1f},   {Bush1, 7.0f, 1.0f, 10.0f, 1.0f},
    {Bush1, -7.2f, -1.4f, 100.0f, 1.1f}, {Bush2, 2.4f, -7.0f, 40.0f, 1.0f},
    {Bush2, -3.8f, -6.9f, 310.0f, 0.8f},
};
const int ROCK_AND_BUSH_COUNT = sizeof ROCKS_AND_BUSHES / sizeof ROCKS_AND_BUSHES[0];

void load_prop_assets(Asset prop_assets[KIND_COUNT])
{
    for (int kind = 0; kind < KIND_COUNT; kind++) prop_assets[kind] = load_asset(KIND_FILES[kind]);
}

// Scaled to stand `height` tall with its lowest point SINK below the ground.
static DrawnModel grounded(const Asset* asset, float x, float z, float yaw, float height)
{
    const BoundingBox& b = asset->bounds;
    const float s = height / (b.max.y - b.min.y);
    return {asset, {x, -(b.min.y * s) - SINK, z}, yaw, s};
}

static void place_fence(const Asset* fence, std::vector<DrawnModel>* props)
{
    const BoundingBox& b = fence->bounds;
    const float s = FENCE_HEIGHT / (b.max.y - b.min.y);
    const float dx = b.max.x - b.min.x;
    const float dz = b.max.z - b.min.z;
    const float long_side = dx > dz ? dx : dz;
    const float segments = FENCE_SIDE / (s * long_side);
    // Not a number too: the model's size makes no fence of it.
    if (!(segments < MOST_FENCE_SEGMENTS)) fatal("implausible fence size in %s", KIND_FILES[Fence]);
    const int n = (int)roundf(segments);
    if (n < 1) return;

    const float spacing = FENCE_SIDE / (float)n;
    const float cx = (b.min.x + b.max.x) / 2.0f * s;
    const float cz = (b.min.z + b.max.z) / 2.0f * s;
    // The segment's long side runs along the side of the square.
    const float base_turn = dx >= dz ? 0.0f : 90.0f;
    const float y = -(b.min.y * s) - SINK;

    for (int m = 0; m < 4; m++) {
        const float yaw = base_turn + 90.0f * (float)m;
        const float c = cosf(yaw * DEG2RAD);
        const float sn = sinf(yaw * DEG2RAD);
        // The footprint's centre, not the model's origin, goes on the point.
        const float ox = cx * c + cz * sn;
        const float oz = cz * c - cx * sn;
        for (int i = 0; i < n; i++) {
            const float t = -FENCE_HALF_SIDE + spacing * ((float)i + 0.5f);
            if (m == 0 && fabsf(t) < GATE_HALF_WIDTH) continue;
            Vector2 point;
            if (m == 0) point = {t, FENCE_HALF_SIDE};
            else if (m == 1) point = {FENCE_HALF_SIDE, -t};
            else if (m == 2) point = {-t, -FENCE_HALF_SIDE};
            else point = {-FENCE_HALF_SIDE, t};
            props->push_back({fence, {point.x - ox, y, point.y - oz}, yaw, s});
        }
    }
}

std::vector<DrawnModel> build_meadow(const Asset prop_assets[KIND_COUNT])
{
    std::vector<DrawnModel> props;
    Rng rng;
    rng_reset(&rng, LAYOUT_SEED);

    place_fence(&prop_assets[Fence], &props);

    for (const HandPlaced& p : HAND_TREES)
        props.push_back(grounded(&prop_assets[p.kind], p.x, p.z, p.yaw, p.height));

    // The order of the four draws is part of the layout.
    for (int i = 0; i < RING_TREE_COUNT; i++) {
        const float a = rng_angle(&rng);
        const float r = rng_range(&rng, 13.0f, 30.0f);
        const float h = rng_range(&rng, 3.2f, 6.0f);
        const float turn = rng_turn(&rng);
        const Kind kind = (Kind)(Tree1 + i % TREE_KINDS);
        props.push_back(grounded(&prop_assets[kind], r * cosf(a), r * sinf(a), turn, h));
    }

    for (const HandPlaced& p : ROCKS_AND_BUSHES)
        props.push_back(grounded(&prop_assets[p.kind], p.x, p.z, p.yaw, p.height));

    int accepted = 0;
    while (accepted < TUFT_COUNT) {
        const float x = rng_range(&rng, -13.0f, 13.0f);
        const float z = rng_range(&rng, -13.0f, 13.0f);
        const float ex = x / PATH_RADIUS.x;
        const float ez = z / PATH_RADIUS.y;
        const float e = sqrtf(ex * ex + ez * ez);
        if (e > 0.76f && e < 1.26f) continue;  // on or beside the dirt path
        accepted += 1;
        Kind kind;
        float h;
        if (accepted % FLOWER_PERIOD == 0) {
            kind = Flowers;
            h = rng_range(&rng, 0.3f, 0.5f);
        } else {
            kind = Grass;
            h = rng_range(&rng, 0.14f, 0.32f);
        }
        const float turn = rng_turn(&rng);
        props.push_back(grounded(&prop_assets[kind], x, z, turn, h));
    }
    return props;
}

Model make_ground()
{
    return LoadModelFromMesh(GenMeshPlane(200.0f, 200.0f, 1, 1));
}

void draw_ground(const Model& ground, Shader lit, int ground_loc, int fade_loc)
{
    const int on = 1;
    const float solid = 1.0f;
    SetShaderValue(lit, ground_loc, &on, SHADER_UNIFORM_INT);
    SetShaderValue(lit, fade_loc, &solid, SHADER_UNIFORM_FLOAT);
    for (int i = 0; i < ground.materialCount; i++) ground.materials[i].shader = lit;
    DrawModel(ground, {0.0f, 0.0f, 0.0f}, 1.0f, WHITE);
    // Anything still batched would otherwise be drawn as ground after the switch back.
    rlDrawRenderBatchActive();
    const int off = 0;
    SetShaderValue(lit, ground_loc, &off, SHADER_UNIFORM_INT);
}
