// Frame 240 of the screenshot run, made to be run under callgrind
// (bench/frame/count.sh) with llvmpipe on the calling thread
// (LP_NUM_THREADS=0): its instruction count, pass by pass, is the frame's
// figure that the machine's load cannot move. The frames before it are
// replayed without drawing but for frame 239, drawn uncounted the same way,
// which compiles every shader variant the passes need. Each part of frame
// 240 is finished by the renderer before the next and dumped as a profile
// of its own, named after it, and so are two frames after it, one with
// nothing drawn and one with only the notice on show; valgrind's
// --instr-atstart=no leaves the rest of the run uncounted and fast.
#include <GL/gl.h>
#include <stdio.h>
#include <unistd.h>

#include <raylib.h>
#include <rlgl.h>
#include <valgrind/callgrind.h>

#include "figures.h"
#include "frame.h"
#include "notice.h"
#include "platform_native.h"

static const float DT = 1.0f / 60.0f;
static const int64_t COUNTED_FRAME = 240;

static Stage stage;
static Motion motion;
static Notice notice;

static void finish_gl()
{
    rlDrawRenderBatchActive();
    glFinish();
}

// One frame as the screenshot run draws it, each part finished on its own;
// counted, each part becomes one profile.
static void frame_by_parts(bool counted)
{
    if (counted) {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
    }
    advance_frame(&motion, stage.character, DT, true);
    if (counted) CALLGRIND_DUMP_STATS_AT("simulation and posing");
    BeginDrawing();
    const Matrix light_vp = draw_frame_shadow(&stage, motion);
    finish_gl();
    if (counted) CALLGRIND_DUMP_STATS_AT("shadow pass");
    draw_frame_view(&stage, motion, light_vp);
    finish_gl();
    if (counted) CALLGRIND_DUMP_STATS_AT("sky and lit pass");
    EndDrawing();
    glFinish();
    if (counted) CALLGRIND_DUMP_STATS_AT("presenting");
    // The notice on show outside screenshot mode, in a frame of its own: it
    // costs what it adds to presenting a frame with nothing drawn.
    BeginDrawing();
    EndDrawing();
    glFinish();
    if (counted) CALLGRIND_DUMP_STATS_AT("presenting nothing");
    BeginDrawing();
    notice.since = -1;  // never old enough to fade
    draw_notice(&notice);
    EndDrawing();
    glFinish();
    if (counted) {
        CALLGRIND_DUMP_STATS_AT("presenting the notice on show");
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

int main()
{
    if (chdir(PELVORA_BUILD_DIR) != 0) {
        fprintf(stderr, "frame_count: no build directory %s\n", PELVORA_BUILD_DIR);
        return 1;
    }
    SetTraceLogLevel(LOG_WARNING);
    open_window();
    const int saved = quiet_stdout();
    start_up(&stage, &motion);
    restore_stdout(saved);
    notice_take(&notice, {WEBCAM_NO_PICTURE, 1, 0, 0, nullptr});

    while (motion.frame_number < COUNTED_FRAME - 2) simulate_frame(&motion, stage.character, DT, true, nullptr);
    frame_by_parts(false);
    frame_by_parts(true);
    printf("frame %ld drawn\n", (long)motion.frame_number);
    CloseWindow();
    return 0;
}
