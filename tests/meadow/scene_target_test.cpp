// The scene's 4-sample framebuffer, in a real window (run under
// tests/with-xvfb.sh). Without arguments the window asks for no samples, and
// Xvfb gives it none; with --multisampled-window it asks for 4, as the
// program's own does, and the tests that need it skip where the X server
// has no multisampled config.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <raylib.h>
#include <rlgl.h>

#include "scene_target.h"

static const int WIDTH = 320;
static const int HEIGHT = 200;
static bool multisampled_window = false;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) multisampled_window |= strcmp(argv[i], "--multisampled-window") == 0;
    SetTraceLogLevel(LOG_WARNING);
    if (multisampled_window) SetConfigFlags(FLAG_MSAA_4X_HINT | FLAG_WINDOW_RESIZABLE);
    else SetConfigFlags(FLAG_WINDOW_RESIZABLE);
    InitWindow(WIDTH, HEIGHT, "scene target test");
    if (!IsWindowReady()) return 1;
    const int status = RUN_ALL_TESTS();
    CloseWindow();
    return status;
}

static int bound_framebuffer()
{
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return (int)bound;
}

// A white triangle with two long slanted edges on black, drawn with the
// target in use or not, and how many of the window's pixels came out
// neither black nor white: partly covered ones, which only multisampling
// gives shades between.
static int blended_pixels(SceneTarget* target, bool use_target)
{
    BeginDrawing();
    if (use_target) begin_scene_target(target);
    ClearBackground(BLACK);
    DrawTriangle({10.0f, 10.0f}, {40.0f, 190.0f}, {310.0f, 150.0f}, WHITE);
    if (use_target) resolve_scene_target(*target);
    rlDrawRenderBatchActive();
    Image picture = LoadImageFromScreen();
    EndDrawing();
    int blended = 0;
    const unsigned char* p = (const unsigned char*)picture.data;
    for (int i = 0; i < picture.width * picture.height; i++) blended += p[4 * i] != 0 && p[4 * i] != 255;
    UnloadImage(picture);
    return blended;
}

TEST(SceneTarget, AWindowWithoutSamplesGetsAFourSampleFramebufferOfItsSize)
{
    if (multisampled_window) GTEST_SKIP() << "the window asked for samples";
    ASSERT_LT(window_samples(), SCENE_SAMPLES);
    const SceneTarget target = make_scene_target();
    ASSERT_NE(target.fbo, 0u);
    EXPECT_EQ(target.width, GetRenderWidth());
    EXPECT_EQ(target.height, GetRenderHeight());
    GLint samples = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_GE(samples, SCENE_SAMPLES);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_GE(samples, SCENE_SAMPLES);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Made and left with the window bound, as raylib expects it.
    EXPECT_EQ(bound_framebuffer(), 0);
}

TEST(SceneTarget, EdgesAreBlendedInTheWindowAndTheWindowIsBoundAfterwards)
{
    if (multisampled_window) GTEST_SKIP() << "the window asked for samples";
    SceneTarget target = make_scene_target();
    // The same drawing straight into the window: hard edges, so the count
    // below tells the two apart.
    EXPECT_EQ(blended_pixels(&target, false), 0);
    const int blended = blended_pixels(&target, true);
    // Each slanted edge crosses about 300 columns or 180 rows.
    EXPECT_GT(blended, 300) << "the resolved picture has hard edges";
    EXPECT_EQ(bound_framebuffer(), 0);
}

TEST(SceneTarget, FollowsTheWindowsSizeWithTheSameObjects)
{
    if (multisampled_window) GTEST_SKIP() << "the window asked for samples";
    SceneTarget target = make_scene_target();
    const SceneTarget made = target;
    SetWindowSize(WIDTH / 2, HEIGHT / 2);
    // The new size arrives with the window system's events, which raylib
    // polls at the end of a frame.
    for (int i = 0; i < 200 && GetRenderWidth() != WIDTH / 2; i++) {
        BeginDrawing();
        EndDrawing();
    }
    ASSERT_EQ(GetRenderWidth(), WIDTH / 2) << "the X server did not resize the window";
    begin_scene_target(&target);
    EXPECT_EQ(target.width, WIDTH / 2);
    EXPECT_EQ(target.height, GetRenderHeight());
    EXPECT_EQ(target.fbo, made.fbo);
    EXPECT_EQ(target.colour, made.colour);
    EXPECT_EQ(target.depth, made.depth);
    resolve_scene_target(target);
    EXPECT_GT(blended_pixels(&target, true), 100);
    SetWindowSize(WIDTH, HEIGHT);
    for (int i = 0; i < 200 && GetRenderWidth() != WIDTH; i++) {
        BeginDrawing();
        EndDrawing();
    }
}

TEST(SceneTarget, AWindowWithItsSamplesIsDrawnIntoDirectly)
{
    if (!multisampled_window) GTEST_SKIP() << "the window asked for no samples";
    if (window_samples() < SCENE_SAMPLES) GTEST_SKIP() << "the X server offers no multisampled config";
    SceneTarget target = make_scene_target();
    EXPECT_EQ(target.fbo, 0u);
    EXPECT_EQ(target.colour, 0u);
    EXPECT_EQ(target.depth, 0u);
    // Nothing is bound in between: the window stays the target.
    const int blended = blended_pixels(&target, true);
    EXPECT_EQ(bound_framebuffer(), 0);
    // What the window's own samples give when read back depends on the
    // driver: Mesa's software one reads one sample per pixel (docs/testing.md).
    printf("blended pixels read back from the window's own samples: %d\n", blended);
}
