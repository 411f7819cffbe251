// The shader programs, the shadow map and small renders through them, in a
// real window (run under tests/with-xvfb.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <raylib.h>
#include <raymath.h>
#include <rlgl.h>

#include "meadow.h"
#include "lit_pass.h"
#include "render.h"
#include "scene.h"
#include "shading.h"

// Not square, so a light matrix taken from the window's aspect would show.
static const int WIDTH = 320;
static const int HEIGHT = 200;

// Google Test runs SetUp before the first test and TearDown after the last, so every test in a
// process shares one window and one GL context. Meshes, shaders and framebuffers can be made only
// between the two, which is why models here are built inside functions and not at file scope.
class Window : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetTraceLogLevel(LOG_WARNING);
        InitWindow(WIDTH, HEIGHT, "meadow gl test");
        // A fatal failure here makes Google Test skip the tests, so none of them makes GL calls
        // without a context.
        ASSERT_TRUE(IsWindowReady());
    }
    void TearDown() override { CloseWindow(); }
};

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A child of a death test opens its own window rather than sharing a context.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    ::testing::AddGlobalTestEnvironment(new Window);
    // Google Test owns the Window registered above and deletes it itself.
    return RUN_ALL_TESTS();
}

// EXPECT_EXIT passes the raw wait status. A child killed by a signal has no exit code and is
// refused by WIFEXITED, so a crash inside the driver does not pass for a deliberate stop.
static bool failed_with_status(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

TEST(Shaders, CompileAndEveryUniformIsFound)
{
    const Shaders s = make_shaders();
    EXPECT_NE(s.lit.id, 0u);
    // raylib can hand back its default shader's id when a program fails to build, so a nonzero id
    // alone proves nothing.
    EXPECT_NE(s.lit.id, rlGetShaderIdDefault());
    EXPECT_NE(s.cutout.id, 0u);
    EXPECT_NE(s.cutout.id, s.lit.id);

    const LitUniforms u = setup_lit_uniforms(s.lit);
    const std::pair<const char*, int> found[] = {
        {"sunDir", u.sun_dir}, {"viewPos", u.view_pos}, {"lightVP", u.light_vp},
        {"shadowMap", u.shadow_map}, {"ground", u.ground}, {"fade", u.fade},
        {"pathRadius", u.path_radius},
    };
    // A location of 0 is valid; -1 means the name is missing or the compiler dropped it as unused.
    for (const auto& f : found) EXPECT_GE(f.second, 0) << f.first;
    // raylib's own per-draw inputs, in both programs.
    for (const Shader& sh : {s.lit, s.cutout}) {
        EXPECT_GE(sh.locs[SHADER_LOC_MATRIX_MVP], 0);
        EXPECT_GE(sh.locs[SHADER_LOC_COLOR_DIFFUSE], 0);
        EXPECT_GE(sh.locs[SHADER_LOC_MAP_DIFFUSE], 0);
    }
    EXPECT_GE(s.lit.locs[SHADER_LOC_MATRIX_MODEL], 0);
    EXPECT_GE(s.lit.locs[SHADER_LOC_MATRIX_NORMAL], 0);

    // The values are read back from the GL program itself, so this checks the upload as well as
    // the lookup. Nothing is computed on the way, hence the exact comparisons.
    float sun[3] = {}, path[2] = {};
    glGetUniformfv(s.lit.id, u.sun_dir, sun);
    glGetUniformfv(s.lit.id, u.path_radius, path);
    EXPECT_EQ(sun[0], -0.553470075f);
    EXPECT_EQ(sun[1], 0.754731894f);
    EXPECT_EQ(sun[2], 0.352208197f);
    EXPECT_EQ(path[0], 5.2f);
    EXPECT_EQ(path[1], 3.9f);
}

TEST(Shaders, ValidityRule)
{
    const unsigned int default_id = rlGetShaderIdDefault();
    EXPECT_FALSE(shader_valid({0, nullptr}, default_id));
    EXPECT_FALSE(shader_valid({default_id, nullptr}, default_id));
    // Any id other than 0 and the default will do, and no program needs to exist under it. The
    // locations are null in all three cases, so the answer has to come from the ids alone.
    EXPECT_TRUE(shader_valid({default_id + 7, nullptr}, default_id));
}

static const char* const BROKEN_COMPILE = "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = nonsense; }\n";
// Compiles on its own, but a program cannot be linked without a main.
static const char* const BROKEN_LINK =
    "#version 330\nout vec4 finalColor;\nvoid shade() { finalColor = vec4(1.0); }\n";

// The whole last line of standard error; the drivers may have written before it.
static const char* const STOP_LINE = "(^|\n)shader failed to compile\n$";

TEST(ShadersDeathTest, BrokenSourceStopsTheProgram)
{
    // Each case pairs one broken source with one good one, so both programs are tried with both a
    // compile error and a link error.
    EXPECT_EXIT(make_shaders(BROKEN_COMPILE, CUTOUT_FRAGMENT_SHADER), failed_with_status,
                STOP_LINE);
    EXPECT_EXIT(make_shaders(LIT_FRAGMENT_SHADER, BROKEN_COMPILE), failed_with_status,
                STOP_LINE);
    EXPECT_EXIT(make_shaders(BROKEN_LINK, CUTOUT_FRAGMENT_SHADER), failed_with_status,
                STOP_LINE);
    EXPECT_EXIT(make_shaders(LIT_FRAGMENT_SHADER, BROKEN_LINK), failed_with_status,
                STOP_LINE);
}

// A white box 1 m square and `height` tall, its origin at its middle.
static Asset box_asset(float height)
{
    // The cube is centred on its origin: a height of 4 gives bounds from -2 to 2 in y, so a caller
    // must raise it by half its height to stand it on the ground. The mesh is uploaded to the GPU,
    // so the window must be open.
    Model model = LoadModelFromMesh(GenMeshCube(1.0f, height, 1.0f));
    return {model, GetModelBoundingBox(model)};
}

TEST(ShadowMap, IsCompleteAndItsMatrixIsTheLightCameras)
{
    const Shaders s = make_shaders();
    const ShadowMap map = make_shadow_map();
    for (const unsigned int fbo : {map.fbo, map.props_fbo}) {
        EXPECT_NE(fbo, 0u);
        EXPECT_TRUE(rlFramebufferComplete(fbo));
    }
    EXPECT_NE(map.depth, 0u);
    EXPECT_NE(map.props_depth, 0u);
    EXPECT_NE(map.props_fbo, map.fbo);
    EXPECT_NE(map.props_depth, map.depth);

    static Asset walker = box_asset(1.75f);
    // 0.875 is half of 1.75, which puts the box's base at y = 0.
    const DrawnModel character = {&walker, {1.0f, 0.875f, 2.0f}, 30.0f, 1.0f};
    draw_props_depth(map, s.cutout, {});
    BeginDrawing();
    const Matrix light_vp = shadow_pass(map, s.cutout, character);
    EndDrawing();

    const Matrix expected = light_view_projection();
    // This walks the matrix as sixteen floats in a row. raylib stores m0, m4, m8, m12 first, so
    // "element 1" in a failure message is m4, not m1.
    const float* a = &light_vp.m0;
    const float* b = &expected.m0;
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
}

TEST(Ground, IsATwoHundredMetrePlaneWithTheDefaultMaterial)
{
    const Model ground = make_ground();
    ASSERT_EQ(ground.meshCount, 1);
    EXPECT_EQ(ground.meshes[0].vertexCount, 4);
    const BoundingBox b = GetModelBoundingBox(ground);
    EXPECT_FLOAT_EQ(b.min.x, -100.0f);
    EXPECT_FLOAT_EQ(b.max.x, 100.0f);
    EXPECT_FLOAT_EQ(b.min.z, -100.0f);
    EXPECT_FLOAT_EQ(b.max.z, 100.0f);
    EXPECT_EQ(b.min.y, 0.0f);
    EXPECT_EQ(b.max.y, 0.0f);
    EXPECT_EQ(ground.meshes[0].normals[1], 1.0f);  // facing +Y
    EXPECT_GE(ground.materialCount, 1);
}

// Channels are widened to int so that sums, up to 765, and differences cannot wrap as bytes would.
struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

// Expects four bytes a pixel, rows from the top, and a point inside the image. Fractions are cut
// off: (160.7, 100.2) in a 320-wide image reads from byte 4 * (100 * 320 + 160) = 128640.
static Rgb pixel(const Image& image, Vector2 at)
{
    const unsigned char* p = (const unsigned char*)image.data + 4 * ((int)at.y * image.width + (int)at.x);
    return {p[0], p[1], p[2]};
}

// Everything made once for the renders below.
struct Stage {
    Shaders shaders;
    LitUniforms u;
    ShadowMap map;
    Model ground;
    Asset box;
    Asset walker;
};

// Built on the first call, when the window is open, and kept until the process ends. The address
// stays fixed, so a DrawnModel may point at the box or walker in it.
static Stage& stage()
{
    static Stage* s = nullptr;
    if (!s) {
        s = new Stage;
        s->shaders = make_shaders();
        s->ground = make_ground();
        s->box = box_asset(4.0f);
        s->walker = box_asset(0.2f);
        s->map = make_shadow_map();
        s->u = setup_lit_uniforms(s->shaders.lit);
    }
    return *s;
}

// One frame of the real passes: shadow, background, lit ground and scene.
static Image render(const Camera3D& camera, const std::vector<DrawnModel>& props, int fade_loc, Vector3 eye)
{
    Stage& st = stage();
    // The walker is only 0.2 m tall and stands almost 10 m from the spot the shadow test looks at,
    // so it does not disturb the pixels sampled there.
    const DrawnModel walker = {&st.walker, {-9.0f, 0.1f, -6.0f}, 0.0f, 1.0f};
    draw_props_depth(st.map, st.shaders.cutout, props);
    BeginDrawing();
    // The matrix returned here is what bind_shadow_map needs, so the shadow pass has to come
    // before the lit drawing.
    const Matrix light_vp = shadow_pass(st.map, st.shaders.cutout, walker);
    ClearBackground(BLACK);
    SetShaderValue(st.shaders.lit, st.u.view_pos, &camera.position, SHADER_UNIFORM_VEC3);
    bind_shadow_map(st.shaders.lit, st.u, st.map, light_vp);
    BeginMode3D(camera);
    rlDisableBackfaceCulling();
    draw_ground(st.ground, st.shaders.lit, st.u.ground, st.u.fade);
    // The eye is separate from the camera: it goes only to the fade, so a test can hide a prop
    // while the picture keeps the same viewpoint.
    draw_scene(props, walker, st.shaders.lit, fade_loc, eye);
    EndMode3D();
    rlDrawRenderBatchActive();
    // Read after the batch is flushed and before EndDrawing swaps the buffers, since the back
    // buffer's contents are not guaranteed after a swap. The caller must unload the image.
    Image image = LoadImageFromScreen();
    EndDrawing();
    return image;
}

TEST(Render, ShadowFallsAwayFromTheSunAndHiddenPropsStillCastIt)
{
    Stage& st = stage();
    const Vector3 spot = {-2.0f, 0.0f, 1.0f};
    Camera3D camera = {};
    camera.position = {spot.x, 22.0f, spot.z};
    camera.target = spot;
    // The camera looks straight down, so an up vector along y would be parallel to the view and
    // give no valid orientation.
    camera.up = {0.0f, 0.0f, -1.0f};
    camera.fovy = 40.0f;
    camera.projection = CAMERA_PERSPECTIVE;

    const float s = 1.0f;
    const DrawnModel box = {&st.box, {spot.x, -st.box.bounds.min.y * s - SINK, spot.z}, 0.0f, s};
    // On the ground 2.2 m from the box, down-sun and up-sun.
    const Vector2 away = Vector2Normalize({-SUN_DIR.x, -SUN_DIR.z});
    // With the sun direction checked in the Shaders test, a 3.98 m top throws a shadow about 3.98
    // * 0.656 / 0.755 = 3.46 m long. A point 2.2 m out is therefore well inside it, yet clear of
    // the box as seen from above.
    const Vector2 shaded = GetWorldToScreen({spot.x + 2.2f * away.x, 0, spot.z + 2.2f * away.y}, camera);
    const Vector2 sunny = GetWorldToScreen({spot.x - 2.2f * away.x, 0, spot.z - 2.2f * away.y}, camera);
    const Vector2 top = GetWorldToScreen({spot.x, 3.98f, spot.z}, camera);

    // The bare picture is the reference: the later ones are compared with it pixel by pixel, so
    // the thresholds do not depend on the grass's exact colour.
    Image bare = render(camera, {}, st.u.fade, camera.position);
    Image seen = render(camera, {box}, st.u.fade, camera.position);
    // The line of sight from an eye inside the crown: the lit pass leaves the box out.
    const Vector3 inside = {spot.x + 0.1f, 2.0f, spot.z};
    Image hidden = render(camera, {box}, st.u.fade, inside);
    // With -1 for the fade location the box is expected to be drawn whole, although the eye is the
    // same one that hides it in the picture before.
    Image unfaded = render(camera, {box}, -1, inside);

    for (const Image* image : {&seen, &hidden, &unfaded}) {
        EXPECT_LT(pixel(*image, shaded).sum(), 0.65f * pixel(bare, shaded).sum());
        // The tolerance is 6 on a sum of three channels, about 2 levels in each.
        EXPECT_NEAR(pixel(*image, sunny).sum(), pixel(bare, sunny).sum(), 6);
    }
    // The box's lit top is white-grey; without it the ground there is grass.
    for (const Image* image : {&seen, &unfaded}) {
        const Rgb c = pixel(*image, top);
        EXPECT_GT(c.sum(), 600);
        EXPECT_NEAR(c.r, c.b, 60);
    }
    const Rgb under = pixel(hidden, top);
    EXPECT_GT(under.g, under.b + 20);
    EXPECT_LT(under.sum(), 400);

    for (Image* image : {&bare, &seen, &hidden, &unfaded}) UnloadImage(*image);
}

// One plane 40 m across, drawn with `shader` and the given tint and fade,
// seen from `height` above (negative: from below). Returns the picture.
static Image draw_plane(Shader shader, Color tint, float fade, float height)
{
    Stage& st = stage();
    // The mesh is shared by all calls, so the shader is assigned to its materials again on each
    // one.
    static Model plane = LoadModelFromMesh(GenMeshPlane(40.0f, 40.0f, 1, 1));
    Camera3D camera = {};
    camera.position = {0.0f, height, 0.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 0.0f, -1.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;

    // An empty map: everything is in sunlight.
    draw_props_depth(st.map, st.shaders.cutout, {});
    BeginDrawing();
    // The walker is put 50 m down, below the plane and about 33 m off the light's axis, beyond the
    // 15 m half-width of its box, so it cannot shade anything.
    const Matrix light_vp = shadow_pass(st.map, st.shaders.cutout, {&st.walker, {0, -50, 0}, 0, 1});
    ClearBackground(BLACK);
    SetShaderValue(st.shaders.lit, st.u.view_pos, &camera.position, SHADER_UNIFORM_VEC3);
    bind_shadow_map(st.shaders.lit, st.u, st.map, light_vp);
    BeginMode3D(camera);
    // Needed for negative heights: with culling on, the plane's underside would not be drawn and
    // the picture would stay black.
    rlDisableBackfaceCulling();
    SetShaderValue(st.shaders.lit, st.u.fade, &fade, SHADER_UNIFORM_FLOAT);
    for (int i = 0; i < plane.materialCount; i++) plane.materials[i].shader = shader;
    DrawModel(plane, {0.0f, 0.0f, 0.0f}, 1.0f, tint);
    EndMode3D();
    rlDrawRenderBatchActive();
    Image image = LoadImageFromScreen();
    EndDrawing();
    // A uniform keeps its value in the program between draws, so the fade is put back to 1 for
    // whatever is drawn next.
    const float solid = 1.0f;
    SetShaderValue(st.shaders.lit, st.u.fade, &solid, SHADER_UNIFORM_FLOAT);
    return image;
}

// The share of pixels that are not pure black. This works as a measure of coverage because the
// background is cleared to black and, from 5 m up, the 40 m plane fills the view, which is only
// about 9.2 by 5.8 m there.
static float covered(const Image& image)
{
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) n += pixel(image, {(float)x, (float)y}).sum() > 0;
    return (float)n / (float)(image.width * image.height);
}

TEST(Render, ScreenDoorThinsInAFixedPattern)
{
    const Shader lit = stage().shaders.lit;
    Image solid = draw_plane(lit, WHITE, 1.0f, 5.0f);
    Image gone = draw_plane(lit, WHITE, 0.0f, 5.0f);
    Image half = draw_plane(lit, WHITE, 0.5f, 5.0f);
    Image again = draw_plane(lit, WHITE, 0.5f, 5.0f);
    Image most = draw_plane(lit, WHITE, 0.9f, 5.0f);
    EXPECT_EQ(covered(solid), 1.0f);
    EXPECT_EQ(covered(gone), 0.0f);
    EXPECT_NEAR(covered(half), 0.5f, 0.05f);
    EXPECT_NEAR(covered(most), 0.9f, 0.05f);
    // Equal coverage would not be enough: the same fade must discard exactly the same pixels in
    // every frame.
    EXPECT_EQ(memcmp(half.data, again.data, (size_t)WIDTH * HEIGHT * 4), 0) << "the pattern shimmers";
    for (Image* image : {&solid, &gone, &half, &again, &most}) UnloadImage(*image);
}

TEST(Render, AlphaBelowPointFourIsCutOutInBothPrograms)
{
    const Stage& st = stage();
    // Tint alphas 99 and 102 give material alphas of 0.388 and exactly 0.4.
    for (const Shader& shader : {st.shaders.lit, st.shaders.cutout}) {
        Image under = draw_plane(shader, {255, 255, 255, 99}, 1.0f, 5.0f);
        Image at = draw_plane(shader, {255, 255, 255, 102}, 1.0f, 5.0f);
        EXPECT_EQ(covered(under), 0.0f) << (shader.id == st.shaders.lit.id ? "lit" : "cutout");
        EXPECT_EQ(covered(at), 1.0f) << (shader.id == st.shaders.lit.id ? "lit" : "cutout");
        UnloadImage(under);
        UnloadImage(at);
    }
}

TEST(Render, BackFacesTakeTheFlippedNormalAndMaterialColourIsGammaConverted)
{
    const Shader lit = stage().shaders.lit;
    const Vector2 middle = {WIDTH / 2.0f, HEIGHT / 2.0f};
    // From below the plane's back face points down, away from the sun:
    // ambient from below only, times the material colour.
    Image white = draw_plane(lit, WHITE, 1.0f, -5.0f);
    const Rgb w = pixel(white, middle);
    EXPECT_NEAR(w.r, 0.32f * 255, 2);
    EXPECT_NEAR(w.g, 0.30f * 255, 2);
    EXPECT_NEAR(w.b, 0.26f * 255, 2);

    Image grey = draw_plane(lit, {128, 128, 128, 255}, 1.0f, -5.0f);
    // 128 / 255 = 0.502 becomes about 0.731, so red should come out near 0.731 * 81.6 = 60.
    // Without the conversion it would be about 41, far outside the tolerance of 2.
    const float shown = powf(128.0f / 255.0f, 1.0f / 2.2f);
    const Rgb g = pixel(grey, middle);
    EXPECT_NEAR(g.r, shown * 0.32f * 255, 2);
    EXPECT_NEAR(g.g, shown * 0.30f * 255, 2);
    EXPECT_NEAR(g.b, shown * 0.26f * 255, 2);

    // From above, the front face in full sun saturates.
    Image lit_top = draw_plane(lit, WHITE, 1.0f, 5.0f);
    const Rgb t = pixel(lit_top, middle);
    EXPECT_GE(t.r, 250);
    EXPECT_GE(t.g, 250);
    EXPECT_GE(t.b, 250);
    for (Image* image : {&white, &grey, &lit_top}) UnloadImage(*image);
}

TEST(Render, DistantSurfacesAreFog)
{
    const Shader lit = stage().shaders.lit;
    // 100 m down to the plane: past the 75 m where only fog colour is left.
    Image far = draw_plane(lit, {128, 128, 128, 255}, 1.0f, 100.0f);
    // From 100 m the plane covers only about 35 pixels each side of the centre, so the middle
    // pixel is the one to read.
    const Rgb f = pixel(far, {WIDTH / 2.0f, HEIGHT / 2.0f});
    EXPECT_NEAR(f.r, HORIZON.r, 2);
    EXPECT_NEAR(f.g, HORIZON.g, 2);
    EXPECT_NEAR(f.b, HORIZON.b, 2);
    UnloadImage(far);
}
