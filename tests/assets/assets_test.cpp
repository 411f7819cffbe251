// The generated models as the program meets them: read back with raylib
// 6.0 in a real window (under Xvfb), their rig and walk checked, and every
// model rendered to a PNG for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "raylib.h"
#include "raymath.h"
#include "rlgl.h"

#include "process.h"
#include "props.h"
#include "view_shader.h"

namespace {

// PELVORA_PROPS applies the macro it is given to the props in turn, so both tables below follow
// the same order. The character comes first here, which puts the file of PROP_NAMES[k] at
// MODEL_FILES[k + 1]; the picture test relies on that offset.
#define PROP_FILE(kind, name) "nature/" #name ".glb",
const char* const MODEL_FILES[] = {"character/adventurer.glb", PELVORA_PROPS(PROP_FILE)};
#undef PROP_FILE
#define PROP_NAME(kind, name) #name,
constexpr const char* PROP_NAMES[] = {PELVORA_PROPS(PROP_NAME)};
#undef PROP_NAME

// Each prop's placement height, at which the pictures show it. A prop added
// to the list without its row here stops the build.
struct PropHeight {
    const char* name;
    float height;
};
// Rows are found by name, so their order need not follow the prop list.
constexpr PropHeight HEIGHTS[] = {
    {"tree1", 4.2f}, {"tree2", 3.8f}, {"tree3", 4.6f}, {"tree4", 3.6f}, {"bush1", 1.0f}, {"bush2", 0.9f},
    {"rock1", 1.1f}, {"rock2", 0.6f}, {"fence", 0.85f}, {"grass", 0.3f}, {"flowers", 0.45f},
};
// Usable at compile time, unlike strcmp. The loop stops at the first difference or at the end of
// a, and the last comparison decides: "tree" against "tree1" ends on the terminator against '1',
// which is false.
constexpr bool same_name(const char* a, const char* b)
{
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}
// The row of HEIGHTS for a prop's name; std::size(HEIGHTS) for none.
constexpr size_t height_row(const char* name)
{
    size_t row = 0;
    while (row < std::size(HEIGHTS) && !same_name(HEIGHTS[row].name, name)) row++;
    return row;
}
constexpr bool every_prop_has_a_height()
{
    for (const char* name : PROP_NAMES)
        if (height_row(name) == std::size(HEIGHTS)) return false;
    return true;
}
// This also guarantees that the picture test's HEIGHTS[height_row(...)] never reads past the
// table, since std::size(HEIGHTS) is the answer for an unknown name.
static_assert(every_prop_has_a_height(), "a placement height for every prop");

// An unset or empty variable ends the whole test program, not just the running test, because
// callers use the value at once to build paths.
std::string env_or_die(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v) {
        std::fprintf(stderr, "%s is not set\n", name);
        std::abort();
    }
    return v;
}

std::string asset_path(const char* file) { return env_or_die("PELVORA_ASSETS") + "/" + file; }

// A file that cannot be opened gives an empty vector and no error, so a caller comparing two files
// must first check that one is not empty.
std::vector<char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns -1 when no bone has the name; with duplicate names the last one wins. Check the result
// before using it as an index.
int bone_index(const Model& model, const char* name)
{
    int found = -1;
    for (int i = 0; i < model.skeleton.boneCount; i++) {
        if (std::strcmp(model.skeleton.bones[i].name, name) == 0) found = i;
    }
    return found;
}

// The search starts at the parent, so a bone is not its own ancestor. It stops at a negative
// parent and therefore needs parent links without a cycle, which holds when parents come before
// their children.
bool has_ancestor(const Model& model, int bone, int ancestor)
{
    for (int p = model.skeleton.bones[bone].parent; p >= 0; p = model.skeleton.bones[p].parent) {
        if (p == ancestor) return true;
    }
    return false;
}

// The walk speed rule the program applies: mean backward travel of the
// planted left foot per keyframe, times 60, times the 1.75 m scale.
struct WalkMeasure {
    // Heights and travel are in the model's own units; only speed has been scaled, to metres per
    // second.
    float foot_min, foot_max, threshold, speed;
    int planted_pairs;
    float travel_min, travel_max;   // per planted pair
};

