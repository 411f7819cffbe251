// The seeded meadow layout, over synthetic model bounds: no window, no files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <raylib.h>
#include <raymath.h>

#include "meadow.h"
#include "world.h"

// Origins away from the models' lowest points, so grounding has work to do.
// A row for every kind, in Kind order: a prop added to the list without its
// row here stops the build.
struct KindBounds {
    Kind kind;
    BoundingBox box;
};
// Heights are convenient divisors: Tree2 is 3.0 tall, so a wanted height of 3.8 gives a scale of
// about 1.267, and Fence is 0.85 tall, which gives it a scale of 1.
constexpr KindBounds BOUNDS[] = {
    {Tree1, {{-1.6f, -0.3f, -1.4f}, {1.5f, 5.1f, 1.7f}}},
    {Tree2, {{-1.2f, 0.0f, -1.2f}, {1.2f, 3.0f, 1.2f}}},
    {Tree3, {{-2.0f, 0.4f, -1.0f}, {2.0f, 8.4f, 1.0f}}},
    {Tree4, {{-0.9f, -1.0f, -1.1f}, {0.9f, 2.0f, 1.1f}}},
    {Bush1, {{-0.5f, 0.1f, -0.5f}, {0.5f, 0.9f, 0.5f}}},
    {Bush2, {{-0.7f, -0.2f, -0.6f}, {0.7f, 0.6f, 0.6f}}},
    {Rock1, {{-0.4f, -0.1f, -0.3f}, {0.4f, 0.5f, 0.3f}}},
    {Rock2, {{-0.6f, 0.0f, -0.6f}, {0.6f, 0.7f, 0.6f}}},
    {Fence, {{-0.9f, 0.05f, -0.06f}, {1.1f, 0.9f, 0.1f}}},  // 2 m long, off-centre
    {Grass, {{-0.1f, 0.0f, -0.1f}, {0.1f, 0.3f, 0.1f}}},
    {Flowers, {{-0.15f, 0.02f, -0.15f}, {0.15f, 0.42f, 0.15f}}},
};
constexpr bool rows_in_kind_order()
{
    // Runs at compile time through the static_assert below, where an index past the last row would
    // itself be a compile error.
    for (int k = 0; k < KIND_COUNT; k++)
        if (BOUNDS[k].kind != k) return false;
    return true;
}
// The array's length comes from its rows, so leaving one out makes this quotient smaller than
// KIND_COUNT.
static_assert(sizeof BOUNDS / sizeof BOUNDS[0] == KIND_COUNT, "a row of bounds for every kind of prop");
static_assert(rows_in_kind_order(), "the rows of bounds in Kind order");

static void fill_bounds(Asset assets[KIND_COUNT])
{
    for (int k = 0; k < KIND_COUNT; k++) {
        // No model is loaded: the raylib struct holds only zeroes and null pointers, so props
        // built on this table can be measured but not drawn.
        memset(&assets[k].model, 0, sizeof assets[k].model);
        assets[k].bounds = BOUNDS[k].box;
    }
}

// The kind is the asset's index in the table, so the prop must point into this very array; a
// pointer into another table gives a meaningless difference.
static int kind_of(const Asset assets[KIND_COUNT], const DrawnModel& prop)
{
    return (int)(prop.asset - assets);
}

static int count_fence(const Asset assets[KIND_COUNT], const std::vector<DrawnModel>& props)
{
    int n = 0;
    for (const DrawnModel& p : props) n += kind_of(assets, p) == Fence;
    return n;
}

// The footprint centre of a placed segment, turned as DrawModelEx turns it.
static Vector3 footprint_centre(const DrawnModel& p)
{
    const BoundingBox& b = p.asset->bounds;
    // Scaled first and then turned, both about the model's origin. At scale 1 the Fence row's
    // centre is (0.1, 0.02); a yaw of 90 takes it to (0.02, -0.1).
    const Vector3 local = {(b.min.x + b.max.x) / 2 * p.scale, 0.0f, (b.min.z + b.max.z) / 2 * p.scale};
    const Vector3 turned = Vector3Transform(local, MatrixRotateY(p.yaw * DEG2RAD));
    return {p.position.x + turned.x, 0.0f, p.position.z + turned.z};
}

