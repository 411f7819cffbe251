// The scene's 4-sample framebuffer, in a real window (run under
// tests/with-xvfb.sh), and its bounded size, worked out without one. Without
// arguments the window asks for no samples, as the program's own does; with
// --multisampled-window it asks for 4, which a display may give it (Xvfb on
// Debian 12, weston), and the framebuffer must serve the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The sizing alone: the window's size, the driver's largest side, samples.
struct SizeCase {
    const char* what;
    int window_width, window_height, max_side, samples;
    int width, height;
};

static const SizeCase SIZE_CASES[] = {
    {"the program's window", 1280, 800, 16384, 4, 1280, 800},
    {"a window of the budget's own size", 3840, 2160, 16384, 4, 3840, 2160},
    {"a window one row over the budget", 3840, 2161, 16384, 4, 3839, 2160},
    {"8000 x 8000: the budget's samples in a square", 8000, 8000, 16384, 4, 2880, 2880},
    {"8000 x 8000 where the driver has 2 samples: twice the pixels", 8000, 8000, 16384, 2, 4072, 4072},
    {"8000 x 8000 without multisampling", 8000, 8000, 16384, 0, 5760, 5760},
    {"wider than the driver's largest renderbuffer", 17000, 100, 16384, 4, 16384, 96},
    {"a small window past a small driver limit", 320, 200, 256, 4, 256, 160},
    {"taller than the limit", 200, 320, 256, 4, 160, 256},
    {"a thin strip keeps a pixel", 100000, 1, 16384, 4, 16384, 1},
    {"one pixel", 1, 1, 16384, 4, 1, 1},
};

TEST(SceneTargetSize, TheWindowsOwnWithinTheDriversSideAndTheBudgetScaledUniformly)
{
    for (const SizeCase& c : SIZE_CASES) {
        const SceneSize size = scene_target_size(c.window_width, c.window_height, c.max_side, c.samples);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
        // What every answer must be, whatever the figures above.
        EXPECT_LE(size.width, c.max_side) << c.what;
        EXPECT_LE(size.height, c.max_side) << c.what;
        EXPECT_LE((int64_t)size.width * size.height * (c.samples > 0 ? c.samples : 1), SCENE_SAMPLE_BUDGET) << c.what;
        // The window's shape to within a pixel of either side.
        const int64_t skew = (int64_t)size.width * c.window_height - (int64_t)size.height * c.window_width;
        EXPECT_LE(llabs(skew), (int64_t)c.window_width + c.window_height) << c.what;
    }
}

static GLenum gl_error()
{
    // The first error since the last call; the flags are cleared.
    GLenum first = glGetError();
    for (GLenum e = first; e != GL_NO_ERROR;) e = glGetError();
    return first;
}

static int bound_framebuffer()
{
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return (int)bound;
}

static int window_samples()
{
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return (int)samples;
}

static GLint renderbuffer_value(GLuint buffer, GLenum name)
{
    GLint value = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return value;
}

// What a renderbuffer holds, as the driver reports it.
static int64_t renderbuffer_bytes(GLuint buffer)
{
    const GLenum bit_names[] = {GL_RENDERBUFFER_RED_SIZE, GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                                GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE};
    int64_t bits = 0;
    for (GLenum name : bit_names) bits += renderbuffer_value(buffer, name);
    const int64_t samples = std::max(renderbuffer_value(buffer, GL_RENDERBUFFER_SAMPLES), 1);
    const int64_t pixels =
        (int64_t)renderbuffer_value(buffer, GL_RENDERBUFFER_WIDTH) * renderbuffer_value(buffer, GL_RENDERBUFFER_HEIGHT);
    return pixels * samples * bits / 8;
}

