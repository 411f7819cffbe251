// The program's shadow map, frame by frame along the walk, against the map
// drawn whole from the sun: the real meadow and walker, in a real window
// (run under tests/with-xvfb.sh in the build directory, beside the models).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <raylib.h>
#include <rlgl.h>

#include "frame.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(64, 64, "shadow map test");
    if (!IsWindowReady()) return 1;
    const int status = RUN_ALL_TESTS();
    CloseWindow();
    return status;
}

using Depths = std::vector<GLuint>;
// The far plane, where nothing was drawn.
static const GLuint FAR = 0xffffffffu;

static Depths read_depth(unsigned int fbo)
{
    Depths texels((size_t)SHADOW_SIZE * SHADOW_SIZE);
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, SHADOW_SIZE, SHADOW_SIZE, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, texels.data());
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
    return texels;
}

// A depth nothing in the meadow has, about 1000 m from the sun, in every
// texel: a pass that leaves any texel as it was shows.
static void spoil(unsigned int fbo)
{
    rlEnableFramebuffer(fbo);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    rlDisableFramebuffer();
}

// How the walker's texels of one comparison met the props'.
struct Overlap {
    int64_t walker;  // texels the walker alone covers
    int64_t over;    // of them, where it is nearer the sun than a prop
    int64_t under;   // where a prop is nearer
};

// The frame's shadow pass against the map drawn whole, every texel, and
// where the walker and the props share texels.
static Overlap compare_with_whole(const Stage& stage, const Depths& props, const DrawnModel& walker,
                                  const char* where)
{
    const ShadowMap& map = stage.shadow_map;
    const Shader cutout = stage.shaders.cutout;
    spoil(map.fbo);
    const Matrix light_vp = shadow_pass(map, cutout, walker);
    const Depths framed = read_depth(map.fbo);
    spoil(map.fbo);
    const Matrix whole_vp = redraw_shadow_map(map, cutout, stage.props, walker);
    const Depths whole = read_depth(map.fbo);
    spoil(map.fbo);
    redraw_shadow_map(map, cutout, {}, walker);
    const Depths alone = read_depth(map.fbo);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << where;
    EXPECT_EQ(memcmp(&light_vp, &whole_vp, sizeof light_vp), 0) << where;

    int64_t differing = 0;
    Overlap o = {0, 0, 0};
    for (size_t i = 0; i < framed.size(); i++) {
        differing += framed[i] != whole[i];
        if (alone[i] == FAR) continue;
        o.walker += 1;
        o.over += alone[i] < props[i] && props[i] != FAR;
        o.under += props[i] < alone[i];
    }
    EXPECT_EQ(differing, 0) << where << ": texels unlike the map drawn whole";
    EXPECT_GT(o.walker, 1000) << where << ": the walker is not in the map";
    return o;
}

// The tree nearest the middle of the meadow, where the walker can stand in its shade.
static const DrawnModel* middle_tree(const std::vector<DrawnModel>& props)
{
    const DrawnModel* nearest = nullptr;
    float best = 1e9f;
    for (const DrawnModel& p : props) {
        const BoundingBox& b = p.asset->bounds;
        const float d = hypotf(p.position.x, p.position.z);
        if (p.scale * (b.max.y - b.min.y) > 3.0f && d < best) {
            best = d;
            nearest = &p;
        }
    }
    return nearest;
}

TEST(ShadowMap, EveryFrameHoldsWhatDrawingEverythingWouldHold)
{
    static Stage stage;
    Motion motion;
    start_up(&stage, &motion);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    const Depths props = read_depth(stage.shadow_map.props_fbo);
    // A metre down-sun of the tree's trunk its crown stands between the walker and the sun.
    const DrawnModel* tree = middle_tree(stage.props);
    ASSERT_NE(tree, nullptr) << "no tree over 3 m in the meadow";
    const float down = 1.0f / hypotf(SUN_DIR.x, SUN_DIR.z);
    const Vector3 shade = {tree->position.x - SUN_DIR.x * down, 0.0f, tree->position.z - SUN_DIR.z * down};

    // The screenshot run's frames and one every 20 to past a lap of the path:
    // along it the walker's shadow falls on tufts beside the path here and there.
    int64_t walk_over = 0, shade_under = 0;
    int compared = 0;
    const float dt = 1.0f / 60.0f;
    for (int64_t frame = 1; frame <= 1500; frame++) {
        if (frame % 20 != 0 && !shot_saved(frame)) {
            simulate_frame(&motion, stage.character, dt, true, nullptr);
            continue;
        }
        advance_frame(&motion, stage.character, dt, true);
        // raylib's re-skinning leaves a GL_INVALID_VALUE of its own behind.
        while (glGetError() != GL_NO_ERROR) {}
        DrawnModel walker = character_draw(stage.character, motion.walker);
        const std::string where = "frame " + std::to_string(frame);
        const Overlap o = compare_with_whole(stage, props, walker, where.c_str());
        walk_over += o.over;
        // The same pose in the tree's shade, turned as the walk turns it.
        walker.position = shade;
        const Overlap u = compare_with_whole(stage, props, walker, (where + ", in the shade").c_str());
        shade_under += u.under;
        compared += 1;
    }
    EXPECT_GE(compared, 75);
    EXPECT_GT(walk_over, 0) << "the walker's shadow never fell on a prop";
    EXPECT_GT(shade_under, 0) << "the tree's crown never stood between the walker and the sun";
}