static float height_of(const DrawnModel& p) { return p.scale * (p.asset->bounds.max.y - p.asset->bounds.min.y); }

// A point's distance from the centre in path radii: 1 on the path itself.
static float path_distance(float x, float z)
{
    const float ex = x / PATH_RADIUS.x;
    const float ez = z / PATH_RADIUS.y;
    return sqrtf(ex * ex + ez * ez);
}
static bool on_or_beside_the_path(float x, float z)
{
    const float e = path_distance(x, z);
    return e > 0.76f && e < 1.26f;
}

// Where each part of the layout starts after the fence, from the layout's own
// counts.
static const int RING_FIRST = HAND_TREE_COUNT;
// These offsets count from the first prop after the fence. The number of segments depends on the
// model's length, so every use adds the fence count.
static const int ROCKS_FIRST = RING_FIRST + RING_TREE_COUNT;
static const int TUFTS_FIRST = ROCKS_FIRST + ROCK_AND_BUSH_COUNT;
static const int AFTER_FENCE = TUFTS_FIRST + TUFT_COUNT;

class Layout : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture. The bounds must be filled before the build, and
    // the fence counted after it.
    void SetUp() override
    {
        fill_bounds(assets);
        props = build_meadow(assets);
        fence = count_fence(assets, props);
    }
    // The props hold pointers into this table, so it has to live as long as they do.
    Asset assets[KIND_COUNT];
    std::vector<DrawnModel> props;
    int fence = 0;
};

TEST_F(Layout, TwoBuildsAreIdenticalBitForBit)
{
    const std::vector<DrawnModel> again = build_meadow(assets);
    ASSERT_EQ(again.size(), props.size());
    for (size_t i = 0; i < props.size(); i++) {
        EXPECT_EQ(again[i].asset, props[i].asset) << i;
        // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. Going field by
        // field keeps any padding in DrawnModel out of it.
        EXPECT_EQ(memcmp(&again[i].position, &props[i].position, sizeof(Vector3)), 0) << i;
        EXPECT_EQ(memcmp(&again[i].yaw, &props[i].yaw, sizeof(float)), 0) << i;
        EXPECT_EQ(memcmp(&again[i].scale, &props[i].scale, sizeof(float)), 0) << i;
    }
}

// Every row of the hand-placed tables stands as written, in its part's
// place: a row appended to a table is checked with the others. Whatever its
// numbers, each row is of its part's sort (trees among the trees), and stands
// inside the fence and off the path, where the walker would pass through it.
TEST_F(Layout, PlacesItemsInTheirOrder)
{
    ASSERT_EQ(fence, 30);
    ASSERT_EQ(props.size(), (size_t)(fence + AFTER_FENCE));
    float fence_half_side = 0.0f;
    for (int i = 0; i < fence; i++) {
        EXPECT_EQ(kind_of(assets, props[i]), Fence) << i;
        const Vector3 c = footprint_centre(props[i]);
        fence_half_side = fmaxf(fence_half_side, fmaxf(fabsf(c.x), fabsf(c.z)));
    }

    struct Part {
        const char* what;
        const HandPlaced* rows;
        int count;
        int first;
        bool trees;
    };
    const Part parts[] = {
        {"hand-placed tree", HAND_TREES, HAND_TREE_COUNT, fence, true},
        {"rock or bush", ROCKS_AND_BUSHES, ROCK_AND_BUSH_COUNT, fence + ROCKS_FIRST, false},
    };
    for (const Part& part : parts) {
        for (int i = 0; i < part.count; i++) {
            SCOPED_TRACE(std::string(part.what) + " " + std::to_string(i));
            const HandPlaced& row = part.rows[i];
            const DrawnModel& p = props[part.first + i];
            EXPECT_EQ(kind_of(assets, p), row.kind);
            EXPECT_EQ(p.position.x, row.x);
            EXPECT_EQ(p.position.z, row.z);
            EXPECT_EQ(p.yaw, row.yaw);
            EXPECT_NEAR(height_of(p), row.height, 1e-5f);

            EXPECT_EQ(is_tree(row.kind), part.trees);
            EXPECT_LT(fmaxf(fabsf(row.x), fabsf(row.z)), fence_half_side);
            EXPECT_FALSE(on_or_beside_the_path(row.x, row.z)) << "at e " << path_distance(row.x, row.z);
        }
    }
}

