// The real program's four screenshots: the meadow as the viewer sees it.
// The walker and the camera are replayed here frame by frame from the same
// code, so points of the world can be found in the pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <raylib.h>
#include <raymath.h>

#include "frame.h"
#include "process.h"
#include "shading.h"
#include "world.h"

static const int WIDTH = 1280;
static const int HEIGHT = 800;

struct Shot {
    int frame;
    Picture picture;
    Camera3D camera;
    Vector3 walker;  // the character's position
};

struct Rgb {
    int r, g, b;
};

static Rgb colour(const Picture& p, Vector2 at)
{
    const unsigned char* c = p.at((int)at.x, (int)at.y);
    return {c[0], c[1], c[2]};
}

static int brightness(Rgb c) { return c.r + c.g + c.b; }
static bool near_colour(Rgb c, Rgb want, int tolerance)
{
    return abs(c.r - want.r) <= tolerance && abs(c.g - want.g) <= tolerance && abs(c.b - want.b) <= tolerance;
}
static bool is_grass(Rgb c) { return c.g > c.r + 8 && c.g > c.b + 20; }
// Dirt and wood alike, lit or in shadow: red over green over blue.
static bool is_earthy(Rgb c) { return c.r > c.g + 6 && c.g > c.b + 6 && c.r > 50; }
static bool is_sky(Rgb c) { return c.b > c.r + 20 && c.b >= c.g; }

static Rgb rgb(Color c) { return {c.r, c.g, c.b}; }
static const Rgb ZENITH_RGB = rgb(ZENITH);
static const Rgb HORIZON_RGB = rgb(HORIZON);
// The fog colour to 8 bits is the horizon colour.
static const Rgb FOG_RGB = rgb(HORIZON);

class Shots : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string exe = env_path("PELVORA_EXE");
        // The shared screenshot run of this executable (tests/shots.cmake).
        const std::string dir = env_path("PELVORA_SHOTS") + "/pictures";
        ASSERT_EQ(list_dir(dir).size(), 4u) << "the screenshot run left no pictures in " << dir;

        // The program's own start-up and frames, beside its models.
        SetTraceLogLevel(LOG_WARNING);
        InitWindow(64, 64, "meadow shots test");
        ChangeDirectory(GetDirectoryPath(exe.c_str()));
        Stage* stage = new Stage;
        Motion motion;
        start_up(stage, &motion);
        props = &stage->props;
        prop_assets = stage->prop_assets;

        const float dt = 1.0f / 60.0f;
        shots = new std::vector<Shot>;
        while (motion.frame_number < LAST_SHOT_FRAME) {
            simulate_frame(&motion, stage->character, dt, true, nullptr);
            const int frame = (int)motion.frame_number;
            if (!shot_saved(frame)) continue;
            Shot shot;
            shot.frame = frame;
            shot.camera = motion.view_camera;
            shot.walker = motion.walker.position;
            char name[64];
            snprintf(name, sizeof name, "/shot_%03d.png", frame);
            ASSERT_TRUE(load_png(dir + name, &shot.picture)) << name;
            ASSERT_EQ(shot.picture.width, WIDTH);
            ASSERT_EQ(shot.picture.height, HEIGHT);
            shots->push_back(shot);
        }
        CloseWindow();
    }

    static bool on_screen(Vector2 p) { return p.x >= 1 && p.y >= 1 && p.x < WIDTH - 1 && p.y < HEIGHT - 1; }
    static Vector2 project(const Shot& s, Vector3 p) { return GetWorldToScreenEx(p, s.camera, WIDTH, HEIGHT); }
    static bool in_front(const Shot& s, Vector3 p)
    {
        const Vector3 forward = Vector3Subtract(s.camera.target, s.camera.position);
        return Vector3DotProduct(forward, Vector3Subtract(p, s.camera.position)) > 0.0f;
    }

    // Whether the ground line from eye to far passes through a tree's crown circle.
    static bool behind_a_tree(Vector3 eye, Vector3 far)
    {
        const Vector2 a = {eye.x, eye.z}, d = {far.x - eye.x, far.z - eye.z};
        const float len2 = d.x * d.x + d.y * d.y;
        for (const DrawnModel& p : *props) {
            if (!is_tree(kind_of(p))) continue;
            const BoundingBox& b = p.asset->bounds;
            const float crown = 0.5f * p.scale * fmaxf(b.max.x - b.min.x, b.max.z - b.min.z) + 0.3f;
            const Vector2 c = {p.position.x - a.x, p.position.z - a.y};
            const float t = Clamp((c.x * d.x + c.y * d.y) / len2, 0.0f, 1.0f);
            if (hypotf(c.x - t * d.x, c.y - t * d.y) < crown) return true;
        }
        return false;
    }

    static Kind kind_of(const DrawnModel& p) { return (Kind)(p.asset - prop_assets); }
    static bool is_kind(const DrawnModel& p, Kind kind) { return kind_of(p) == kind; }

    static std::vector<Shot>* shots;
    static const std::vector<DrawnModel>* props;
    static const Asset* prop_assets;  // KIND_COUNT of them
};
const Asset* Shots::prop_assets = nullptr;
std::vector<Shot>* Shots::shots = nullptr;
const std::vector<DrawnModel>* Shots::props = nullptr;

