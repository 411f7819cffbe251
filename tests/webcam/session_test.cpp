// The watcher through the life of a desktop session: the PipeWire daemon
// restarted under it, started after it, and cameras whose formats Pelvora
// cannot read. Each watcher runs in a child process of its own, in a private
// session, as in the other capture tests.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "face.h"
#include "fixtures.h"
#include "report_lines.h"

static const std::string NO_PICTURE_LINE = report_line(WEBCAM_NO_PICTURE);
static const std::string UNREADABLE_LINE = report_line(WEBCAM_UNREADABLE);
static const std::string OFF_LINE = report_line(WEBCAM_OFF, 0, 0, "PipeWire is not running") + "\n";
static const std::string FACE_LINE_START = report_line_start(WEBCAM_FACE);
static const std::string WATCHER_LINE_START = watcher_line_start();

static Child start_watcher(const Session& session, const std::string& name)
{
    return fork_child(session.env, [name]() {
        face_start(name.c_str());
        for (;;) pause();
    });
}

static std::vector<std::string> webcam_lines(const std::string& out)
{
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = out.find('\n', at)) != std::string::npos) {
        const std::string line = out.substr(at, end - at);
        if (line.rfind(WATCHER_LINE_START, 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

static std::string shown(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// The face camera, up and offering its pictures; its node's "ready" line.
static bool plug_face(const Session& session, Child* camera, const char* name)
{
    kill_child(camera);
    *camera = start_camera(session, name, {FACE_PHOTO}, {});
    return wait_for_line(camera, " ready node ", 15) != "";
}

class Restart : public ::testing::TestWithParam<const char*> {};

// As a package upgrade or a crash restarts it: the daemon goes, WirePlumber
// and the camera with it, and all three come back.
TEST_P(Restart, TrackingComesBackWithTheCameraAfterTheDaemonRestarts)
{
    const std::string name = GetParam();
    SCOPED_TRACE("--webcam \"" + name + "\"");
    RunGuard guard;
    ASSERT_TRUE(start_session(&guard.session)) << "no private PipeWire session";
    ASSERT_TRUE(plug_face(guard.session, &guard.camera, "cam-face")) << guard.camera.err;
    Child& watcher = guard.program;
    watcher = start_watcher(guard.session, name);
    ASSERT_NE(wait_for_line(&watcher, FACE_LINE_START, 30), "") << watcher.out << watcher.err;

    ASSERT_TRUE(kill_daemon(guard.session));
    kill_child(&guard.camera);
    EXPECT_EQ(wait_for_line(&watcher, WATCHER_LINE_START, 10), NO_PICTURE_LINE);

    ASSERT_TRUE(start_daemon(&guard.session)) << "the daemon did not start again";
    ASSERT_TRUE(plug_face(guard.session, &guard.camera, "cam-face")) << guard.camera.err;
    const int64_t back = monotonic_ns();
    const std::string face = wait_for_line(&watcher, FACE_LINE_START, 30);
    const double after_s = (monotonic_ns() - back) * 1e-9;
    ASSERT_NE(face, "") << "the watcher said:" << shown(webcam_lines(watcher.out)) << "\n" << watcher.err;
    printf("the face line %.2f s after the camera came back\n", after_s);
    // The connection is tried again at most 8 s apart; the detector's models
    // are loaded already.
    EXPECT_LT(after_s, 12.0);
    EXPECT_EQ(watcher.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cameras, Restart, ::testing::Values("cam-face", ""),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] ? "Named" : "AnyCamera");
                         });

TEST(BeforeTheDaemon, TrackingStartsWhenPipeWireDoes)
{
    RunGuard guard;
    ASSERT_TRUE(plan_session(&guard.session));
    Child& watcher = guard.program;
    watcher = start_watcher(guard.session, "cam-face");
    // Long enough for the watcher's first lines, were it to say any.
    for (int i = 0; i < 30; i++) read_child(&watcher, 0.1);
    EXPECT_EQ(watcher.err, OFF_LINE);
    EXPECT_EQ(watcher.out, "") << "nothing but the line that tracking is off, while PipeWire is away";

    ASSERT_TRUE(start_daemon(&guard.session)) << "no private PipeWire session";
    ASSERT_TRUE(plug_face(guard.session, &guard.camera, "cam-face")) << guard.camera.err;
    const int64_t up = monotonic_ns();
    const std::string face = wait_for_line(&watcher, FACE_LINE_START, 40);
    ASSERT_NE(face, "") << "the watcher said:" << shown(webcam_lines(watcher.out));
    printf("the face line %.2f s after the camera came up\n", (monotonic_ns() - up) * 1e-9);
    EXPECT_EQ(watcher.err, OFF_LINE);
}

// A camera offering only what the conversion does not read: the virtual
// camera with --offer-only, which stays when its link fails, as a camera in
// the daemon does. (GStreamer's pipewiresink ends on the failed link under
// PipeWire 1.4, and the line for a camera that went is the no picture line.)
struct UnreadableCase {
    std::string what;
    std::vector<std::string> offer;  // the virtual camera's options
    bool named;                      // asked for by name, or the default camera
};

// Raw formats that no row of FORMAT_NAMES names, the first two SPA knows.
static const std::string UNREAD = unread_format(0).name, OTHER_UNREAD = unread_format(1).name;

// The default camera first, while it is the session's only camera ever: how
// soon the session manager hands the default on to a camera plugged in after
// another one went is its own business.
static const UnreadableCase UNREADABLE_CASES[] = {
    {"MJPEG only, the default camera", {"--format", "MJPG"}, false},
    {"MJPEG only", {"--format", "MJPG"}, true},
    {UNREAD + " only", {"--format", UNREAD}, true},
    {OTHER_UNREAD + " only", {"--format", OTHER_UNREAD}, true},
    {"1 x 1", {"--size", "1x1"}, true},
    {"8192 x 8192", {"--size", "8192x8192", "--rate", "1"}, true},
    {"a fixed 240 fps", {"--size", "160x120", "--rate", "240"}, true},
};

static bool plug_unreadable(const Session& session, Child* camera, const std::string& name,
                            const std::vector<std::string>& offer)
{
    kill_child(camera);
    std::vector<std::string> options = {"--offer-only"};
    options.insert(options.end(), offer.begin(), offer.end());
    *camera = start_camera_frame(session, name, {}, options);
    return wait_for_line(camera, " ready node ", 15) != "";
}

TEST(Unreadable, ACameraOfferingNothingPelvoraReadsIsNamedAsSuch)
{
    RunGuard guard;
    ASSERT_TRUE(start_session(&guard.session)) << "no private PipeWire session";
    const Session& session = guard.session;
    int serial = 0;
    for (const UnreadableCase& c : UNREADABLE_CASES) {
        SCOPED_TRACE(c.what);
        const std::string node = "odd-cam-" + std::to_string(serial++);
        ASSERT_TRUE(plug_unreadable(session, &guard.camera, node, c.offer)) << guard.camera.out << guard.camera.err;

        Child watcher = start_watcher(session, c.named ? node : "");
        const std::string first = wait_for_line(&watcher, WATCHER_LINE_START, 15);
        // Then long enough for any other line of the same situation.
        for (int i = 0; i < 30; i++) read_child(&watcher, 0.1);
        kill_child(&watcher);
        const std::vector<std::string> lines = webcam_lines(watcher.out);
        EXPECT_EQ(first, UNREADABLE_LINE) << "the watcher said:" << shown(lines) << "\n" << watcher.err;
        EXPECT_EQ(lines, std::vector<std::string>{UNREADABLE_LINE}) << "the watcher said:" << shown(lines);
        EXPECT_TRUE(still_running(&guard.camera)) << "the camera ended: " << guard.camera.out << guard.camera.err;
    }
}

// Once the camera offers a format Pelvora reads, the line goes as it came.
TEST(Unreadable, TheLineGivesWayToPicturesFromACameraPelvoraReads)
{
    RunGuard guard;
    ASSERT_TRUE(start_session(&guard.session)) << "no private PipeWire session";
    ASSERT_TRUE(plug_unreadable(guard.session, &guard.camera, "cam-face", {"--format", UNREAD})) << guard.camera.err;
    Child& watcher = guard.program;
    watcher = start_watcher(guard.session, "cam-face");
    ASSERT_EQ(wait_for_line(&watcher, WATCHER_LINE_START, 15), UNREADABLE_LINE) << watcher.out;

    // The same name, now a camera of ours in YUY2.
    ASSERT_TRUE(plug_face(guard.session, &guard.camera, "cam-face")) << guard.camera.err;
    const std::string face = wait_for_line(&watcher, FACE_LINE_START, 30);
    EXPECT_NE(face, "") << "the watcher said:" << shown(webcam_lines(watcher.out));
}
