/*
 * Builds the scene once, then moves and draws it frame by frame. Simulation writes only to Motion,
 * and drawing reads Motion as const, so a state can be drawn again without advancing it. Within a
 * frame the walker moves first, the camera follows it, the look aims at that camera, and the pose
 * comes last.
 */
#include "frame.h"

void start_up(Stage* stage, Motion* motion)
{
    stage->shaders = make_shaders();
    stage->character = load_character();
    load_prop_assets(stage->prop_assets);
    stage->props = build_meadow(stage->prop_assets);
    stage->ground_model = make_ground();
    stage->shadow_map = make_shadow_map();
    // shadow_pass is later given only the character, so the props' depth must be in the map before
    // the first frame.
    draw_props_depth(stage->shadow_map, stage->shaders.cutout, stage->props);
    stage->scene_target = make_scene_target(driver_scene_limits());
    const LitUniforms uniforms = setup_lit_uniforms(stage->shaders.lit);
    // Copies the handles as they stand now, so the shadow map and ground must already exist; only
    // props is held by address.
    stage->lit_pass = {stage->shaders.lit, uniforms, stage->shadow_map, stage->ground_model, &stage->props};
    motion->look = look_init(stage->character.asset.model);
    rewind_motion(motion);
}

void rewind_motion(Motion* motion)
{
    motion->frame_number = 0;
    motion->walker = walker_start();
    // Takes the look too, because cam_turn lives there and look_reset leaves it alone.
    reset_camera(&motion->camera, &motion->look);
    look_reset(&motion->look);
    motion->view_camera = {};
    motion->face = {};
}

void simulate_frame(Motion* motion, const Character& character, float dt, bool shots, const FaceReading* face)
{
    motion->frame_number += 1;
    Walker* walker = &motion->walker;
    Look* look = &motion->look;
    walker_advance(walker, dt, character.walk_speed, character.ground_y);
    const CameraInput camera_input = {dt, shots, motion->frame_number, walker->position, walker->heading};
    motion->view_camera = place_camera(&motion->camera, look, camera_input);
    const Vector3 eye = motion->view_camera.position;
    if (face) {
        look_step(look, dt, eye, walker->position, walker->heading, face->sample, face->fresh);
        motion->face = *face;
    } else {
        motion->face.fresh = look_update(look, dt, eye, walker->position, walker->heading, &motion->face.sample);
    }
    // Refilling the pose each frame keeps look_apply's turns from piling up on the last frame's.
    sample_walk(walker, character.walk_anim, look->pose, (int)look->pose_count);
    const Model& model = character.asset.model;
    look_apply(look, model.skeleton.bones, model.skeleton.boneCount);
}

void advance_frame(Motion* motion, const Character& character, float dt, bool shots)
{
    simulate_frame(motion, character, dt, shots, nullptr);
    pose_character(character.asset.model, character.walk_anim, motion->look.pose);
}

DrawnModel character_draw(const Character& character, const Walker& walker)
{
    return {&character.asset, walker.position, walker.heading, character.char_scale};
}

void draw_sky(const SceneTarget& target)
{
    ClearBackground(HORIZON);
    // The gradient ends in the clear colour, so no seam shows at mid-height; an odd height of 721
    // gives 360 rows.
    DrawRectangleGradientV(0, 0, target.width, target.height / 2, ZENITH, HORIZON);
}

Matrix draw_frame_shadow(Stage* stage, const Motion& motion)
{
    return shadow_pass(stage->shadow_map, stage->shaders.cutout, character_draw(stage->character, motion.walker));
}

void draw_frame_view(Stage* stage, const Motion& motion, Matrix light_vp)
{
    begin_scene_target(&stage->scene_target);
    draw_sky(stage->scene_target);
    draw_lit_pass(stage->lit_pass, motion.view_camera, light_vp, character_draw(stage->character, motion.walker));
    resolve_scene_target(stage->scene_target);
}

void draw_frame(Stage* stage, const Motion& motion)
{
    // The argument is evaluated first, so the shadow pass finishes before the scene target is
    // begun.
    draw_frame_view(stage, motion, draw_frame_shadow(stage, motion));
}
