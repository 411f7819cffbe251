// The see-through fade and the light's matrix: pure geometry, no window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <raylib.h>
#include <raymath.h>

#include "render.h"
#include "scene.h"
#include "world.h"

// A tree 4 m tall at scale 1: 2 m wide along x, 1 m deep, so its crown radius is 1 m.
static Asset tree_asset(float height)
{
    Asset a = {};
    a.bounds = {{-1.0f, 0.0f, -0.5f}, {1.0f, height, 0.5f}};
    return a;
}

TEST(Fade, Table)
{
    const Asset tree = tree_asset(4.0f);
    const Asset low = tree_asset(1.99f);
    const float crown_top = 4.0f + 0.8f;  // H + 0.8
    struct Case {
        const char* what;
        const Asset* asset;
        float scale;
        Vector3 eye;
        Vector3 character;  // the head point is 1.5749999 m above it
        float expected;
    };
    const Case cases[] = {
        {"far from the line of sight", &tree, 1, {-6, 2, 5}, {6, 0.425f, 5}, 1.0f},
        {"1.99 m tall, the line passes through it", &low, 1, {-6, 1, 0}, {6, -0.575f, 0}, 1.0f},
        {"scaled under 2 m", &tree, 0.4975f, {-6, 1, 0}, {6, -0.575f, 0}, 1.0f},
        {"scaled over 2 m", &low, 1.01f, {-6, 1, 0}, {6, -0.575f, 0}, 0.0f},
        {"the crown contains the eye", &tree, 1, {0.5f, 2, 0.2f}, {8, 0, 3}, 0.0f},
        {"the eye in the crown at exactly 0.25 H", &tree, 1, {0.5f, 1, 0}, {8, 3, 0}, 0.0f},
        {"the eye in the crown at exactly H + 0.8", &tree, 1, {0.5f, crown_top, 0}, {8, 6, 0}, 0.0f},
        {"the eye just above H + 0.8", &tree, 1, {0.5f, nextafterf(crown_top, 9), 0}, {8, 6, 0}, 1.0f},
        {"every sample above H + 0.8", &tree, 1, {-5, 10, 0}, {5, 4, 0}, 1.0f},
        // 0.4 m outside the 1 m crown: (1.4 - 1) / 0.8.
        {"nearest sample 0.4 m outside the crown", &tree, 1, {-6, 2, 1.4f}, {6, 0.425f, 1.4f}, 0.5f},
        {"nearest sample 0.2 m outside the crown", &tree, 1, {-6, 2, 1.2f}, {6, 0.425f, 1.2f}, 0.25f},
        // The same 1.4 m in the trunk zone is 1 m clear of the 0.4 m trunk.
        {"low line 1.4 m from the trunk", &tree, 1, {-6, 0.9f, 1.4f}, {6, -0.675f, 1.4f}, 1.0f},
        {"low line 0.8 m from the trunk", &tree, 1, {-6, 0.9f, 0.8f}, {6, -0.675f, 0.8f}, 0.5f},
        {"a sample at exactly 0.25 H uses the crown", &tree, 1, {1.4f, 1, 0}, {9, 1, 0}, 0.5f},
        {"a sample just under 0.25 H uses the trunk", &tree, 1, {1.4f, nextafterf(1, 0), 0},
         {9, nextafterf(1, 0) - HEAD_HEIGHT, 0}, 1.0f},
        {"a lone counted sample at exactly H + 0.8", &tree, 1, {1.4f, crown_top, 0}, {9, 6, 0}, 0.5f},
        {"scale widens the crown", &tree, 2, {-6, 2, 1.4f}, {6, 0.425f, 1.4f}, 0.0f},
    };
    for (const Case& c : cases) {
        const DrawnModel prop = {c.asset, {0.0f, 0.0f, 0.0f}, 33.0f, c.scale};
        const Vector3 head = {c.character.x, c.character.y + HEAD_HEIGHT, c.character.z};
        EXPECT_NEAR(prop_fade(prop, c.eye, head), c.expected, 1e-5f) << c.what;
    }
}

