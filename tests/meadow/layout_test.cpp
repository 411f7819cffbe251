// The seeded meadow layout, over synthetic model bounds: no window, no files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include <raylib.h>
#include <raymath.h>

#include "meadow.h"
#include "rng.h"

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

TEST_F(Layout, PlacesItemsInTheirOrder)
{
    // Six segments on the gate side and eight on each of the other three. Both size checks are
    // ASSERTs because the indexing below relies on them.
    ASSERT_EQ(fence, 30);
    ASSERT_EQ(props.size(), (size_t)(fence + AFTER_FENCE));
    for (int i = 0; i < fence; i++) EXPECT_EQ(kind_of(assets, props[i]), Fence) << i;

    struct Expected {
        int kind;
        float x, z, yaw, height;
    };
    const Expected hand[] = {
        {Tree2, -0.6f, -0.3f, 20, 3.8f}, {Tree1, -6.6f, -6.2f, 0, 4.2f},
        {Tree3, 6.7f, -6.4f, 70, 4.6f},  {Tree4, -6.8f, 5.6f, 140, 3.6f},
    };
    const Expected rocks[] = {
        {Rock2, 1.0f, 0.6f, 30, 0.6f},    {Bush2, 0.4f, -1.0f, 200, 0.9f},
        {Rock1, 6.8f, 5.8f, 75, 1.1f},    {Bush1, 7.0f, 1.0f, 10, 1.0f},
        {Bush1, -7.2f, -1.4f, 100, 1.1f}, {Bush2, 2.4f, -7.0f, 40, 1.0f},
        {Bush2, -3.8f, -6.9f, 310, 0.8f},
    };
    // Positions and yaws are compared exactly, but the height is worked back from the scale, a
    // division followed by a multiplication, so it needs a tolerance.
    auto check = [&](const Expected& e, const DrawnModel& p, int at) {
        const BoundingBox& b = p.asset->bounds;
        EXPECT_EQ(kind_of(assets, p), e.kind) << at;
        EXPECT_EQ(p.position.x, e.x) << at;
        EXPECT_EQ(p.position.z, e.z) << at;
        EXPECT_EQ(p.yaw, e.yaw) << at;
        EXPECT_NEAR(p.scale * (b.max.y - b.min.y), e.height, 1e-5f) << at;
    };
    for (int i = 0; i < (int)std::size(hand); i++) check(hand[i], props[fence + i], fence + i);
    for (int i = 0; i < (int)std::size(rocks); i++)
        check(rocks[i], props[fence + ROCKS_FIRST + i], fence + ROCKS_FIRST + i);
}

TEST_F(Layout, RingTreesCycleThroughTheFourKinds)
{
    int per_kind[TREE_KINDS] = {};
    for (int i = 0; i < RING_TREE_COUNT; i++) {
        const DrawnModel& p = props[fence + RING_FIRST + i];
        const int kind = kind_of(assets, p);
        // Tree kinds are the first values of Kind, so the remainder is the kind itself. Stopping
        // here on a mismatch also keeps the index into per_kind in range.
        ASSERT_EQ(kind, i % TREE_KINDS) << i;
        per_kind[kind] += 1;
        // The radius is recomputed from rounded x and z, so it can land a hair outside 13 to 30;
        // the limits below allow for that.
        const float r = hypotf(p.position.x, p.position.z);
        EXPECT_GE(r, 12.9999f) << i;
        EXPECT_LE(r, 30.0001f) << i;
        const float h = p.scale * (p.asset->bounds.max.y - p.asset->bounds.min.y);
        EXPECT_GE(h, 3.2f - 1e-5f) << i;
        EXPECT_LT(h, 6.0f + 1e-5f) << i;
        EXPECT_GE(p.yaw, 0.0f) << i;
        EXPECT_LT(p.yaw, 360.0f) << i;
    }
    // 70 trees over four kinds is 17 full rounds and two left over, which go to Tree1 and Tree2.
    EXPECT_EQ(per_kind[Tree1], 18);
    EXPECT_EQ(per_kind[Tree2], 18);
    EXPECT_EQ(per_kind[Tree3], 17);
    EXPECT_EQ(per_kind[Tree4], 17);
}

