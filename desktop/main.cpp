// Pelvora: start-up and the frame loop.
#include <cmath>
#include <cstdint>
#include <string>

#include <fcntl.h>

#include <raylib.h>

#include "camera.h"
#include "face.h"
#include "frame.h"
#include "notice.h"
#include "output.h"
#include "platform_native.h"
#include "screenshot.h"

// A standard stream closed by whoever started the program would have its
// number handed to the next file opened: the display's connection would be
// standard output, and raylib's log would write into it. /dev/null takes
// each closed one's place instead.
static void fill_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        // The lower ones are open by now, so open gives this number.
        if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

int main(int argc, char** argv)
{
    fill_closed_standard_streams();
    output_start();
    Options options;
    if (!parse_options(argc, argv, &options)) {
        output_line(STANDARD_ERROR, USAGE);
        output_finish();
        return 2;
    }
    const bool shots = screenshot_mode(options);
    if (shots) screenshot_start(options.shots_dir);

    open_window();
    SetTargetFPS(60);
    ChangeDirectory(GetApplicationDirectory());

    // Static: the props and the lit pass point into it for the whole run.
    static Stage stage;
    Motion motion;
    start_up(&stage, &motion);
    if (!shots) face_start(options.webcam_name);
    // Face tracking's lines, shown in the window too: most people start the
    // program from a menu and never see its terminal. Never in screenshot
    // mode, whose pictures must stay the scene alone.
    Notice notice = {};

    for (;;) {
        if (WindowShouldClose()) break;
        const float dt = shots ? 1.0f / 60.0f : fminf(GetFrameTime(), 0.05f);
        advance_frame(&motion, stage.character, dt, shots);
        if (!shots) notice_take(&notice, motion.face.sample.report);

        BeginDrawing();
        draw_frame(&stage, motion);
        if (!shots) draw_notice(&notice);
        // The frame's one short-lived allocation: the picture's file name,
        // which save_shot leaves here so that it lives until the frame ends.
        std::string shot_name;
        if (shots && shot_saved(motion.frame_number)) save_shot(motion.frame_number, &shot_name);
        EndDrawing();

        if (shots && motion.frame_number >= LAST_SHOT_FRAME) break;
    }
    CloseWindow();
    output_finish();
    return 0;
}
