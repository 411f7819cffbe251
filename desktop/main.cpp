// Pelvora: start-up and the frame loop.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <raylib.h>

#include "camera.h"
#include "face.h"
#include "frame.h"
#include "platform_native.h"
#include "screenshot.h"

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

    // Static: the props and the lit pass point into it for the whole run.
    static Stage stage;
    Motion motion;
    start_up(&stage, &motion);
    if (!shots) face_start(options.webcam_name);

    for (;;) {
        if (WindowShouldClose()) break;
        const float dt = shots ? 1.0f / 60.0f : fminf(GetFrameTime(), 0.05f);
        advance_frame(&motion, stage.character, dt, shots);

        BeginDrawing();
        draw_frame(stage, motion);
        // The frame's one short-lived allocation: the picture's file name,
        // which save_shot leaves here so that it lives until the frame ends.
        std::string shot_name;
        if (shots && shot_saved(motion.frame_number)) save_shot(options.shots_dir, motion.frame_number, &shot_name);
        EndDrawing();

        if (shots && motion.frame_number >= LAST_SHOT_FRAME) break;
    }
    CloseWindow();
    return 0;
}
