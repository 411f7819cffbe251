// The walker's face and neckerchief at close range: the generated character
// drawn from the front at its program scale, the way the camera sees it when
// it has closed in, and read back from the screen. The eyes are two dark
// pupils in light eye whites either side of the nose, at the height the look
// aims from; the neckerchief's lower edge meets the shirt in a few pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <raylib.h>
#include <rlgl.h>

#include "character.h"
#include "view_shader.h"

namespace {

const int SIZE = 720;
const Color BACKDROP = {206, 226, 240, 255};
// The head point above the walker's feet: 0.9 x the 1.75 m height, in
// single precision, as the look controller and the camera take it.
const float HEAD_HEIGHT = 0.9f * 1.75f;

struct Pixels {
    std::vector<Color> px;
    Color at(int x, int y) const { return px[(size_t)y * SIZE + x]; }
};

bool dark(Color c) { return std::max({c.r, c.g, c.b}) < 40; }
// Eye white, in the light or turned away from it: fairly bright and hardly
// coloured, unlike the skin around it.
bool light(Color c) { return std::min({c.r, c.g, c.b}) > 90 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 28; }
// The neckerchief: red far above green and blue.
bool red(Color c) { return c.r > 50 && c.r * 10 > c.g * 18 && c.r * 10 > c.b * 18; }
// The shirt: a dull blue.
bool blue(Color c) { return c.b > c.r + 25 && c.b >= c.g + 10; }

class Face : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_MSAA_4X_HINT);
        InitWindow(SIZE, SIZE, "face");
        ASSERT_TRUE(IsWindowReady());
        // The generated assets/ lies in the working directory, as beside the program.
        character = load_character();
        ground_y = character.ground_y;
        head_y = ground_y + HEAD_HEIGHT;
        camera = {{0.0f, head_y - 0.07f, 0.75f}, {0.0f, head_y - 0.09f, 0.0f}, {0, 1, 0}, 34.0f, CAMERA_PERSPECTIVE};
        picture = shoot(camera, "face_front");
    }
    static void TearDownTestSuite() { CloseWindow(); }

    // The character in its bind pose facing the camera, through the scene's
    // colouring without shadows and fog, saved for a person to look at.
    static Pixels shoot(const Camera3D& cam, const char* name)
    {
        Model& model = character.asset.model;
        const Shader shader = load_view_shader();
        EXPECT_TRUE(IsShaderValid(shader));
        for (int i = 0; i < model.materialCount; i++) model.materials[i].shader = shader;
        BeginDrawing();
        ClearBackground(BACKDROP);
        BeginMode3D(cam);
        DrawModel(model, {0.0f, ground_y, 0.0f}, character.char_scale, WHITE);
        rlDrawRenderBatchActive();
        EndMode3D();
        EndDrawing();
        Image img = LoadImageFromScreen();
        const char* dir = std::getenv("PELVORA_FACE_SHOTS");
        if (dir && *dir) {
            MakeDirectory(dir);
            const std::string path = std::string(dir) + "/" + name + ".png";
            EXPECT_TRUE(ExportImage(img, path.c_str())) << path;
        }
        Pixels p;
        const Color* c = static_cast<const Color*>(img.data);
        p.px.assign(c, c + SIZE * SIZE);
        UnloadImage(img);
        return p;
    }

    static Vector2 project(Vector3 world) { return GetWorldToScreenEx(world, camera, SIZE, SIZE); }
    // Screen pixels per metre at the face.
    static float pixels_per_metre()
    {
        return (project({0.0f, head_y - 0.05f, 0.1f}).y - project({0.0f, head_y + 0.05f, 0.1f}).y) / 0.1f;
    }

    static Character character;
    static float ground_y, head_y;
    static Camera3D camera;
    static Pixels picture;
};

Character Face::character;
float Face::ground_y, Face::head_y;
Camera3D Face::camera;
Pixels Face::picture;

struct Blob {
    int area = 0;
    double x = 0, y = 0;   // centroid
    int left = SIZE, right = -1;
};

// The 4-connected regions of dark pixels.
std::vector<Blob> dark_blobs(const Pixels& p)
{
    std::vector<int> seen(SIZE * SIZE, 0);
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < SIZE * SIZE; start++) {
        if (seen[start] || !dark(p.px[start])) continue;
        Blob b;
        stack.push_back(start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % SIZE, y = i / SIZE;
            b.area++;
            b.x += x;
            b.y += y;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= SIZE || n[1] < 0 || n[1] >= SIZE) continue;
                const int j = n[1] * SIZE + n[0];
                if (!seen[j] && dark(p.px[j])) {
                    seen[j] = 1;
                    stack.push_back(j);
                }
            }
        }
        b.x /= b.area;
        b.y /= b.area;
        blobs.push_back(b);
    }
    return blobs;
}