// The window's size in framebuffer pixels once the window system has
// answered; raylib hears of it when it polls events.
static bool resize_window(int width, int height)
{
    SetWindowSize(width, height);
    for (int i = 0; i < 300 && (GetRenderWidth() != width || GetRenderHeight() != height); i++) {
        WaitTime(0.01);
        PollInputEvents();
    }
    return GetRenderWidth() == width && GetRenderHeight() == height;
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

// The window's red at the given share of its width and height, counted
// from its top left.
static int window_red(float x, float y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    const int width = GetRenderWidth(), height = GetRenderHeight();
    glReadPixels((int)(x * width), height - 1 - (int)(y * height), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return rgba[0];
}

struct Halves {
    int darkest_left, brightest_right;
};

// The window grey, then the target's left half white on black through the
// target, and what the window shows of it near its edges and either side
// of its middle: a bounded framebuffer must cover the whole window, white
// in its left half and black in its right.
static Halves draw_left_half(SceneTarget* target)
{
    BeginDrawing();
    ClearBackground(GRAY);
    begin_scene_target(target);
    ClearBackground(BLACK);
    DrawRectangle(0, 0, target->width / 2, target->height, WHITE);
    resolve_scene_target(*target);
    rlDrawRenderBatchActive();
    Halves halves = {255, 0};
    for (float y : {0.02f, 0.5f, 0.98f}) {
        for (float x : {0.02f, 0.45f}) halves.darkest_left = std::min(halves.darkest_left, window_red(x, y));
        for (float x : {0.55f, 0.98f}) halves.brightest_right = std::max(halves.brightest_right, window_red(x, y));
    }
    EndDrawing();
    return halves;
}

TEST(SceneTarget, AFourSampleFramebufferOfTheWindowsSizeWhateverTheWindowsOwnSamples)
{
    gl_error();
    printf("the window has %d samples of its own\n", window_samples());
    const SceneTarget target = make_scene_target(driver_scene_limits());
    ASSERT_NE(target.fbo, 0u);
    EXPECT_EQ(target.width, GetRenderWidth());
    EXPECT_EQ(target.height, GetRenderHeight());
    EXPECT_EQ(target.samples, SCENE_SAMPLES);
    EXPECT_GE(renderbuffer_value(target.colour, GL_RENDERBUFFER_SAMPLES), SCENE_SAMPLES);
    EXPECT_GE(renderbuffer_value(target.depth, GL_RENDERBUFFER_SAMPLES), SCENE_SAMPLES);
    // Nothing to stretch: a single-sample copy only for a window with
    // samples of its own, which a resolve cannot go to.
    EXPECT_EQ(target.window_samples, window_samples());
    EXPECT_EQ(target.resolved_fbo != 0, window_samples() > 0);
    // Made and left with the window bound, as raylib expects it.
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(SceneTarget, EdgesAreBlendedInTheWindowAndTheWindowIsBoundAfterwards)
{
    SceneTarget target = make_scene_target(driver_scene_limits());
    gl_error();
    // The same drawing straight into a window without samples: hard edges,
    // so the count below tells the two apart. A window with its own samples
    // may blend them or not (Mesa's software driver reads one sample back).
    const int direct = blended_pixels(&target, false);
    if (window_samples() == 0) {
        EXPECT_EQ(direct, 0);
    }
    const int blended = blended_pixels(&target, true);
    printf("blended pixels: %d drawn into the window, %d through the framebuffer\n", direct, blended);
    // Each slanted edge crosses about 300 columns or 180 rows.
    EXPECT_GT(blended, 300) << "the resolved picture has hard edges";
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);
}

TEST(SceneTarget, FollowsTheWindowsSizeWithTheSameObjects)
{
    SceneTarget target = make_scene_target(driver_scene_limits());
    const SceneTarget made = target;
    ASSERT_TRUE(resize_window(WIDTH / 2, HEIGHT / 2)) << "the X server did not resize the window";
    begin_scene_target(&target);
    EXPECT_EQ(target.width, WIDTH / 2);
    EXPECT_EQ(target.height, HEIGHT / 2);
    EXPECT_EQ(target.fbo, made.fbo);
    EXPECT_EQ(target.colour, made.colour);
    EXPECT_EQ(target.depth, made.depth);
    resolve_scene_target(target);
    EXPECT_GT(blended_pixels(&target, true), 100);
    ASSERT_TRUE(resize_window(WIDTH, HEIGHT));
}

// A driver's limits below the window's size, given in place of the driver's
// own: the same path as a driver that has them.
TEST(SceneTarget, ADriverWithASmallerSideAndFewerSamplesGetsABoundedFramebufferStretchedOverTheWindow)
{
    const SceneLimits driver = driver_scene_limits();
    ASSERT_GE(driver.max_samples, 2);
    gl_error();
    SceneTarget target = make_scene_target({256, 2});
    EXPECT_EQ(target.width, 256);
    EXPECT_EQ(target.height, 160);
    EXPECT_EQ(target.samples, 2);
    EXPECT_GE(renderbuffer_value(target.colour, GL_RENDERBUFFER_SAMPLES), 2);
    EXPECT_NE(target.resolved_fbo, 0u);
    EXPECT_EQ(renderbuffer_value(target.resolved_colour, GL_RENDERBUFFER_WIDTH), 256);
    const Halves halves = draw_left_half(&target);
    // A window with samples of its own gets the picture unstretched.
    if (window_samples() == 0) {
        EXPECT_EQ(halves.darkest_left, 255);
        EXPECT_EQ(halves.brightest_right, 0);
    }
    EXPECT_EQ(bound_framebuffer(), 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);

}

// The big windows are the program's kind, asking for no samples: a window
// with its own would hold them at that size too.
TEST(SceneTarget, AWindowWiderThanTheDriversLargestRenderbufferGetsABoundedFramebuffer)
{
    if (multisampled_window) GTEST_SKIP() << "the window asked for samples of its own";
    const SceneLimits driver = driver_scene_limits();
    const int width = driver.max_side + 616, height = 100;
    SceneTarget target = make_scene_target(driver);
    gl_error();
    if (!resize_window(width, height)) {
        resize_window(WIDTH, HEIGHT);
        GTEST_SKIP() << "the window system makes no window " << width << " wide";
    }
    const Halves halves = draw_left_half(&target);
    EXPECT_EQ(target.width, driver.max_side);
    EXPECT_EQ(target.height, scene_target_size(width, height, driver.max_side, target.samples).height);
    EXPECT_LT(target.height, height);
    EXPECT_EQ(halves.darkest_left, 255);
    EXPECT_EQ(halves.brightest_right, 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);
    ASSERT_TRUE(resize_window(WIDTH, HEIGHT));
}

// The peak of the process's resident memory, in kB.
static long peak_resident_kb()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
    fclose(status);
    return kb;
}

TEST(SceneTarget, An8000By8000WindowGetsABoundedFramebufferAndTheProgramHoldsNoGigabytes)
{
    if (multisampled_window) GTEST_SKIP() << "the window asked for samples of its own";
    const int side = 8000;
    SceneTarget target = make_scene_target(driver_scene_limits());
    gl_error();
    ASSERT_TRUE(resize_window(side, side)) << "the X server did not make the window " << side << " x " << side;
    // The window's own buffers first, drawn into once: what any program
    // holds with a window of that size.
    BeginDrawing();
    ClearBackground(BLACK);
    rlDrawRenderBatchActive();
    glFinish();
    EndDrawing();
    const long window_kb = peak_resident_kb();

    const Halves halves = draw_left_half(&target);
    glFinish();
    const long peak_kb = peak_resident_kb();
    const int64_t held = renderbuffer_bytes(target.colour) + renderbuffer_bytes(target.depth) +
                         renderbuffer_bytes(target.resolved_colour);
    printf("peak resident memory: %ld kB with the window alone, %ld kB with the framebuffer, which holds %lld bytes\n",
           window_kb, peak_kb, (long long)held);
    EXPECT_EQ(target.width, 2880);
    EXPECT_EQ(target.height, 2880);
    EXPECT_EQ(halves.darkest_left, 255);
    EXPECT_EQ(halves.brightest_right, 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);
    // Colour and depth at 4 bytes a sample, and the single-sample copy.
    const int64_t bound = SCENE_SAMPLE_BUDGET * 8 + SCENE_SAMPLE_BUDGET / SCENE_SAMPLES * 4;
    EXPECT_LE(held, bound);
    // An unbounded framebuffer of the window's size would add 2 GB.
    EXPECT_LE((int64_t)(peak_kb - window_kb) * 1024, bound + bound / 4);
    EXPECT_LT(peak_kb, 1536 * 1024) << "kB";

    // Back to a window within the bounds: drawn into one to one again, and
    // the stretch's copy lets go of its storage.
    ASSERT_TRUE(resize_window(WIDTH, HEIGHT));
    EXPECT_GT(blended_pixels(&target, true), 300);
    EXPECT_EQ(target.width, WIDTH);
    EXPECT_EQ(target.height, HEIGHT);
    EXPECT_EQ(renderbuffer_value(target.resolved_colour, GL_RENDERBUFFER_WIDTH), 0);
    EXPECT_EQ(gl_error(), (GLenum)GL_NO_ERROR);
}