TEST_F(Layout, RingTreesCycleThroughTheFourKinds)
{
    for (int i = 0; i < RING_TREE_COUNT; i++) {
        const DrawnModel& p = props[fence + RING_FIRST + i];
        ASSERT_EQ(kind_of(assets, p), i % TREE_KINDS) << i;
        const float r = hypotf(p.position.x, p.position.z);
        EXPECT_GE(r, 12.9999f) << i;
        EXPECT_LE(r, 30.0001f) << i;
        const float h = height_of(p);
        EXPECT_GE(h, 3.2f - 1e-5f) << i;
        EXPECT_LT(h, 6.0f + 1e-5f) << i;
        EXPECT_GE(p.yaw, 0.0f) << i;
        EXPECT_LT(p.yaw, 360.0f) << i;
    }
}

// The draw order is part of the layout: seed 7 gives this meadow, worked out
// once apart from this code, from the generator's published definition and
// the layout's rules (571 candidate tufts for the 520). A draw more, fewer or
// out of order anywhere before the last tuft moves these.
TEST_F(Layout, TheSeedGivesItsMeadow)
{
    struct Known {
        const char* what;
        int at;  // after the fence
        int kind;
        float x, z, yaw, height;
    };
    const Known KNOWN[] = {
        {"first ring tree", RING_FIRST, Tree1, 12.526628f, -23.082855f, 107.3405f, 4.559071f},
        {"second ring tree", RING_FIRST + 1, Tree2, 1.8648115f, 16.586184f, 169.53722f, 3.6297479f},
        {"last ring tree", RING_FIRST + RING_TREE_COUNT - 1, Tree2, 17.817602f, -2.8675268f, 349.88562f, 5.2945809f},
        {"first tuft", TUFTS_FIRST, Grass, -0.50714111f, 0.20748425f, 25.797014f, 0.15318754f},
        {"first flowers", TUFTS_FIRST + 8, Flowers, 9.0009537f, 4.6138859f, 143.25511f, 0.3645396f},
        {"tuft 260", TUFTS_FIRST + 259, Grass, -9.9841366f, 5.5721588f, 279.09116f, 0.27375799f},
        {"last tuft", TUFTS_FIRST + TUFT_COUNT - 1, Grass, 4.6411495f, -7.6576848f, 173.40753f, 0.26355541f},
    };
    for (const Known& k : KNOWN) {
        const DrawnModel& p = props[fence + k.at];
        EXPECT_EQ(kind_of(assets, p), k.kind) << k.what;
        EXPECT_NEAR(p.position.x, k.x, 1e-4f) << k.what;
        EXPECT_NEAR(p.position.z, k.z, 1e-4f) << k.what;
        EXPECT_NEAR(p.yaw, k.yaw, 1e-3f) << k.what;
        EXPECT_NEAR(height_of(p), k.height, 1e-5f) << k.what;
    }
}

