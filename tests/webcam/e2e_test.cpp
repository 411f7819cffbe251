// Face tracking in the real executable, under Xvfb: a private PipeWire
// session, the virtual camera playing a face and then a street without one,
// and the watcher's lines as the user sees them. Escape ends every run.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "detect.h"
#include "fixtures.h"
#include "report_lines.h"
#include "silence.h"

static std::string exe() { return env_path("PELVORA_EXE"); }

static void end_with_escape(Child* program)
{
    ASSERT_TRUE(still_running(program)) << program->err;
    EXPECT_TRUE(press_escape()) << "xdotool could not press Escape";
    EXPECT_EQ(wait_child(program, 30), 0) << program->err;
    EXPECT_EQ(program->err.find("Sanitizer"), std::string::npos) << program->err;
    kill_child(program);
}


TEST(EndToEnd, TheWatcherFollowsTheCameraAndEscapeEndsTheRun)
{
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session));
    Child& camera = guard.camera;
    // What the detector makes of the same picture, converted without PipeWire.
    const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, "YUY2", 640, 480);
    camera = start_camera_frame(session, "e2e-cam", {frame, gst_frame(NO_FACE_PHOTO, "YUY2", 640, 480)}, {});
    ASSERT_NE(wait_for_line(&camera, " ready node ", 10), "") << camera.err;

    const BlockSet set = gst_blocks(frame, FORMAT_NAMES[0].id, 640, 480);
    int32_t height = 0;
    std::vector<uint8_t> bgr = convert(set.buffer, &height);
    float turn = 0, up = 0;
    ASSERT_EQ(face_detect(bgr.data(), PICTURE_WIDTH, height, &turn, &up), 1);
    // Timed again after the silence, under whatever load the wait had.
    const double silence_bound_before = silence_bound_s(bgr.data(), height);

    Child& program = guard.program;
    program = spawn_child({exe(), "--webcam", "e2e-cam"}, session.env);
    const std::string face_line = wait_for_line(&program, report_line_start(WEBCAM_FACE), 120);
    ASSERT_NE(face_line, "") << program.out << program.err;
    printf("%s\n", face_line.c_str());
    float printed_turn = 1000, printed_up = 1000;
    ASSERT_TRUE(printed_angles(face_line, &printed_turn, &printed_up)) << face_line;
    EXPECT_LE(std::fabs(printed_turn - turn), 1.0f) << "direct turn " << turn;
    EXPECT_LE(std::fabs(printed_up - up), 1.0f) << "direct up " << up;

    kill(camera.pid, SIGUSR1);
    const std::string no_face = wait_for_line(&program, watcher_line_start(), 10);
    EXPECT_EQ(no_face, report_line(WEBCAM_NO_FACE));
    printf("%s\n", no_face.c_str());

    kill(camera.pid, SIGUSR2);
    ASSERT_NE(wait_for_line(&camera, "stopped sending", 5), "");
    const int64_t stopped = monotonic_ns();
    const std::string silent = wait_for_line(&program, watcher_line_start(), 10);
    const double silent_s = (monotonic_ns() - stopped) * 1e-9;
    EXPECT_EQ(silent, report_line(WEBCAM_NO_PICTURE));
    EXPECT_GT(silent_s, 0.95);
    const double silence_bound = std::max(silence_bound_before, silence_bound_s(bgr.data(), height));
    EXPECT_LT(silent_s, silence_bound);
    printf("%s (after %.2f s)\n", silent.c_str(), silent_s);

    end_with_escape(&program);
    EXPECT_EQ(program.err.find(report_line_start(WEBCAM_OFF)), std::string::npos);
}

TEST(EndToEnd, WithoutADaemonTrackingIsOffAndTheSceneRunsOn)
{
    RunGuard guard;
    Child& program = guard.program;
    program = spawn_child({exe()}, no_daemon_env());
    const std::string off = report_line(WEBCAM_OFF, 0, 0, "PipeWire is not running") + "\n";
    const int64_t deadline = monotonic_ns() + 120 * 1000000000LL;
    while (program.err.find(off) == std::string::npos && monotonic_ns() < deadline && still_running(&program))
        read_child(&program, 0.1);
    ASSERT_NE(program.err.find(off), std::string::npos) << program.err;
    printf("%s", off.c_str());
    // Still drawing a few seconds later, and not a word on standard output
    // from the watcher.
    for (int i = 0; i < 30; i++) read_child(&program, 0.1);
    EXPECT_EQ(program.out.find(watcher_line_start()), std::string::npos) << program.out;
    end_with_escape(&program);
}
