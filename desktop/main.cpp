// Pelvora: start-up and the frame loop.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <raylib.h>
#include <rlgl.h>

#include "camera.h"
#include "character.h"
#include "face.h"
#include "fatal.h"
#include "frame.h"
#include "look.h"
#include "meadow.h"
#include "platform_native.h"
#include "render.h"
#include "screenshot.h"

static const int64_t SHOT_FRAMES[] = {30, 48, 240, 600};
static const int64_t LAST_SHOT_FRAME = 600;

static bool is_shot_frame(int64_t frame_number)
{
    for (int64_t shot : SHOT_FRAMES)
        if (shot == frame_number) return true;
    return false;
}

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, &options)) {
        fprintf(stderr, "%s\n", USAGE);
        return 2;
    }
    const bool shots = screenshot_mode(options);
    if (shots) screenshot_start();

    open_window();
    SetTargetFPS(60);
    ChangeDirectory(GetApplicationDirectory());

    Shaders shaders = make_shaders();
    Character character = load_character();
    static Asset prop_assets[KIND_COUNT];
    load_prop_assets(prop_assets);
    const std::vector<Prop> props = build_meadow(prop_assets);
    Model ground_model = make_ground();
    ShadowMap shadow_map = make_shadow_map();
    const LitPass lit_pass = {shaders.lit, setup_lit_uniforms(shaders.lit), shadow_map, ground_model, &props};
    Look look = look_init(character.asset.model);
    if (!shots) face_start(options.webcam_name);

    const Model& model = character.asset.model;
    const float ground_y = -character.asset.bounds.min.y * character.char_scale;
    Walker walker = walker_start();
    float elapsed = 0.0f;
    int64_t frame_number = 0;

    for (;;) {
        if (WindowShouldClose()) break;
        const float dt = shots ? 1.0f / 60.0f : fminf(GetFrameTime(), 0.05f);
        frame_number += 1;

        walker_advance(&walker, dt, character.walk_speed, ground_y);
        const CameraInput camera_input = {dt, shots, frame_number, walker.position, walker.heading,
                                          look.attention};
        const Camera3D view_camera = place_camera(&elapsed, &look.cam_turn, camera_input);
        look_update(&look, dt, view_camera.position, walker.position, walker.heading);
        sample_walk(&walker, character.walk_anim, look.pose, (int)look.pose_count);
        look_apply(&look, model.skeleton.bones, model.skeleton.boneCount);
        pose_character(model, character.walk_anim, look.pose);

        BeginDrawing();
        const CharacterDraw walker_draw = {&character.asset, walker.position, walker.heading,
                                           character.char_scale};
        const Matrix light_vp = shadow_pass(shadow_map, shaders.cutout, props, walker_draw);

        draw_sky();
        draw_lit_pass(lit_pass, view_camera, light_vp, walker_draw);

        std::string shot_name;  // released at the end of the frame
        if (shots && is_shot_frame(frame_number)) save_shot(options.shots_dir, frame_number, &shot_name);
        EndDrawing();

        if (shots && frame_number >= LAST_SHOT_FRAME) break;
    }
    CloseWindow();
    return 0;
}
