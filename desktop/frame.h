// One frame of the scene program, as the frame loop runs it and the tests
// and benchmarks replay it: start_up builds the Stage and the Motion, and
// each frame advance_frame moves the Motion on and draw_frame draws both.
#pragma once

#include <cstdint>
#include <vector>

#include <raylib.h>

#include "camera.h"
#include "character.h"
#include "face.h"
#include "lit_pass.h"
#include "look.h"
#include "meadow.h"
#include "render.h"
#include "scene.h"
#include "scene_target.h"

// Everything start-up makes that the frames draw with. It lives until the
// process ends and must stay where start_up built it: the props and the lit
// pass point into it.
struct Stage {
    Shaders shaders;
    Character character;
    Asset prop_assets[KIND_COUNT];
    std::vector<DrawnModel> props;
    Model ground_model;
    ShadowMap shadow_map;
    SceneTarget scene_target;
    LitPass lit_pass;
};

// A face reading as face_get gives it.
struct FaceReading {
    FaceSample sample;
    bool fresh;
};

// What carries from one frame to the next.
struct Motion {
    int64_t frame_number;  // 0 before the first frame
    Walker walker;
    FollowCamera camera;
    Look look;             // owns the pose buffer
    Camera3D view_camera;  // this frame's, placed by the camera
    FaceReading face;      // this frame's, as the look controller took it
};

// In the working directory the executable's: compiles the shaders, loads and
// measures the character, loads the props and places the meadow, makes the
// ground plane and the shadow map, draws the props' depth from the sun once,
// makes the scene's target, sets up the lit shader's uniforms and finds the
// look bones, in this order. Every failure is a fatal stop.
void start_up(Stage* stage, Motion* motion);
// Back to the state before the first frame; the look bones and the pose
// buffer stay.
void rewind_motion(Motion* motion);

// The simulation's part of a frame: counts the frame, advances the walker,
// places the view camera, updates the look angles from face (face_get's
// reading when face is null) and keeps that reading, samples the walk cycle
// into the pose buffer and turns the look bones in it.
void simulate_frame(Motion* motion, const Character& character, float dt, bool shots, const FaceReading* face);
// simulate_frame with face_get's reading, then the pose handed to raylib,
// which re-skins the character.
void advance_frame(Motion* motion, const Character& character, float dt, bool shots);

// The walker as both passes draw it.
DrawnModel character_draw(const Character& character, const Walker& walker);
// The horizon colour below, the gradient up to the zenith over the upper
// half of the scene's target.
void draw_sky(const SceneTarget& target);
// The frame's drawing, between BeginDrawing and EndDrawing: the shadow pass,
// then the sky and the lit pass into the scene's target, resolved into the
// window; what is drawn afterwards goes straight to the window. The target
// follows the window's size, within its bounds.
void draw_frame(Stage* stage, const Motion& motion);
// Its two halves, which the benchmarks time one by one: the shadow pass,
// which returns light_vp, and the rest.
Matrix draw_frame_shadow(Stage* stage, const Motion& motion);
void draw_frame_view(Stage* stage, const Motion& motion, Matrix light_vp);