TEST_F(Shots, SkyIsAGradientFromZenithDown)
{
    ASSERT_EQ(shots->size(), 4u);
    for (const Shot& s : *shots) {
        // Above the ground's far edge, 100 m out, only sky and treetops show.
        const Vector3 eye = s.camera.position;
        int checked = 0, matching = 0;
        for (int x = 0; x < WIDTH; x += 8) {
            const Ray ray = GetScreenToWorldRayEx({(float)x, 0.0f}, s.camera, WIDTH, HEIGHT);
            const float b = atan2f(ray.direction.x, ray.direction.z);
            const float dx = sinf(b), dz = cosf(b);
            // Out along the bearing to the first side of the 200 m square.
            const float tx = (dx > 0 ? 100.0f - eye.x : -100.0f - eye.x) / dx;
            const float tz = (dz > 0 ? 100.0f - eye.z : -100.0f - eye.z) / dz;
            const float t = fminf(tx, tz);
            const float edge = project(s, {eye.x + t * dx, 0.0f, eye.z + t * dz}).y;
            // The gradient spans the upper half: zenith at the top row, horizon colour at row 400.
            for (int y = 1; y < fminf(edge - 4.0f, HEIGHT / 2.0f); y += 3) {
                const float f = (y + 0.5f) / (HEIGHT / 2.0f);
                const Rgb want = {(int)lroundf(ZENITH_RGB.r + f * (HORIZON_RGB.r - ZENITH_RGB.r)),
                                  (int)lroundf(ZENITH_RGB.g + f * (HORIZON_RGB.g - ZENITH_RGB.g)),
                                  (int)lroundf(ZENITH_RGB.b + f * (HORIZON_RGB.b - ZENITH_RGB.b))};
                checked++;
                matching += near_colour(colour(s.picture, {(float)x, (float)y}), want, 4);
            }
        }
        ASSERT_GT(checked, 100) << "frame " << s.frame;
        EXPECT_GT(matching, checked / 3) << "frame " << s.frame << ": " << matching << " of " << checked;
    }
}

TEST_F(Shots, GroundShowsGrassAndTheDirtEllipse)
{
    for (const Shot& s : *shots) {
        int path_seen = 0, path_dirt = 0, off_seen = 0, off_grass = 0;
        for (int i = 0; i < 96; i++) {
            const float t = i * TWO_PI / 96;
            const Vector3 on = {PATH_RADIUS.x * cosf(t), 0.0f, PATH_RADIUS.y * sinf(t)};
            // Well inside and well outside the band the tufts keep off.
            const Vector3 inner = Vector3Scale(on, 0.55f);
            const Vector3 outer = Vector3Scale(on, 1.45f);
            const Vector2 p = project(s, on);
            if (in_front(s, on) && on_screen(p)) {
                path_seen++;
                path_dirt += is_earthy(colour(s.picture, p));
            }
            for (Vector3 q : {inner, outer}) {
                const Vector2 pq = project(s, q);
                if (!in_front(s, q) || !on_screen(pq)) continue;
                off_seen++;
                off_grass += is_grass(colour(s.picture, pq));
            }
        }
        ASSERT_GT(path_seen, 10) << "frame " << s.frame;
        EXPECT_GT(path_dirt, path_seen * 6 / 10) << "frame " << s.frame << ": " << path_dirt << " of " << path_seen;
        ASSERT_GT(off_seen, 10) << "frame " << s.frame;
        EXPECT_GT(off_grass, off_seen * 6 / 10) << "frame " << s.frame << ": " << off_grass << " of " << off_seen;
    }
}