// Works in two passes, because the threshold that tells a planted foot from a lifted one needs the
// lowest and highest foot positions of the whole clip. With no planted pair the speed stays 0 and
// the travel limits keep their starting values, so callers check planted_pairs first.
WalkMeasure measure_walk(const ModelAnimation& walk, int foot, float char_scale)
{
    WalkMeasure m{1e30f, -1e30f, 0, 0, 0, 1e30f, -1e30f};
    int n = walk.keyframeCount;
    for (int k = 0; k < n; k++) {
        float y = walk.keyframePoses[k][foot].translation.y;
        m.foot_min = std::fmin(m.foot_min, y);
        m.foot_max = std::fmax(m.foot_max, y);
    }
    // The lowest 15 percent of the lift counts as planted: a foot moving between 0.05 and 0.25
    // gives 0.05 + 0.15 * 0.2 = 0.08.
    m.threshold = m.foot_min + 0.15f * (m.foot_max - m.foot_min);
    double sum = 0.0;
    for (int k = 1; k < n; k++) {
        Vector3 a = walk.keyframePoses[k - 1][foot].translation, b = walk.keyframePoses[k][foot].translation;
        // Both keyframes must be low, which leaves out the steps where the foot lifts off or
        // lands. The model faces +Z, so a planted foot moves toward smaller z; a low foot moving
        // forward is not counted.
        if (std::fmax(a.y, b.y) < m.threshold && b.z < a.z) {
            sum += a.z - b.z;
            m.planted_pairs++;
            m.travel_min = std::fmin(m.travel_min, a.z - b.z);
            m.travel_max = std::fmax(m.travel_max, a.z - b.z);
        }
    }
    // A mean travel of 0.02 per keyframe at scale 1 gives 0.02 * 60 = 1.2 m/s.
    if (m.planted_pairs > 0) m.speed = float(sum / m.planted_pairs * 60.0 * char_scale);
    return m;
}

// A shared window for the whole test program: raylib allows one.
class Assets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetTraceLogLevel(LOG_WARNING);
        // Configuration flags act on window creation, so this comes before InitWindow. The models
        // load after it, because raylib uploads their meshes and textures to the graphics context
        // that the window owns.
        SetConfigFlags(FLAG_MSAA_4X_HINT);
        InitWindow(960, 640, "pelvora assets");
        ASSERT_TRUE(IsWindowReady());
        character = LoadModel(asset_path(MODEL_FILES[0]).c_str());
        anims = LoadModelAnimations(asset_path(MODEL_FILES[0]).c_str(), &anim_count);
        walk = nullptr;
        for (int i = 0; i < anim_count; i++) {
            size_t len = std::strlen(anims[i].name);
            // Compares the last five characters: "Armature|Walk" has 13, so the comparison starts
            // at offset 8, on the bar. The length test keeps the pointer from landing before a
            // shorter name.
            if (len >= 5 && std::strcmp(anims[i].name + len - 5, "|Walk") == 0) {
                walk = &anims[i];
                walk_index = i;
            }
        }
        BoundingBox b = GetModelBoundingBox(character);
        // Turns model units into metres for a walker 1.75 m tall: a model 1.8 units high gets
        // about 0.972.
        char_scale = 1.75f / (b.max.y - b.min.y);
    }
    static void TearDownTestSuite() { CloseWindow(); }

    // The tests share this one model, so a test that poses it sets it back to keyframe 0 when it
    // is done.
    static Model character;
    static ModelAnimation* anims;
    static int anim_count;
    static ModelAnimation* walk;
    static int walk_index;
    static float char_scale;
};

Model Assets::character;
ModelAnimation* Assets::anims = nullptr;
int Assets::anim_count = 0;
ModelAnimation* Assets::walk = nullptr;
int Assets::walk_index = -1;
float Assets::char_scale = 1.0f;

