// Face tracking in the real executable as a Wayland client: the nested weston
// of with-weston.sh, a private PipeWire session and the virtual camera
// playing a face and then a street without one. The program sees no DISPLAY, so GLFW
// can only have taken Wayland; Escape reaches it through weston's window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "report_lines.h"

// Escape typed into weston's X11 window, which hands it to the client with
// the keyboard focus. A click in the middle first, where the Pelvora window
// is, gives it that focus as a user's click would: without it, the key went
// by in about half the runs here, every press of them. The pointer gets
// there by way of another point: Xvfb's pointer starts in the middle, so a
// move straight there moves nothing, weston hears no motion, and the click
// lands where weston's own pointer starts, on the panel's terminal launcher
// in the top left corner, whose terminal then takes the focus. The key is
// held for a moment as a hand holds it: xdotool's own tap (down and up 12 ms
// apart) went by in every press of some runs once the client had been up for
// half a minute, while a held key ended all of them at the first press.
static bool press_escape_in_weston()
{
    return run_program({"xdotool", "search", "--sync", "--onlyvisible", "--class", "^weston", "windowfocus", "--sync",
                        "mousemove", "--window", "%1", "600", "380", "sleep", "0.1",
                        "mousemove", "--window", "%1", "640", "400", "sleep", "0.1", "click", "1", "sleep", "0.5", "keydown", "Escape",
                        "sleep", "0.3", "keyup", "Escape"})
               .status == 0;
}

TEST(WaylandEndToEnd, TheWatcherFollowsTheCameraAndEscapeEndsTheRun)
{
    const std::string exe = env_path("PELVORA_EXE");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(wayland && *wayland) << "run under with-weston.sh";
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session));
    Child& camera = guard.camera;
    camera = start_camera(session, "wayland-cam", {FACE_PHOTO, NO_FACE_PHOTO}, {});
    ASSERT_NE(wait_for_line(&camera, " ready node ", 10), "") << camera.err;

    std::vector<std::string> env = session.env;
    env.push_back("DISPLAY=");
    env.push_back(std::string("WAYLAND_DISPLAY=") + wayland);
    Child& program = guard.program;
    program = spawn_child({exe, "--webcam", "wayland-cam"}, env);
    const std::string face_line = wait_for_line(&program, report_line_start(WEBCAM_FACE), 120);
    ASSERT_NE(face_line, "") << program.out << program.err;
    printf("%s\n", face_line.c_str());
    EXPECT_NE(program.out.find("PLATFORM: DESKTOP (GLFW - Wayland): Initialized successfully"), std::string::npos)
        << program.out;

    kill(camera.pid, SIGUSR1);
    const std::string no_face = wait_for_line(&program, watcher_line_start(), 10);
    EXPECT_EQ(no_face, report_line(WEBCAM_NO_FACE));
    printf("%s\n", no_face.c_str());

    // Pressed again while the run goes on, in case one goes by.
    ASSERT_TRUE(still_running(&program)) << program.err;
    int status = -1;
    int presses = 0;
    while (status == -1 && presses < 6) {
        EXPECT_TRUE(press_escape_in_weston()) << "xdotool could not press Escape";
        presses += 1;
        status = wait_child(&program, 10);
    }
    EXPECT_EQ(status, 0) << program.err;
    printf("ended with status %d after %d press(es) of Escape\n", status, presses);
    EXPECT_EQ(program.err.find(report_line_start(WEBCAM_OFF)), std::string::npos) << program.err;
}