TEST_F(Shots, DistantGroundFadesIntoTheHorizonColour)
{
    int far_seen = 0, far_fog = 0, mid_seen = 0, mid_blend = 0, near_seen = 0, near_clear = 0;
    for (const Shot& s : *shots) {
        const Vector3 eye = s.camera.position;
        for (int x = 4; x < WIDTH; x += 12) {
            const Ray ray = GetScreenToWorldRayEx({(float)x, HEIGHT / 2.0f}, s.camera, WIDTH, HEIGHT);
            const float b = atan2f(ray.direction.x, ray.direction.z);
            auto ground_at = [&](float d) { return Vector3{eye.x + d * sinf(b), 0.0f, eye.z + d * cosf(b)}; };
            // Ring trees stand in front of the far ground on many bearings.
            if (behind_a_tree(eye, ground_at(90.0f))) continue;
            // Past 75 m only the fog colour is left.
            const Vector2 pf = project(s, ground_at(90.0f));
            if (on_screen(pf)) {
                far_seen++;
                far_fog += near_colour(colour(s.picture, pf), FOG_RGB, 6);
            }
            // At 50 m the grass is about half fogged: bluer than grass, not yet fog.
            const Vector2 pm = project(s, ground_at(50.0f));
            if (on_screen(pm)) {
                mid_seen++;
                const Rgb c = colour(s.picture, pm);
                mid_blend += c.b > 120 && c.b < 236;
            }
            // Within 24 m there is no fog.
            const Vector2 pn = project(s, ground_at(12.0f));
            if (on_screen(pn)) {
                near_seen++;
                near_clear += colour(s.picture, pn).b < 120;
            }
        }
    }
    ASSERT_GT(far_seen, 20);
    EXPECT_GT(far_fog, far_seen * 8 / 10) << far_fog << " of " << far_seen;
    ASSERT_GT(mid_seen, 20);
    EXPECT_GT(mid_blend, mid_seen * 8 / 10) << mid_blend << " of " << mid_seen;
    ASSERT_GT(near_seen, 20);
    EXPECT_GT(near_clear, near_seen * 7 / 10) << near_clear << " of " << near_seen;
}

TEST_F(Shots, CharacterCastsItsShadowOnThePath)
{
    const Vector3 away = Vector3Normalize({-SUN_DIR.x, 0.0f, -SUN_DIR.z});
    const Vector3 across = {-away.z, 0.0f, away.x};
    int checked = 0;
    for (const Shot& s : *shots) {
        const Vector3 feet = {s.walker.x, 0.0f, s.walker.z};
        // 0.7 m down-sun the figure's shadow lies on the ground; the same
        // distance to either side the ground is in sunlight.
        const Vector3 shade = Vector3Add(feet, Vector3Scale(away, 0.7f));
        const Vector3 left = Vector3Add(feet, Vector3Scale(across, 0.7f));
        const Vector3 right = Vector3Subtract(feet, Vector3Scale(across, 0.7f));
        const Vector2 ps = project(s, shade), pl = project(s, left), pr = project(s, right);
        if (!on_screen(ps) || !on_screen(pl) || !on_screen(pr)) continue;
        // The figure itself may stand between the camera and its shadow.
        const Vector2 head = project(s, {s.walker.x, s.walker.y + HEAD_HEIGHT, s.walker.z});
        const Vector2 base = project(s, feet);
        const float figure_half_width = fabsf(head.y - base.y) * 0.25f;
        if (ps.y < base.y && fabsf(ps.x - base.x) < figure_half_width) continue;
        checked++;
        const int dark = brightness(colour(s.picture, ps));
        const int lit = std::max(brightness(colour(s.picture, pl)), brightness(colour(s.picture, pr)));
        EXPECT_LT(dark, 0.7f * lit) << "frame " << s.frame << ": shadow " << dark << ", sunlit " << lit;
    }
    EXPECT_GE(checked, 2);
}

TEST_F(Shots, FenceAndTreesStandInTheMeadow)
{
    for (const Shot& s : *shots) {
        int fence_seen = 0, fence_wood = 0, crowns_seen = 0, crowns_solid = 0;
        for (const DrawnModel& p : *props) {
            const BoundingBox& b = p.asset->bounds;
            const float height = p.scale * (b.max.y - b.min.y);
            if (is_kind(p, Fence)) {
                // A fence segment: somewhere up its middle a rail crosses.
                const Vector3 base = {p.position.x, 0.0f, p.position.z};
                if (Vector3Distance(base, s.camera.position) > 20.0f) continue;
                bool seen = false, wood = false;
                for (float y = 0.1f; y < 0.85f; y += 0.04f) {
                    const Vector3 q = {base.x, y, base.z};
                    const Vector2 at = project(s, q);
                    if (!in_front(s, q) || !on_screen(at)) continue;
                    seen = true;
                    wood = wood || is_earthy(colour(s.picture, at));
                }
                fence_seen += seen;
                fence_wood += wood;
            }
            if (is_tree(kind_of(p))) {
                // Tree crowns: three quarters of the way up, where the sky would show without them.
                const Vector3 crown = {p.position.x, 0.75f * height, p.position.z};
                const Vector2 at = project(s, crown);
                if (!in_front(s, crown) || !on_screen(at) || at.y > HEIGHT / 2.0f) continue;
                crowns_seen++;
                crowns_solid += !is_sky(colour(s.picture, at));
            }
        }
        if (fence_seen > 3) {
            EXPECT_GT(fence_wood, fence_seen / 2) << "frame " << s.frame << ": " << fence_wood << " of " << fence_seen;
        }
        if (crowns_seen > 3) {
            EXPECT_GT(crowns_solid, crowns_seen * 2 / 3) << "frame " << s.frame << ": " << crowns_solid << " of " << crowns_seen;
        }
    }
}