TEST_F(Assets, EveryFileLoadsWithMeshesAndStaysSmall)
{
    for (const char* file : MODEL_FILES) {
        SCOPED_TRACE(file);
        std::string path = asset_path(file);
        ASSERT_TRUE(FileExists(path.c_str()));
        // The limit is 2 MiB, 2097152 bytes per file.
        EXPECT_LT(GetFileLength(path.c_str()), 2 * 1024 * 1024);
        Model m = LoadModel(path.c_str());
        ASSERT_GT(m.meshCount, 0);
        for (int i = 0; i < m.meshCount; i++) {
            EXPECT_GT(m.meshes[i].triangleCount, 0);
            EXPECT_NE(m.meshes[i].normals, nullptr);
        }
        BoundingBox b = GetModelBoundingBox(m);
        // The picture test divides by this height to scale a prop, so a flat model must not pass.
        EXPECT_GT(b.max.y - b.min.y, 0.05f);
        UnloadModel(m);
    }
}

TEST_F(Assets, CharacterHasTheNamedBonesInParentOrder)
{
    const Model& m = character;
    ASSERT_GT(m.skeleton.boneCount, 0);
    const char* const REQUIRED[] = {"Hips", "Torso", "Neck", "Head", "Foot.L", "Foot.R", "Thigh.L", "Thigh.R",
                                    "Shin.L", "Shin.R", "UpperArm.L", "UpperArm.R", "ForeArm.L", "ForeArm.R",
                                    "Hand.L", "Hand.R"};
    for (const char* name : REQUIRED) EXPECT_GE(bone_index(m, name), 0) << name;
    // One root at index 0 and parents ahead of their children let a single forward pass combine
    // bone transforms, and let has_ancestor end.
    EXPECT_EQ(m.skeleton.bones[0].parent, -1);
    for (int i = 1; i < m.skeleton.boneCount; i++) {
        EXPECT_GE(m.skeleton.bones[i].parent, 0) << m.skeleton.bones[i].name << " is a second root";
        EXPECT_LT(m.skeleton.bones[i].parent, i) << m.skeleton.bones[i].name << " comes before its parent";
    }
    int torso = bone_index(m, "Torso"), neck = bone_index(m, "Neck"), head = bone_index(m, "Head");
    // From here the three indices are used to read arrays, so a missing bone must stop the test.
    ASSERT_TRUE(torso >= 0 && neck >= 0 && head >= 0);
    EXPECT_TRUE(has_ancestor(m, neck, torso));
    EXPECT_TRUE(has_ancestor(m, head, neck));

    // Facing +Z with the left side toward +X.
    EXPECT_GT(m.skeleton.bindPose[bone_index(m, "Foot.L")].translation.x, 0.0f);
    EXPECT_LT(m.skeleton.bindPose[bone_index(m, "Foot.R")].translation.x, 0.0f);
    EXPECT_GT(m.skeleton.bindPose[bone_index(m, "Hand.L")].translation.x, 0.0f);
    BoundingBox b = GetModelBoundingBox(m);
    float height = b.max.y - b.min.y;
    EXPECT_GT(height, 1.6f);
    EXPECT_LT(height, 2.0f);
    // For a body 1.75 high standing at y 0, the head bone must lie above 1.4.
    EXPECT_GT(m.skeleton.bindPose[head].translation.y, b.min.y + 0.8f * height);
}

TEST_F(Assets, WalkIsTheLastOfSeveralClipsAndLoopsSeamlessly)
{
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(walk->name, "Armature|Walk");
    // With another clip in front, taking clip 0 would play the wrong one, so the lookup by name is
    // really put to use.
    EXPECT_GT(walk_index, 0) << "no clip before the walk";
    // Poses are read with bone indices taken from the model's skeleton, which works only if the
    // clips have the same number of bones.
    for (int i = 0; i < anim_count; i++) EXPECT_EQ(anims[i].boneCount, character.skeleton.boneCount) << anims[i].name;
    int n = walk->keyframeCount;
    ASSERT_GE(n, 30);
    // Playback wraps from keyframe n - 1 to 0: they must be the same pose.
    for (int b = 0; b < walk->boneCount; b++) {
        Transform first = walk->keyframePoses[0][b], last = walk->keyframePoses[n - 1][b];
        EXPECT_LT(Vector3Distance(first.translation, last.translation), 1e-4f) << character.skeleton.bones[b].name;
        Quaternion q = first.rotation, r = last.rotation;
        // A quaternion and its negative are the same rotation, hence the absolute value. A dot
        // product of 0.99999 allows a difference of about half a degree.
        float d = std::fabs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w);
        EXPECT_GT(d, 0.99999f) << character.skeleton.bones[b].name;
    }
    // No keyframe jumps: neighbouring poses stay close everywhere in the cycle.
    for (int k = 1; k < n; k++) {
        for (int b = 0; b < walk->boneCount; b++) {
            float step = Vector3Distance(walk->keyframePoses[k - 1][b].translation, walk->keyframePoses[k][b].translation);
            EXPECT_LT(step, 0.06f) << "keyframe " << k << " bone " << character.skeleton.bones[b].name;
        }
    }
}

