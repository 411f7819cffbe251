// The collar under the look turn: the generated character, walked and turned
// by the real look controller at its widest turn and tilt, skinned by raylib,
// keeps the skin around its neck smooth; close-ups of it are saved as PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <raylib.h>
#include <raymath.h>
#include <rlgl.h>

#include "character.h"
#include "look.h"
#include "view_shader.h"

namespace {

// The controller's clamps: turn -80..80, tilt -35..40 degrees.
struct LookCase {
    const char* name;
    float yaw, pitch;
};
const LookCase LOOK_CASES[] = {
    {"left_up", 80.0f, 40.0f},    {"left_down", 80.0f, -35.0f}, {"right_up", -80.0f, 40.0f},
    {"right_down", -80.0f, -35.0f}, {"left", 80.0f, 0.0f},      {"up", 0.0f, 40.0f},
    {"down", 0.0f, -35.0f},
};

// Skin from the chest up, where the turn is shared out, in the bind pose.
const float COLLAR_FROM_Y = 1.30f;

// Shorter edges would turn rounding into large ratios.
const float SHORTEST_EDGE = 0.002f;

// A nod bends the neck's skin, so its inside is squeezed more than any edge
// is stretched: the bounds differ.
const float STRETCH_BOUND = 1.3f;
const float SQUEEZE_BOUND = 1.5f;

// An edge's length turned over its length unturned: the largest ratio, and
// the largest inverse (the most squeezed edge), with where they lie.
struct Stretch {
    float stretch = 1.0f, squeeze = 1.0f;
    Vector3 stretch_at = {0, 0, 0}, squeeze_at = {0, 0, 0};   // bind-pose middles of the edges
};

std::vector<float> skinned_vertices(const Model& model)
{
    const Mesh& mesh = model.meshes[0];
    return std::vector<float>(mesh.animVertices, mesh.animVertices + 3 * mesh.vertexCount);
}

Vector3 vertex(const std::vector<float>& v, int i) { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }

class NeckTurn : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_MSAA_4X_HINT);
        InitWindow(720, 720, "neck");
        ASSERT_TRUE(IsWindowReady());
        // The generated assets/ lies in the working directory, as beside the program.
        character = load_character();
        look = look_init(character.asset.model);
        // One skinned mesh holds the whole body, so one mesh is measured.
        ASSERT_EQ(character.asset.model.meshCount, 1);
    }
    static void TearDownTestSuite() { CloseWindow(); }

    // Skins the walk at keyframe `frame`, turned as a fully present viewer at
    // yaw and pitch makes the controller turn it.
    static void pose(float frame, float yaw, float pitch)
    {
        const Model& model = character.asset.model;
        Walker walker = walker_start();
        walker.anim_frame = frame;
        sample_walk(&walker, character.walk_anim, look.pose, (int)look.pose_count);
        look.yaw = yaw;
        look.pitch = pitch;
        look.presence = 1.0f;
        look_apply(&look, model.skeleton.bones, model.skeleton.boneCount);
        pose_character(model, character.walk_anim, look.pose);
    }

    // The worst edge of the collar's triangles, turned against the same walk
    // frame unturned: whatever moves rigidly with one bone measures 1.
    static Stretch measure(float frame, float yaw, float pitch)
    {
        const Mesh& mesh = character.asset.model.meshes[0];
        pose(frame, 0.0f, 0.0f);
        const std::vector<float> unturned = skinned_vertices(character.asset.model);
        pose(frame, yaw, pitch);
        const std::vector<float> turned = skinned_vertices(character.asset.model);
        const std::vector<float> bind(mesh.vertices, mesh.vertices + 3 * mesh.vertexCount);
        Stretch s;
        for (int t = 0; t < mesh.triangleCount; t++) {
            int idx[3];
            bool collar = true;
            for (int c = 0; c < 3; c++) {
                idx[c] = mesh.indices ? mesh.indices[3 * t + c] : 3 * t + c;
                collar = collar && bind[3 * idx[c] + 1] >= COLLAR_FROM_Y;
            }
            if (!collar) continue;
            for (int c = 0; c < 3; c++) {
                const int a = idx[c], b = idx[(c + 1) % 3];
                const float before = Vector3Distance(vertex(unturned, a), vertex(unturned, b));
                if (before < SHORTEST_EDGE) continue;
                const float ratio = Vector3Distance(vertex(turned, a), vertex(turned, b)) / before;
                const Vector3 middle = Vector3Lerp(vertex(bind, a), vertex(bind, b), 0.5f);
                if (ratio > s.stretch) {
                    s.stretch = ratio;
                    s.stretch_at = middle;
                }
                if (1.0f / ratio > s.squeeze) {
                    s.squeeze = 1.0f / ratio;
                    s.squeeze_at = middle;
                }
            }
        }
        return s;
    }

    static Character character;
    static Look look;
};