TEST_F(Layout, GroundCoverKeepsOffThePathAndFlowersEveryNinth)
{
    const int first = fence + TUFTS_FIRST;
    for (int k = 1; k <= TUFT_COUNT; k++) {
        const DrawnModel& p = props[first + k - 1];
        const int kind = kind_of(assets, p);
        EXPECT_EQ(kind, k % 9 == 0 ? Flowers : Grass) << "tuft " << k;

        EXPECT_FALSE(on_or_beside_the_path(p.position.x, p.position.z))
            << "tuft " << k << " at e " << path_distance(p.position.x, p.position.z);
        EXPECT_GE(p.position.x, -13.0f);
        EXPECT_LT(p.position.x, 13.0f);
        EXPECT_GE(p.position.z, -13.0f);
        EXPECT_LT(p.position.z, 13.0f);

        const float h = height_of(p);
        if (kind == Flowers) {
            EXPECT_GE(h, 0.3f - 1e-6f) << k;
            EXPECT_LT(h, 0.5f + 1e-6f) << k;
        } else {
            EXPECT_GE(h, 0.14f - 1e-6f) << k;
            EXPECT_LT(h, 0.32f + 1e-6f) << k;
        }
    }
    // Tufts grow both inside the path's ellipse and outside it.
    int inside = 0;
    for (int i = first; i < first + TUFT_COUNT; i++) inside += path_distance(props[i].position.x, props[i].position.z) <= 0.76f;
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, TUFT_COUNT);
}

TEST_F(Layout, EveryPropsLowestPointIsSunkTwoCentimetres)
{
    for (size_t i = 0; i < props.size(); i++) {
        const DrawnModel& p = props[i];
        // A model reaching below its origin is lifted: Tree4 at 3.6 m has scale 1.2 and min.y
        // -1.0, so its y is 1.2 - 0.02 = 1.18.
        EXPECT_NEAR(p.position.y + p.asset->bounds.min.y * p.scale, -0.02f, 2e-6f) << "prop " << i;
    }
}

// The fence alone, for a segment model with the given bounds.
static std::vector<DrawnModel> fence_of(BoundingBox box)
{
    Asset assets[KIND_COUNT];
    fill_bounds(assets);
    assets[Fence].bounds = box;
    std::vector<DrawnModel> all = build_meadow(assets);
    std::vector<DrawnModel> fence;
    for (const DrawnModel& p : all)
        if (p.asset == &assets[Fence]) fence.push_back(p);
    // Every other prop must still be there whatever the segment's size. EXPECT rather than ASSERT,
    // since ASSERT returns void and cannot be used in a function with a result.
    EXPECT_EQ(all.size(), fence.size() + AFTER_FENCE);
    for (DrawnModel& p : fence) p.asset = nullptr;  // the local table is gone
    return fence;
}

TEST(Fence, TwoMetreSegmentsGiveEightASideAndAGate)
{
    Asset assets[KIND_COUNT];
    fill_bounds(assets);
    const std::vector<DrawnModel> props = build_meadow(assets);
    std::vector<const DrawnModel*> fence;
    for (const DrawnModel& p : props)
        if (p.asset == &assets[Fence]) fence.push_back(&p);
    ASSERT_EQ(fence.size(), 30u);

    const float s = 0.85f / (0.9f - 0.05f);
    // Eight segments share a 16.8 m side at a pitch of 2.1 m, the first centred half a pitch in:
    // -8.4 + 1.05 = -7.35.
    const float ts[8] = {-7.35f, -5.25f, -3.15f, -1.05f, 1.05f, 3.15f, 5.25f, 7.35f};
    // Side 0 loses its two middle segments to the gate; the rest have all eight.
    std::vector<Vector2> expected;
    for (float t : ts)
        if (fabsf(t) >= 1.3f) expected.push_back({t, 8.4f});
    // Each further side is the one before turned a quarter, (x, z) to (z, -x): (t, 8.4), (8.4,
    // -t), (-t, -8.4), (-8.4, t). The order along a side follows the turn, hence the signs of t.
    for (float t : ts) expected.push_back({8.4f, -t});
    for (float t : ts) expected.push_back({-t, -8.4f});
    for (float t : ts) expected.push_back({-8.4f, t});

    for (size_t i = 0; i < fence.size(); i++) {
        const DrawnModel& p = *fence[i];
        // The gate side has only six, so i = 6 to 13 is side 1, 14 to 21 side 2 and 22 to 29 side
        // 3.
        const int side = i < 6 ? 0 : 1 + (int)(i - 6) / 8;
        EXPECT_FLOAT_EQ(p.scale, s) << i;
        EXPECT_EQ(p.yaw, 90.0f * side) << i;
        EXPECT_NEAR(p.position.y, -(0.05f * s) - 0.02f, 1e-6f) << i;
        const Vector3 c = footprint_centre(p);
        EXPECT_NEAR(c.x, expected[i].x, 1e-4f) << "segment " << i;
        // expected holds ground points as Vector2, so its y is the world's z.
        EXPECT_NEAR(c.z, expected[i].y, 1e-4f) << "segment " << i;
    }
    // The origin is off the footprint's centre, so the segments' origins are not on the square.
    EXPECT_NEAR(fence[0]->position.x, -7.35f - 0.1f * s, 1e-4f);
}