TEST_F(Assets, PlantedFootSlidesBackSteadilyAtWalkingSpeed)
{
    ASSERT_NE(walk, nullptr);
    const char* const FEET[] = {"Foot.L", "Foot.R"};
    float speeds[2];
    for (int side = 0; side < 2; side++) {
        SCOPED_TRACE(FEET[side]);
        int foot = bone_index(character, FEET[side]);
        ASSERT_GE(foot, 0);
        WalkMeasure m = measure_walk(*walk, foot, char_scale);
        ASSERT_GT(m.planted_pairs, 0);
        speeds[side] = m.speed;
        std::printf("%s: walk speed %.3f m/s over %d planted pairs\n", FEET[side], m.speed, m.planted_pairs);
        EXPECT_GE(m.speed, 1.1f);
        EXPECT_LE(m.speed, 1.4f);
        // A clear plateau: the foot is down for a good part of the cycle,
        // lifts well clear of it, and moves back at one rate while down.
        int n = walk->keyframeCount;
        // Integer division sets the limits: with 61 keyframes they are 15 and 45, so 16 to 44
        // planted pairs pass.
        EXPECT_GT(m.planted_pairs, n / 4);
        EXPECT_LT(m.planted_pairs, n * 3 / 4);
        EXPECT_GT((m.foot_max - m.foot_min) * char_scale, 0.08f);
        // The spread is judged against the fastest step: if that is 0.022, the slowest must be
        // above 0.0198.
        EXPECT_LT(m.travel_max - m.travel_min, 0.1f * m.travel_max) << "the planted foot changes pace";
        // While down it stays at its lowest height, but for rolling over
        // the heel and the ball at either end.
        int flat = 0;
        for (int k = 0; k < n; k++) {
            float y = walk->keyframePoses[k][foot].translation.y;
            if (y < m.threshold && (y - m.foot_min) * char_scale < 0.002f) flat++;
        }
        EXPECT_GT(flat, m.planted_pairs / 2);
    }
    // The stance passes from one foot to the other, so with unequal speeds no single walking speed
    // would keep both from sliding.
    EXPECT_NEAR(speeds[0], speeds[1], 0.03f) << "the feet walk at different speeds";
}

TEST_F(Assets, ArmsSwingAgainstTheLegs)
{
    ASSERT_NE(walk, nullptr);
    int foot = bone_index(character, "Foot.L"), hand = bone_index(character, "Hand.L");
    int hips = bone_index(character, "Hips");
    double sf = 0, sh = 0, sff = 0, shh = 0, sfh = 0;
    // The last keyframe repeats the first, so it is left out to avoid counting that pose twice.
    int n = walk->keyframeCount - 1;
    for (int k = 0; k < n; k++) {
        // Positions are taken relative to the hips, so movement of the whole body does not pass
        // for a swing of the arm or leg.
        double f = walk->keyframePoses[k][foot].translation.z - walk->keyframePoses[k][hips].translation.z;
        double h = walk->keyframePoses[k][hand].translation.z - walk->keyframePoses[k][hips].translation.z;
        sf += f; sh += h; sff += f * f; shh += h * h; sfh += f * h;
    }
    double cov = sfh / n - sf / n * sh / n;
    // This is the correlation coefficient: the covariance over the product of the standard
    // deviations. Foot positions 1, -1 with hand positions -1, 1 give exactly -1, and unrelated
    // movement gives about 0.
    double corr = cov / std::sqrt((sff / n - sf * sf / n / n) * (shh / n - sh * sh / n / n));
    EXPECT_LT(corr, -0.6);
    // The hips stay over the origin and bob only a little.
    for (int k = 0; k < n; k++) {
        Vector3 p = walk->keyframePoses[k][hips].translation;
        EXPECT_LT(std::fabs(p.z) * char_scale, 0.03f);
        EXPECT_LT(std::fabs(p.x) * char_scale, 0.05f);
    }
}

