// The follow camera: the orbit, the screenshot close-up, the engaged view.
#pragma once

#include <cstdint>

#include <raylib.h>

#include "look.h"

// The screenshot run, row by row in frame order: from a row's frame on, the
// camera shows the row's view; the frames of rows marked saved are written
// as pictures; the last row's frame is the last frame of the run.
enum ShotView { CloseUpView, OrbitView };
struct ShotFrame {
    int64_t frame;
    ShotView view;
    bool saved;
};
constexpr ShotFrame SHOT_RUN[] = {
    {1, CloseUpView, false}, {30, CloseUpView, true}, {48, CloseUpView, true},
    {100, OrbitView, false}, {240, OrbitView, true},  {600, OrbitView, true},
};
constexpr int64_t LAST_SHOT_FRAME = SHOT_RUN[sizeof SHOT_RUN / sizeof SHOT_RUN[0] - 1].frame;

// The view of a frame of the screenshot run.
ShotView shot_view(int64_t frame_number);
// Whether the screenshot run saves this frame.
bool shot_saved(int64_t frame_number);

// The camera's own state between frames; the swing it keeps is the Look
// record's cam_turn.
struct FollowCamera {
    // The orbit's clock: seconds since the frame loop began, the float sum of
    // every frame's dt, less the whole turns of the orbit once it has made one.
    float elapsed;
};

struct CameraInput {
    float dt;
    bool shots;             // screenshot mode
    int64_t frame_number;
    Vector3 walker_position;
    float heading;          // degrees
};

// Advances the camera's clock, reads look's attention, updates its cam_turn,
// and returns this frame's view camera.
Camera3D place_camera(FollowCamera* camera, Look* look, const CameraInput& in);
// Back to the state before the first frame: the clock and look's cam_turn at 0.
void reset_camera(FollowCamera* camera, Look* look);