TEST(Fence, SegmentCountRoundsHalvesUp)
{
    // Find a length whose quotient 16.8 / L is exactly 8.5 in single precision.
    float length = 16.8f / 8.5f;
    // Steps one representable float at a time: too large a quotient means the length is too short
    // and moves it up, otherwise down.
    for (int tries = 0; tries < 8 && 16.8f / length != 8.5f; tries++)
        length = nextafterf(length, 16.8f / length > 8.5f ? 3.0f : 0.0f);
    ASSERT_EQ(16.8f / length, 8.5f);

    // The box is 0.85 tall, so the scale is 1 and the length reaches the division unchanged.
    // Rounding halves to even would give 8 a side and 30 in all.
    const std::vector<DrawnModel> fence = fence_of({{0.0f, 0.0f, -0.05f}, {length, 0.85f, 0.05f}});
    // Nine a side; on side 0 only the middle one (t = 0) falls in the gate.
    EXPECT_EQ(fence.size(), 35u);
}

TEST(Fence, ModelLongerAlongZIsTurnedAFurtherQuarter)
{
    // The segment of the Fence row with x and z swapped: 2 m along z and 0.16 m along x.
    const std::vector<DrawnModel> fence = fence_of({{-0.06f, 0.0f, -0.9f}, {0.1f, 0.85f, 1.1f}});
    ASSERT_EQ(fence.size(), 30u);
    for (size_t i = 0; i < fence.size(); i++) {
        const int side = i < 6 ? 0 : 1 + (int)(i - 6) / 8;
        EXPECT_EQ(fence[i].yaw, 90.0f + 90.0f * side) << i;
    }
    // Side 0 runs along x at z = 8.4: the footprint centre lands on it.
    DrawnModel first = fence[0];
    Asset asset;
    asset.bounds = {{-0.06f, 0.0f, -0.9f}, {0.1f, 0.85f, 1.1f}};
    first.asset = &asset;
    const Vector3 c = footprint_centre(first);
    EXPECT_NEAR(c.x, -7.35f, 1e-4f);
    EXPECT_NEAR(c.z, 8.4f, 1e-4f);
}

// Both boxes are 0.85 tall, so their lengths are used at scale 1. fence_of also checks that the
// other props are still placed when no segment is.
TEST(Fence, TooLongAModelGivesNoFence)
{
    // 16.8 / 40 rounds to 0 segments: the rest of the meadow is placed as usual.
    EXPECT_TRUE(fence_of({{-20.0f, 0.0f, -0.1f}, {20.0f, 0.85f, 0.1f}}).empty());
    // 16.8 / 33.6 = 0.5 rounds up to one segment a side, and side 0's sits in the gate.
    EXPECT_EQ(fence_of({{-16.8f, 0.0f, -0.1f}, {16.8f, 0.85f, 0.1f}}).size(), 3u);
}