// Skinned through raylib's own CPU skinning, the body holds together: the
// feet do not sink into the ground and nothing flies off.
TEST_F(Assets, SkinnedWalkKeepsTheBodyTogether)
{
    ASSERT_NE(walk, nullptr);
    BoundingBox rest = GetModelBoundingBox(character);
    float height = rest.max.y - rest.min.y;
    for (int k = 0; k < walk->keyframeCount; k += 3) {
        // The skinned positions go into animVertices in the model's own units, so the limits below
        // are fractions of the rest height, not metres.
        UpdateModelAnimation(character, *walk, float(k));
        float lo = 1e30f, hi = -1e30f;
        for (int i = 0; i < character.meshCount; i++) {
            const Mesh& mesh = character.meshes[i];
            for (int v = 0; v < mesh.vertexCount; v++) {
                lo = std::fmin(lo, mesh.animVertices[v * 3 + 1]);
                hi = std::fmax(hi, mesh.animVertices[v * 3 + 1]);
                float x = mesh.animVertices[v * 3], z = mesh.animVertices[v * 3 + 2];
                // Distance from the vertical axis through the origin: for a body 1.75 high the
                // limit is 1.225. A vertex with a bad bone weight would typically be thrown beyond
                // it.
                ASSERT_LT(std::sqrt(x * x + z * z), 0.7f * height) << "keyframe " << k;
            }
        }
        EXPECT_GT(lo, rest.min.y - 0.015f * height) << "keyframe " << k << ": a foot sinks into the ground";
        // With the check above, the lowest vertex must stay within a narrow band about the ground:
        // at height 1.75, from about 26 mm below to 35 mm above.
        EXPECT_LT(lo, rest.min.y + 0.02f * height) << "keyframe " << k << ": both feet off the ground";
        EXPECT_GT(hi - lo, 0.9f * height) << "keyframe " << k;
    }
    UpdateModelAnimation(character, *walk, 0.0f);
}

