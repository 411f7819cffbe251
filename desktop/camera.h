// The follow camera: the orbit, the screenshot close-up, the engaged view.
#pragma once

#include <cstdint>

#include <raylib.h>

struct CameraInput {
    float dt;
    bool shots;             // screenshot mode
    int64_t frame_number;
    Vector3 walker_position;
    float heading;          // degrees
    float attention;        // the look controller's, 0..1
};

// Updates elapsed and cam_turn and returns this frame's view camera.
Camera3D place_camera(float* elapsed, float* cam_turn, const CameraInput& in);