// The draw order is part of the layout: replaying the stream draw by draw
// gives every ring tree and tuft exactly.
TEST_F(Layout, DrawsComeInTheirOrder)
{
    Rng rng;
    rng_reset(&rng, LAYOUT_SEED);
    for (int i = 0; i < RING_TREE_COUNT; i++) {
        // Each draw has a statement of its own because C++ leaves the evaluation order of function
        // arguments open; folding them into one call could swap the values.
        const float a = rng_angle(&rng);
        const float r = rng_range(&rng, 13.0f, 30.0f);
        const float h = rng_range(&rng, 3.2f, 6.0f);
        const float turn = rng_turn(&rng);
        const DrawnModel& p = props[fence + RING_FIRST + i];
        ASSERT_EQ(p.position.x, r * cosf(a)) << "ring tree " << i;
        ASSERT_EQ(p.position.z, r * sinf(a)) << "ring tree " << i;
        ASSERT_EQ(p.scale, h / (p.asset->bounds.max.y - p.asset->bounds.min.y)) << "ring tree " << i;
        ASSERT_EQ(p.yaw, turn) << "ring tree " << i;
    }
    int k = 0;
    int discarded = 0;
    while (k < TUFT_COUNT) {
        // The tufts carry on in the stream where the last ring tree stopped, so the rocks and
        // bushes between them must take no draws.
        const float x = rng_range(&rng, -13.0f, 13.0f);
        const float z = rng_range(&rng, -13.0f, 13.0f);
        // e is 1 on the ellipse with half-axes 5.2 and 3.9. The point (5.2, 0) gives 1 and is
        // dropped; (0, 2) gives about 0.51 and is kept.
        const float e = sqrtf((x / 5.2f) * (x / 5.2f) + (z / 3.9f) * (z / 3.9f));
        if (e > 0.76f && e < 1.26f) {
            // A dropped candidate has used up two draws, takes none for height or turn, and does
            // not advance k, so the ninth is counted among kept tufts.
            discarded += 1;
            continue;
        }
        k += 1;
        // Either branch takes exactly one draw, so flowers and grass move the stream on equally. k
        // is already raised here and counts from 1, hence the k - 1 in the index below.
        const float h = k % 9 == 0 ? rng_range(&rng, 0.3f, 0.5f) : rng_range(&rng, 0.14f, 0.32f);
        const float turn = rng_turn(&rng);
        const DrawnModel& p = props[fence + TUFTS_FIRST + k - 1];
        ASSERT_EQ(p.position.x, x) << "tuft " << k;
        ASSERT_EQ(p.position.z, z) << "tuft " << k;
        ASSERT_EQ(p.scale, h / (p.asset->bounds.max.y - p.asset->bounds.min.y)) << "tuft " << k;
        ASSERT_EQ(p.yaw, turn) << "tuft " << k;
    }
    // Roughly a tenth of the candidates fall on the path.
    EXPECT_GT(discarded, 20);
    // The band covers pi * 5.2 * 3.9 * (1.26^2 - 0.76^2), about 64 of the 676 square metres, so
    // some 55 candidates are expected to drop out for 520 kept.
    EXPECT_LT(discarded, 120);
}

TEST_F(Layout, GroundCoverKeepsOffThePathAndFlowersEveryNinth)
{
    const int first = fence + TUFTS_FIRST;
    int flowers = 0, grass = 0;
    for (int k = 1; k <= TUFT_COUNT; k++) {
        const DrawnModel& p = props[first + k - 1];
        const int kind = kind_of(assets, p);
        EXPECT_EQ(kind, k % 9 == 0 ? Flowers : Grass) << "tuft " << k;
        flowers += kind == Flowers;
        grass += kind == Grass;

        const float e = sqrtf(powf(p.position.x / 5.2f, 2) + powf(p.position.z / 3.9f, 2));
        EXPECT_FALSE(e > 0.76f && e < 1.26f) << "tuft " << k << " at e " << e;
        EXPECT_GE(p.position.x, -13.0f);
        EXPECT_LT(p.position.x, 13.0f);
        EXPECT_GE(p.position.z, -13.0f);
        EXPECT_LT(p.position.z, 13.0f);

        const float h = p.scale * (p.asset->bounds.max.y - p.asset->bounds.min.y);
        if (kind == Flowers) {
            EXPECT_GE(h, 0.3f - 1e-6f) << k;
            EXPECT_LT(h, 0.5f + 1e-6f) << k;
        } else {
            EXPECT_GE(h, 0.14f - 1e-6f) << k;
            EXPECT_LT(h, 0.32f + 1e-6f) << k;
        }
    }
    // 520 / 9 is 57 whole nines, the last at k = 513, which leaves 463 for grass.
    EXPECT_EQ(flowers, 57);
    EXPECT_EQ(grass, 463);
    // Tufts grow both inside the path's ellipse and outside it.
    int inside = 0;
    for (int i = first; i < first + TUFT_COUNT; i++)
        inside += hypotf(props[i].position.x / 5.2f, props[i].position.z / 3.9f) <= 0.76f;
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