TEST_F(Assets, CutOutTexturesAreCleanlyMasked)
{
    int trees_with_cards = 0;
    for (const char* file : MODEL_FILES) {
        SCOPED_TRACE(file);
        Model m = LoadModel(asset_path(file).c_str());
        for (int i = 0; i < m.materialCount; i++) {
            Texture2D t = m.materials[i].maps[MATERIAL_MAP_ALBEDO].texture;
            // A material without a picture has raylib's 1x1 default texture, which has no mask to
            // check.
            if (t.width < 2) continue;
            Image img = LoadImageFromTexture(t);
            // After conversion a texel is four bytes with alpha last, whatever format the texture
            // had.
            ImageFormat(&img, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
            const unsigned char* p = static_cast<const unsigned char*>(img.data);
            int cut = 0, kept = 0, between = 0, opaque = 0;
            for (int k = 0; k < img.width * img.height; k++) {
                int a = p[k * 4 + 3];
                opaque += a == 255;
                // The 0.4 cut-off is 102 of 255. Alpha below it is cut and above 204 is firmly
                // kept; 102 to 204 counts as between, where filtering could push a texel across
                // the cut-off.
                if (a < 102) cut++;
                else if (a > 204) kept++;
                else between++;
            }
            UnloadImage(img);
            // Comparing pointers is enough, because file is itself an element of MODEL_FILES.
            if (file == MODEL_FILES[0]) {
                // The character's painted clothes and face: solid all over,
                // or the cut-out would punch holes in the body.
                EXPECT_EQ(opaque, img.width * img.height);
                continue;
            }
            // At least a tenth must be cut and a tenth kept, so a mask that is all solid or all
            // empty fails. For 64 by 64 texels, each count must exceed 409.
            EXPECT_GT(cut, img.width * img.height / 10);
            EXPECT_GT(kept, img.width * img.height / 10);
            EXPECT_EQ(between, 0) << "texels near the 0.4 cut-off flicker in and out";
            if (std::strstr(file, "tree")) trees_with_cards++;
        }
        UnloadModel(m);
    }
    EXPECT_GE(trees_with_cards, 2);
}

TEST_F(Assets, FenceSegmentRunsAlongXAndTilesTheSide)
{
    Model m = LoadModel(asset_path("nature/fence.glb").c_str());
    BoundingBox b = GetModelBoundingBox(m);
    float dx = b.max.x - b.min.x, dz = b.max.z - b.min.z, dy = b.max.y - b.min.y;
    EXPECT_GT(dx, 3.0f * dz);
    // The same 0.85 m as the fence's row in HEIGHTS.
    float s = 0.85f / dy;
    EXPECT_NEAR(s * dx, 2.1f, 0.15f);
    // Segments laid at 16.8 m / n close the side without gaps or overlaps.
    double n = std::round(16.8 / (s * dx));
    // A length of 2.1 gives n = 8 and 16.8 / 8 = 2.1, a perfect fit. A length of 2.2 also rounds
    // to 8 but misses by 0.1 and fails.
    EXPECT_NEAR(16.8 / n, s * dx, 0.01);
    UnloadModel(m);
}

TEST_F(Assets, GeneratorWritesTheSameBytesEveryRun)
{
    std::string generator = env_or_die("PELVORA_ASSETGEN");
    // The process id keeps test programs running at the same time out of each other's directories.
    std::string dir = std::string(::testing::TempDir()) + "pelvora-assets-" + std::to_string(getpid());
    for (int run = 0; run < 2; run++) {
        RunOptions options;
        options.timeout_s = 600;
        ASSERT_EQ(run_program({generator, dir + "/" + std::to_string(run)}, options).status, 0);
    }
    for (const char* file : MODEL_FILES) {
        std::vector<char> a = read_bytes(dir + "/0/" + file), b = read_bytes(dir + "/1/" + file);
        // Two unreadable files would compare equal as empty vectors, so this check must come
        // first.
        ASSERT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == b) << file << " differs between runs";
        EXPECT_TRUE(a == read_bytes(asset_path(file))) << file << " differs from the build's copy";
    }
    std::error_code ignored;
    // The error code overload reports a failed removal without throwing, so cleaning up cannot
    // fail the test.
    std::filesystem::remove_all(dir, ignored);
}

// ------------------------------------------------------------ the pictures

const Color BACKDROP = {206, 226, 240, 255};

// Draws the model from a camera and saves the picture; returns the share of
// pixels the model covers.
float shoot(Model& model, Vector3 position, float yaw, float scale, Camera3D camera, Shader shader, const std::string& name)
{
    // The shader stays on the materials after the call; the model is not put back as it was.
    for (int i = 0; i < model.materialCount; i++) model.materials[i].shader = shader;
    BeginDrawing();
    ClearBackground(BACKDROP);
    BeginMode3D(camera);
    // Flat cards such as leaves must show from both sides. Culling is global state, so pending
    // geometry is drawn before it is turned on again.
    rlDisableBackfaceCulling();
    DrawModelEx(model, position, Vector3{0, 1, 0}, yaw, Vector3{scale, scale, scale}, WHITE);
    rlDrawRenderBatchActive();
    rlEnableBackfaceCulling();
    EndMode3D();
    EndDrawing();
    Image img = LoadImageFromScreen();
    std::string dir = env_or_die("PELVORA_ASSET_SHOTS");
    MakeDirectory(dir.c_str());
    // The name becomes the file name, so two shots with one name would overwrite each other.
    ExportImage(img, (dir + "/" + name + ".png").c_str());
    int covered = 0;
    const Color* px = static_cast<const Color*>(img.data);
    for (int i = 0; i < img.width * img.height; i++) {
        Color c = px[i];
        // The three channel differences are added and small ones ignored: (202, 222, 236) differs
        // by 4 + 4 + 4 = 12 and still counts as backdrop, while one step more in a channel counts
        // as model.
        if (std::abs(c.r - BACKDROP.r) + std::abs(c.g - BACKDROP.g) + std::abs(c.b - BACKDROP.b) > 12) covered++;
    }
    float share = float(covered) / float(img.width * img.height);
    UnloadImage(img);
    return share;
}

