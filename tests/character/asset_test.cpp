// Loading a model file: its bind-pose bounds and the mipmaps of its textures.
#include <gtest/gtest.h>

#include <string>

#include <raylib.h>

#include "assets.h"
#include "fixture.h"
#include "process.h"

class LoadAsset : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetTraceLogLevel(LOG_WARNING);
        SetConfigFlags(FLAG_WINDOW_HIDDEN);
        InitWindow(64, 64, "assets");
        ASSERT_TRUE(IsWindowReady());
    }
};

TEST_F(LoadAsset, TexturesTwoOrMorePixelsWideGetMipmaps)
{
    const struct {
        int width, height;
        int mipmaps;
    } cases[] = {
        {0, 0, 1},     // no image: raylib's 1x1 default texture
        {1, 4, 1},     // one pixel wide, however tall
        {2, 2, 2},     // the narrowest that is filtered
        {2, 1, 2},
        {64, 16, 7},
    };
    const std::string dir = make_temp_dir("asset");
    for (const auto& c : cases) {
        Fixture f = walking_fixture();
        f.texture_width = c.width;
        f.texture_height = c.height;
        const std::string path = dir + "/model_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".glb";
        ASSERT_TRUE(write_fixture(f, path));
        const Asset asset = load_asset(path.c_str());
        ASSERT_GE(asset.model.materialCount, 1);
        const Texture2D albedo = asset.model.materials[asset.model.meshMaterial[0]].maps[MATERIAL_MAP_ALBEDO].texture;
        EXPECT_EQ(albedo.width, c.width ? c.width : 1) << path;
        EXPECT_EQ(albedo.mipmaps, c.mipmaps) << path;
    }
}

TEST_F(LoadAsset, BoundsAreTheBindPoseInFileUnits)
{
    const std::string dir = make_temp_dir("asset");
    Fixture f = walking_fixture();
    f.height = 3.5f;  // twice as large in the file
    // A walk that lifts the whole body: the bounds ignore it.
    f.animations.push_back({"Armature|Jump", {{0, {0.0f, 0.5f}, {0, 0, 0, 0, 2.0f, 0}}}});
    const std::string path = dir + "/tall.glb";
    ASSERT_TRUE(write_fixture(f, path));
    const Asset asset = load_asset(path.c_str());
    EXPECT_EQ(asset.model.meshCount, 1);
    EXPECT_FLOAT_EQ(asset.bounds.min.y, 0.0f);
    EXPECT_FLOAT_EQ(asset.bounds.max.y, 3.5f);
    EXPECT_FLOAT_EQ(asset.bounds.max.x, 0.5f);
    EXPECT_FLOAT_EQ(asset.bounds.min.z, -0.3f);
}