Character NeckTurn::character;
Look NeckTurn::look;

// At the widest turns and tilts, anywhere in the walk, no edge of the skin from
// the chest up is stretched or squeezed much: the turn is spread over the
// collar instead of tearing the neckerchief off the shirt, and a vertex pulled
// off the body would show as a long edge.
TEST_F(NeckTurn, CollarSkinStretchesLittleAtTheWidestLook)
{
    const int keys = character.walk_anim.keyframeCount - 1;
    for (const LookCase& c : LOOK_CASES) {
        Stretch worst;
        for (int k = 0; k < keys; k += 4) {
            const Stretch s = measure(float(k), c.yaw, c.pitch);
            if (s.stretch > worst.stretch) {
                worst.stretch = s.stretch;
                worst.stretch_at = s.stretch_at;
            }
            if (s.squeeze > worst.squeeze) {
                worst.squeeze = s.squeeze;
                worst.squeeze_at = s.squeeze_at;
            }
        }
        std::printf("%-10s yaw %4.0f pitch %4.0f: stretch %.3f near (%.3f, %.3f, %.3f), squeeze %.3f near (%.3f, %.3f, %.3f)\n",
                    c.name, c.yaw, c.pitch, worst.stretch, worst.stretch_at.x, worst.stretch_at.y, worst.stretch_at.z,
                    worst.squeeze, worst.squeeze_at.x, worst.squeeze_at.y, worst.squeeze_at.z);
        EXPECT_LT(worst.stretch, STRETCH_BOUND) << c.name;
        EXPECT_LT(worst.squeeze, SQUEEZE_BOUND) << c.name;
    }
}

// With the controller at rest the look changes nothing, so the measure itself
// reads 1 and the numbers above come from the turn alone.
TEST_F(NeckTurn, NoTurnMeasuresNoStretch)
{
    const Stretch s = measure(8.0f, 0.0f, 0.0f);
    EXPECT_NEAR(s.stretch, 1.0f, 1e-4f);
    EXPECT_NEAR(s.squeeze, 1.0f, 1e-4f);
}

// ------------------------------------------------------------ the pictures

const Color BACKDROP = {206, 226, 240, 255};

// Close-ups of head and chest at the widest looks, from the front, the side
// and behind, saved under PELVORA_NECK_SHOTS for a person to look at.
TEST_F(NeckTurn, SavesCloseUpsOfTheTurnedNeck)
{
    const char* dir = std::getenv("PELVORA_NECK_SHOTS");
    ASSERT_TRUE(dir && *dir) << "PELVORA_NECK_SHOTS is not set";
    MakeDirectory(dir);
    Model& model = character.asset.model;
    const Shader shader = load_view_shader();
    ASSERT_TRUE(IsShaderValid(shader));
    for (int i = 0; i < model.materialCount; i++) model.materials[i].shader = shader;

    // Bearings about the body, from the front toward its left side.
    struct View {
        const char* name;
        float bearing;
    };
    const View VIEWS[] = {{"front", 20.0f}, {"side", 90.0f}, {"back", 200.0f}};
    const LookCase* SHOWN[] = {&LOOK_CASES[0], &LOOK_CASES[3], &LOOK_CASES[5], &LOOK_CASES[6]};
    for (const LookCase* c : SHOWN) {
        pose(12.0f, c->yaw, c->pitch);
        for (const View& v : VIEWS) {
            const float b = v.bearing * 0.017453292f;
            const Camera3D camera = {{0.8f * sinf(b), 1.62f, 0.8f * cosf(b)}, {0.0f, 1.52f, 0.0f}, {0, 1, 0}, 36.0f,
                                     CAMERA_PERSPECTIVE};
            BeginDrawing();
            ClearBackground(BACKDROP);
            BeginMode3D(camera);
            rlDisableBackfaceCulling();
            DrawModel(model, {0, 0, 0}, 1.0f, WHITE);
            rlDrawRenderBatchActive();
            rlEnableBackfaceCulling();
            EndMode3D();
            EndDrawing();
            Image img = LoadImageFromScreen();
            int covered = 0;
            const Color* px = static_cast<const Color*>(img.data);
            for (int p = 0; p < img.width * img.height; p++) {
                if (std::abs(px[p].r - BACKDROP.r) + std::abs(px[p].g - BACKDROP.g) + std::abs(px[p].b - BACKDROP.b) > 12) covered++;
            }
            const std::string path = std::string(dir) + "/neck_" + c->name + "_" + v.name + ".png";
            EXPECT_TRUE(ExportImage(img, path.c_str())) << path;
            EXPECT_GT(covered, img.width * img.height / 5) << path << ": the character is not in the picture";
            UnloadImage(img);
        }
    }
}

}  // namespace
