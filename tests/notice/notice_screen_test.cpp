// The notice on the X screen: the real executable under Xvfb, first without
// PipeWire, then in a private PipeWire session whose virtual camera shows a
// street, a face, nothing at all, the face again and the street again. After
// each line face tracking prints, a capture of the screen must show those
// words in the window's corner (notice_sight.h), and a few seconds later they
// must be gone. Software GL draws few frames a second, so every wait polls
// captures against a deadline instead of sleeping for a guessed time.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "fixtures.h"
#include "notice.h"
#include "notice_sight.h"
#include "process.h"
#include "report_lines.h"

const double SHOW_DEADLINE_S = 120;
const double GONE_DEADLINE_S = 120;
const double LINE_DEADLINE_S = 120;

// The newest line of face tracking so far, which the notice must show.
static std::string newest_line(const Child& program)
{
    std::string newest;
    for (const std::string* stream : {&program.out, &program.err}) {
        size_t start = 0;
        for (size_t end; (end = stream->find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = stream->substr(start, end - start);
            WebcamSituation situation;
            if (situation_of(line, &situation)) newest = line;
        }
    }
    return newest;
}

// Captures the screen until it shows `line`'s notice and then until that is
// gone, printing what each capture saw. A newer line on the way (a face lost
// for a moment on a busy machine) takes over: its notice is the one to see go.
static bool see_notice_come_and_go(Child* program, std::string line, const std::string& path)
{
    const int64_t start = monotonic_ns();
    bool shown = false;
    int gone_in_a_row = 0;
    for (int n = 1;; n++) {
        read_child(program, 0);
        const std::string newest = newest_line(*program);
        if (newest != line) {
            printf("newer line: %s\n", newest.c_str());
            line = newest;
            shown = false;
            gone_in_a_row = 0;
        }
        Picture picture;
        if (!capture_notice_strip(path, &picture)) {
            ADD_FAILURE() << "could not capture the screen with ImageMagick's import (package imagemagick)";
            return false;
        }
        White white;
        const Sight sight = sight_of(picture, line, &white);
        const double t = (monotonic_ns() - start) * 1e-9;
        printf("capture %2d at %5.1f s: %-5s (%ld white, x %d..%d, y %d..%d) for \"%s\"\n", n, t, SIGHT_NAMES[sight],
               white.count, white.left, white.right, white.top, white.bottom, line.c_str());
        fflush(stdout);
        if (sight == SHOWN) shown = true;
        // Gone only once it was seen, and twice in a row: the first capture
        // without full white may have come in the middle of the fade.
        gone_in_a_row = shown && sight == GONE ? gone_in_a_row + 1 : 0;
        if (gone_in_a_row == 2) return true;
        const double deadline = shown ? SHOW_DEADLINE_S + GONE_DEADLINE_S : SHOW_DEADLINE_S;
        if (t > deadline || !still_running(program)) {
            ADD_FAILURE() << (shown ? "the notice did not go: " : "no notice of: ") << line << "; see " << path;
            return false;
        }
        if (shown) read_child(program, NOTICE_FADE_S);
    }
}

// The notice right after a change: the capture loop starts as soon as the
// line is out.
static void expect_notice(Child* program, const std::string& line, const std::string& path)
{
    SCOPED_TRACE(line);
    EXPECT_TRUE(see_notice_come_and_go(program, line, path)) << program->err;
}

class NoticeOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_measuring_window(); }
    static void TearDownTestSuite() { close_measuring_window(); }
};

TEST_F(NoticeOnScreen, TrackingOffIsShownThenGoes)
{
    const std::string exe = env_path("PELVORA_EXE");
    const std::string dir = make_temp_dir("notice-off");
    Child program = spawn_child({exe}, no_daemon_env());
    const std::string off = report_line(WEBCAM_OFF, 0, 0, "PipeWire is not running");
    const int64_t give_up = monotonic_ns() + (int64_t)(LINE_DEADLINE_S * 1e9);
    while (program.err.find(off) == std::string::npos && monotonic_ns() < give_up && still_running(&program))
        read_child(&program, 0.1);
    ASSERT_NE(program.err.find(off), std::string::npos) << program.out << program.err;
    expect_notice(&program, off, dir + "/off.png");
    EXPECT_TRUE(press_escape()) << "xdotool could not press Escape";
    EXPECT_EQ(wait_child(&program, 30), 0) << program.err;
    kill_child(&program);
    if (!HasFailure()) {
        unlink((dir + "/off.png").c_str());
        rmdir(dir.c_str());
    }
}

TEST_F(NoticeOnScreen, EachChangeOfTheCameraIsShownThenGoes)
{
    const std::string exe = env_path("PELVORA_EXE");
    const std::string dir = make_temp_dir("notice");
    const std::string png = dir + "/capture.png";
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session));
    Child& camera = guard.camera;
    camera = start_camera(session, "notice-cam", {NO_FACE_PHOTO, FACE_PHOTO}, {});
    ASSERT_NE(wait_for_line(&camera, " ready node ", 10), "") << camera.err;
    Child& program = guard.program;
    program = spawn_child({exe, "--webcam", "notice-cam"}, session.env);

    std::string line = wait_for_line(&program, report_line(WEBCAM_NO_FACE), LINE_DEADLINE_S);
    ASSERT_NE(line, "") << program.out << program.err;
    expect_notice(&program, line, png);

    kill(camera.pid, SIGUSR1);  // the face
    line = wait_for_line(&program, report_line_start(WEBCAM_FACE), LINE_DEADLINE_S);
    ASSERT_NE(line, "") << program.out;
    expect_notice(&program, line, png);

    kill(camera.pid, SIGUSR2);  // the camera falls silent
    line = wait_for_line(&program, report_line(WEBCAM_NO_PICTURE), LINE_DEADLINE_S);
    ASSERT_NE(line, "") << program.out;
    expect_notice(&program, line, png);

    // The face back, and the street while its notice still shows: the newer
    // words take the older one's place at once.
    kill(camera.pid, SIGUSR2);
    line = wait_for_line(&program, report_line_start(WEBCAM_FACE), LINE_DEADLINE_S);
    ASSERT_NE(line, "") << program.out;
    Picture picture;
    White white;
    bool face_shown = false;
    for (int n = 0; n < 200 && !face_shown; n++) {
        ASSERT_TRUE(capture_notice_strip(png, &picture));
        face_shown = sight_of(picture, line, &white) == SHOWN;
        read_child(&program, 0.1);
    }
    ASSERT_TRUE(face_shown) << "no notice of: " << line << "; see " << png;
    kill(camera.pid, SIGUSR1);  // the street
    line = wait_for_line(&program, report_line(WEBCAM_NO_FACE), LINE_DEADLINE_S);
    ASSERT_NE(line, "") << program.out;
    expect_notice(&program, line, png);

    ASSERT_TRUE(still_running(&program)) << program.err;
    EXPECT_TRUE(press_escape()) << "xdotool could not press Escape";
    EXPECT_EQ(wait_child(&program, 30), 0) << program.err;
    if (!HasFailure()) {
        unlink(png.c_str());
        rmdir(dir.c_str());
    } else {
        printf("the last capture is kept in %s\n", dir.c_str());
    }
}