TEST(Fade, MeasuresFromThePropsPosition)
{
    const Asset tree = tree_asset(4.0f);
    // The line runs along x at z = 11.4, 1.4 m from a tree standing at z = 10.
    const DrawnModel prop = {&tree, {3.0f, -0.02f, 10.0f}, 0.0f, 1.0f};
    EXPECT_NEAR(prop_fade(prop, {-6, 2, 11.4f}, {6, 2, 11.4f}), 0.5f, 1e-5f);
    EXPECT_NEAR(prop_fade(prop, {-6, 2, 10.0f}, {6, 2, 10.0f}), 0.0f, 1e-5f);
}

TEST(Fade, TheHeadPointItselfIsNotSampled)
{
    const Asset tree = tree_asset(4.0f);
    const DrawnModel prop = {&tree, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f};
    // The walker's head stands just inside the crown; the 24 samples stop 0.5 m short of it.
    const Vector3 head = {0.9f, 2.0f, 0.0f};
    EXPECT_NEAR(prop_fade(prop, {12.9f, 2.0f, 0.0f}, head), (1.4f - 1.0f) / 0.8f, 1e-5f);
}

static Vector4 transform(const Matrix& m, Vector3 p)
{
    return {m.m0 * p.x + m.m4 * p.y + m.m8 * p.z + m.m12, m.m1 * p.x + m.m5 * p.y + m.m9 * p.z + m.m13,
            m.m2 * p.x + m.m6 * p.y + m.m10 * p.z + m.m14, m.m3 * p.x + m.m7 * p.y + m.m11 * p.z + m.m15};
}

TEST(LightCamera, SitsThirtyMetresTowardTheSun)
{
    const Camera3D c = light_camera();
    EXPECT_NEAR(c.position.x, -16.6041031f, 1e-5f);
    EXPECT_NEAR(c.position.y, 22.6419563f, 1e-5f);
    EXPECT_NEAR(c.position.z, 10.566246f, 1e-5f);
    EXPECT_EQ(c.projection, CAMERA_ORTHOGRAPHIC);
    EXPECT_EQ(c.fovy, 30.0f);
    EXPECT_NEAR(Vector3Length(SUN_DIR), 1.0f, 1e-6f);
}

TEST(LightCamera, BoxIsThirtyMetresAcrossBetweenTheDefaultPlanes)
{
    const Matrix vp = light_view_projection();
    const Vector3 toward_sun = SUN_DIR;
    const Vector3 side = Vector3Normalize(Vector3CrossProduct(toward_sun, {0, 1, 0}));
    const Vector3 up = Vector3CrossProduct(side, toward_sun);

    // The origin lies on the axis, 30 m in front of the camera.
    const Vector4 o = transform(vp, {0, 0, 0});
    EXPECT_NEAR(o.x, 0.0f, 1e-5f);
    EXPECT_NEAR(o.y, 0.0f, 1e-5f);
    EXPECT_NEAR(o.w, 1.0f, 1e-6f);
    EXPECT_NEAR(o.z * 0.5f + 0.5f, (30.0f - 0.05f) / (4000.0f - 0.05f), 1e-6f);

    // 15 m off the axis either way is the box's edge.
    const Vector4 right = transform(vp, Vector3Scale(side, 15.0f));
    EXPECT_NEAR(fabsf(right.x), 1.0f, 1e-5f);
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
    const Vector4 top = transform(vp, Vector3Scale(up, 15.0f));
    EXPECT_NEAR(top.y, 1.0f, 1e-5f);

    // The near plane 0.05 m in front of the camera and the far plane 4000 m.
    const Vector3 eye = light_camera().position;
    const Vector4 near = transform(vp, Vector3Subtract(eye, Vector3Scale(toward_sun, 0.05f)));
    EXPECT_NEAR(near.z, -1.0f, 1e-5f);
    const Vector4 far = transform(vp, Vector3Subtract(eye, Vector3Scale(toward_sun, 4000.0f)));
    EXPECT_NEAR(far.z, 1.0f, 1e-4f);

    // The walker's path lies well inside the box.
    for (int i = 0; i < 16; i++) {
        const float a = i * TWO_PI / 16;
        const Vector4 p = transform(vp, {5.2f * cosf(a), 0.0f, 3.9f * sinf(a)});
        EXPECT_LT(fabsf(p.x), 0.5f) << i;
        EXPECT_LT(fabsf(p.y), 0.5f) << i;
    }
}