TEST_F(Assets, RendersEveryModelToAPicture)
{
    Shader shader = load_view_shader();
    ASSERT_TRUE(IsShaderValid(shader));
    // When compiling fails raylib falls back to its default shader, which is valid too, so
    // validity alone would not show that the view shader loaded.
    ASSERT_NE(shader.id, rlGetShaderIdDefault());

    // The walker at the close-up distance and from the orbit, in four
    // phases of the walk, turned the ways the follow camera sees it.
    ASSERT_NE(walk, nullptr);
    BoundingBox rest = GetModelBoundingBox(character);
    // Raises the model so that its lowest rest-pose point stands at y 0.
    float lift = -rest.min.y * char_scale;
    Camera3D close{{0.0f, 1.45f, 4.5f}, {0.0f, 1.0f, 0.0f}, {0, 1, 0}, 40.0f, CAMERA_PERSPECTIVE};
    Camera3D face{{0.0f, 1.6f, 1.6f}, {0.0f, 1.55f, 0.0f}, {0, 1, 0}, 30.0f, CAMERA_PERSPECTIVE};
    Camera3D orbit{{0.0f, 6.0f, 12.1f}, {0.0f, 0.9f, 0.0f}, {0, 1, 0}, 40.0f, CAMERA_PERSPECTIVE};
    const float YAWS[] = {0.0f, 90.0f, 200.0f, -50.0f};
    for (int i = 0; i < 4; i++) {
        // The last keyframe equals the first, so the cycle is one shorter than the count: 61
        // keyframes give 0, 15, 30 and 45.
        int frame = i * (walk->keyframeCount - 1) / 4;
        UpdateModelAnimation(character, *walk, float(frame));
        std::string tag = std::to_string(i);
        // In a 960 by 640 picture, 0.02 is 12288 pixels; the orbit shot is much farther away and
        // needs only a tenth of that.
        EXPECT_GT(shoot(character, {0, lift, 0}, YAWS[i], char_scale, close, shader, "character_close_" + tag), 0.02f);
        EXPECT_GT(shoot(character, {0, lift, 0}, YAWS[i], char_scale, orbit, shader, "character_orbit_" + tag), 0.002f);
    }
    UpdateModelAnimation(character, *walk, 0.0f);
    EXPECT_GT(shoot(character, {0, lift, 0}, 15.0f, char_scale, face, shader, "character_face"), 0.1f);

    // The props at their placement heights, a little from above.
    for (size_t k = 0; k < std::size(PROP_NAMES); k++) {
        const char* const file = MODEL_FILES[k + 1];
        SCOPED_TRACE(file);
        Model m = LoadModel(asset_path(file).c_str());
        BoundingBox b = GetModelBoundingBox(m);
        const float height = HEIGHTS[height_row(PROP_NAMES[k])].height;
        float s = height / (b.max.y - b.min.y);
        // The larger of height and width sets the camera distance, so a wide prop fits too: a
        // fence 0.85 high and 2.1 wide gives 2.1 * 1.9 = 3.99.
        float d = std::fmax(height, s * (b.max.x - b.min.x)) * 1.9f;
        Camera3D cam{{d * 0.55f, height * 0.75f + d * 0.25f, d * 0.85f}, {0.0f, height * 0.48f, 0.0f}, {0, 1, 0}, 40.0f,
                     CAMERA_PERSPECTIVE};
        EXPECT_GT(shoot(m, {0, -b.min.y * s, 0}, 0.0f, s, cam, shader, PROP_NAMES[k]), 0.02f);
        UnloadModel(m);
    }
}

}  // namespace