// From the pupil outward along its row: within `reach` pixels the eye white
// shows, and beyond it the eye ends in something that is not eye white.
bool eye_white_beside(const Pixels& p, const Blob& pupil, int step, int reach)
{
    const int y = (int)std::lround(pupil.y);
    int x = step < 0 ? pupil.left : pupil.right;
    int white = 0;
    for (int k = 1; k <= reach; k++) {
        const int at = x + step * k;
        if (at < 0 || at >= SIZE) return false;
        if (light(p.at(at, y))) white++;
        else if (white > 0) return white >= 2;
    }
    return false;
}

TEST_F(Face, TwoPupilsInEyeWhitesEitherSideOfTheNoseAtHeadHeight)
{
    const float ppm = pixels_per_metre();
    const Vector2 head = project({0.0f, head_y, 0.1f});
    std::printf("face at %.0f px/m, head point at (%.1f, %.1f)\n", ppm, head.x, head.y);
    // Pupils: dark, a few millimetres across, 1 to 6 cm from the middle of
    // the face, within 1 cm of the head point's height, with eye white
    // beside them on both sides (the lashes and brows above have skin).
    const int reach = (int)std::lround(0.015 * ppm);
    std::vector<Blob> pupils[2];
    for (const Blob& b : dark_blobs(picture)) {
        const double off = b.x - head.x;
        if (std::fabs(b.y - head.y) > 0.01 * ppm) continue;
        if (std::fabs(off) < 0.01 * ppm || std::fabs(off) > 0.06 * ppm) continue;
        if (b.area < 0.002 * 0.002 * ppm * ppm || b.area > 0.012 * 0.012 * ppm * ppm) continue;
        const bool whites = eye_white_beside(picture, b, -1, reach) && eye_white_beside(picture, b, +1, reach);
        std::printf("dark region of %d px at (%.1f, %.1f)%s\n", b.area, b.x, b.y, whites ? " in eye white" : "");
        if (whites) pupils[off > 0].push_back(b);
    }
    ASSERT_EQ(pupils[0].size(), 1u) << "pupils in eye white left of the nose at head height";
    ASSERT_EQ(pupils[1].size(), 1u) << "pupils in eye white right of the nose at head height";
    const Blob& left = pupils[0][0];
    const Blob& right = pupils[1][0];
    // Alike and level: a pair of eyes looking straight out.
    EXPECT_LT(std::fabs(left.y - right.y), 0.003 * ppm);
    EXPECT_LT(std::fabs((head.x - left.x) - (right.x - head.x)), 0.005 * ppm);
    // Between the eyes the nose: skin, neither dark nor eye white.
    int between = 0;
    const int y = (int)std::lround((left.y + right.y) / 2);
    for (int x = (int)head.x - 2; x <= (int)head.x + 2; x++) between += !dark(picture.at(x, y)) && !light(picture.at(x, y));
    EXPECT_EQ(between, 5);
}

// Down the front of the neckerchief, through its lower edge on the chest:
// the last red pixel and the first blue one below it lie close together in
// every column, where a colour blended across the mesh spans dozens.
TEST_F(Face, NeckerchiefMeetsTheShirtInAFewPixels)
{
    const float s = character.char_scale;
    const Vector2 chin = project({0.0f, head_y - 0.06f, 0.1f});
    const Vector2 chest = project({0.0f, ground_y + 1.18f * s, 0.12f});
    const int top = (int)chin.y, bottom = std::min(SIZE - 1, (int)chest.y);
    std::vector<int> widths;
    for (float x : {-0.05f, -0.045f, -0.04f, -0.035f, -0.03f, -0.025f, 0.025f, 0.03f, 0.035f, 0.04f, 0.045f, 0.05f}) {
        const int col = (int)std::lround(project({x * s, head_y - 0.15f, 0.11f}).x);
        int last_red = -1, first_blue = -1;
        for (int y = top; y <= bottom; y++) {
            const Color c = picture.at(col, y);
            if (red(c)) last_red = y;
            if (last_red >= 0 && blue(c)) {
                first_blue = y;
                break;
            }
        }
        const int width = last_red < 0 || first_blue < 0 ? bottom - top : first_blue - last_red - 1;
        std::printf("column %d (x %+.3f m): red down to row %d, blue from row %d: %d px between\n", col, x, last_red,
                    first_blue, width);
        widths.push_back(width);
    }
    std::sort(widths.begin(), widths.end());
    EXPECT_LE(widths[widths.size() / 2], 3) << "median width of the edge";
    EXPECT_LE(widths.back(), 6) << "widest edge";
}

}  // namespace
