// The capture module and the face watcher against a real PipeWire daemon of
// our own, fed by the virtual camera playing real photos. Each reader runs in
// a child process, since a process opens the webcam only once.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "detect.h"
#include "face.h"
#include "fixtures.h"
#include "report_lines.h"
#include "silence.h"
#include "webcam.h"

// One session for the whole suite; cameras left behind by a failed
// assertion end with it, since their daemon goes away.
static Session session;

class Live : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_session(&session)) << "no private PipeWire session"; }
    static void TearDownTestSuite() { stop_session(session); }
    void SetUp() override
    {
        if (session.env.empty()) GTEST_SKIP() << "no session";
    }
};

// A child that opens the webcam and reports every webcam_face on standard
// output as "face SITUATION TURN UP START END" (monotonic nanoseconds).
static Child start_reader(const std::vector<std::string>& env, const char* name)
{
    return fork_child(env, [name]() {
        bool retrying = false;
        const char* message = webcam_open(name, &retrying);
        printf("open: %s%s\n", message ? message : "ok", retrying ? " (retrying)" : "");
        fflush(stdout);
        if (message) return;
        for (;;) {
            float turn = -1000, up = -1000;
            const int64_t start = monotonic_ns();
            const WebcamSituation r = webcam_face(&turn, &up);
            printf("face %d %.6f %.6f %lld %lld\n", (int)r, turn, up, (long long)start, (long long)monotonic_ns());
            fflush(stdout);
        }
    });
}

// No line of the reader's: no situation has this number.
static const int NOT_READ = -1000;

struct FaceLine {
    int r = NOT_READ;
    float turn = 0, up = 0;
    long long start = 0, end = 0;
};

static FaceLine parse_face(const std::string& line)
{
    FaceLine f;
    if (sscanf(line.c_str(), "face %d %f %f %lld %lld", &f.r, &f.turn, &f.up, &f.start, &f.end) != 5) f.r = NOT_READ;
    return f;
}

// webcam_face examined a picture: it found a face or none.
static bool examined(const FaceLine& f) { return f.r == WEBCAM_FACE || f.r == WEBCAM_NO_FACE; }

static FaceLine next_face(Child* child, double timeout_s)
{
    return parse_face(wait_for_line(child, "face ", timeout_s));
}

// What the detector says about a frame converted without PipeWire.
struct Direct {
    int32_t r;
    float turn, up;
};

static Direct detect_directly(const std::vector<uint8_t>& frame, uint32_t format, int w, int h)
{
    const BlockSet set = gst_blocks(frame, format, w, h);
    int32_t height = 0;
    std::vector<uint8_t> bgr = convert(set.buffer, &height);
    Direct d = {0, 0, 0};
    if (!bgr.empty()) d.r = face_detect(bgr.data(), PICTURE_WIDTH, height, &d.turn, &d.up);
    return d;
}

// silence_bound_s for a frame, converted as the capture would.
static double silence_bound(const std::vector<uint8_t>& frame, uint32_t format, int w, int h)
{
    const BlockSet set = gst_blocks(frame, format, w, h);
    int32_t height = 0;
    std::vector<uint8_t> bgr = convert(set.buffer, &height);
    return silence_bound_s(bgr.data(), height);
}

static void wait_camera(Child* camera)
{
    ASSERT_NE(wait_for_line(camera, " ready node ", 10), "") << camera->err;
}

TEST(Unreachable, WithoutADaemonOpeningSaysPipeWireIsNotRunning)
{
    Child reader = start_reader(no_daemon_env(), "anything");
    EXPECT_EQ(wait_for_line(&reader, "open:", 10), "open: PipeWire is not running (retrying)");
    EXPECT_EQ(wait_child(&reader, 10), 0);
}

TEST(Unreachable, WithoutADaemonTheWatcherSaysTrackingIsOffAndStaysQuiet)
{
    Child child = fork_child(no_daemon_env(), []() {
        face_start("");
        sleep(2);
        FaceSample sample;
        sample.turn = 5;
        const bool fresh = face_get(&sample);
        printf("get %d %d %g %g %lld\n", fresh, sample.seen, sample.turn, sample.up, (long long)sample.stamp);
    });
    ASSERT_EQ(wait_child(&child, 20), 0);
    EXPECT_EQ(child.err, report_line(WEBCAM_OFF, 0, 0, "PipeWire is not running") + "\n");
    EXPECT_EQ(child.out, "get 0 0 0 0 0\n");
}

TEST_F(Live, PicturesComeUntilTheCameraStopsThenMinusOneEverySecond)
{
    const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, "YUY2", 640, 480);
    Child camera = start_camera_frame(session, "stop-cam", {frame}, {});
    wait_camera(&camera);
    Child reader = start_reader(session.env, "stop-cam");
    ASSERT_EQ(wait_for_line(&reader, "open:", 10), "open: ok");

    const Direct direct = detect_directly(frame, FORMAT_NAMES[0].id, 640, 480);
    ASSERT_EQ(direct.r, 1) << "the photo's face is not found even directly";
    FaceLine f;
    for (int i = 0; i < 40 && f.r != WEBCAM_FACE; i++) f = next_face(&reader, 10);
    ASSERT_EQ(f.r, WEBCAM_FACE) << reader.out << reader.err;
    // The same pixels, the same detector: the same angles.
    EXPECT_NEAR(f.turn, direct.turn, 1e-4);
    EXPECT_NEAR(f.up, direct.up, 1e-4);

    kill(camera.pid, SIGUSR2);
    ASSERT_NE(wait_for_line(&camera, "stopped sending", 5), "");
    const int64_t stopped = monotonic_ns();
    for (int i = 0; i < 100 && examined(f); i++) f = next_face(&reader, 5);
    ASSERT_EQ(f.r, WEBCAM_NO_PICTURE);
    EXPECT_LT((f.end - stopped) * 1e-9, silence_bound(frame, FORMAT_NAMES[0].id, 640, 480));
    // Each silent call waits the full second and no more than a little over
    // (the slack is for a loaded machine waking the thread late).
    for (int i = 0; i < 2; i++) {
        f = next_face(&reader, 3);
        ASSERT_EQ(f.r, WEBCAM_NO_PICTURE);
        EXPECT_GE(f.end - f.start, 999000000LL);
        EXPECT_LT(f.end - f.start, 1500000000LL);
        EXPECT_EQ(f.turn, -1000.0f) << "outputs written without a picture";
    }

    kill(camera.pid, SIGUSR2);
    for (int i = 0; i < 10 && !examined(f); i++) f = next_face(&reader, 3);
    EXPECT_EQ(f.r, WEBCAM_FACE) << "pictures did not come back";
    kill_child(&reader);
    kill_child(&camera);
}

TEST_F(Live, APhotoWithoutAFaceGivesZeroAndLeavesTheOutputs)
{
    Child camera = start_camera(session, "street-cam", {NO_FACE_PHOTO}, {"--format", "I420"});
    wait_camera(&camera);
    Child reader = start_reader(session.env, "street-cam");
    FaceLine f;
    for (int i = 0; i < 40 && !examined(f); i++) f = next_face(&reader, 10);
    EXPECT_EQ(f.r, WEBCAM_NO_FACE) << reader.out;
    EXPECT_EQ(f.turn, -1000.0f);
    EXPECT_EQ(f.up, -1000.0f);
    kill_child(&reader);
    kill_child(&camera);
}

struct LiveCase {
    const char* format;
    int width, height;
    std::vector<std::string> options;  // of the virtual camera
    bool any_camera;                   // open with no name
};

TEST_F(Live, EveryFormatAndLayoutArrivesAsTheSamePicture)
{
    const LiveCase cases[] = {
        {"YUY2", 641, 361, {}, false},
        {"YUY2", 640, 480, {"--default-stride"}, true},
        {"I420", 641, 361, {"--pad", "12"}, false},
        {"I420", 640, 480, {"--one-block"}, false},
        {"I420", 642, 362, {"--one-block", "--default-stride"}, false},
        {"NV12", 641, 361, {}, false},
        {"NV12", 640, 480, {"--one-block", "--pad", "8"}, false},
        {"RGB", 641, 361, {"--pad", "5"}, false},
        {"BGR", 800, 600, {}, false},
        {"RGBx", 320, 240, {}, false},
        {"BGRx", 1280, 720, {"--default-stride"}, false},
        {"RGBA", 641, 361, {}, false},
        {"BGRA", 640, 480, {"--pad", "16"}, false},
    };
    // A format the stream offers and no case plays would go untried.
    for (const FormatName& f : FORMAT_NAMES) {
        bool played = false;
        for (const LiveCase& c : cases) played = played || strcmp(c.format, f.name) == 0;
        EXPECT_TRUE(played) << f.name << " has no case here";
    }
    int serial = 0;
    for (const LiveCase& c : cases) {
        std::string options;
        for (const std::string& o : c.options) options += " " + o;
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + options);
        const FormatName* format = find_format_named(c.format);
        ASSERT_NE(format, nullptr) << "a format the stream does not offer";
        const uint32_t id = format->id;
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, c.format, c.width, c.height);
        const Direct direct = detect_directly(frame, id, c.width, c.height);
        ASSERT_EQ(direct.r, 1);

        const std::string name = "format-cam-" + std::to_string(serial++);
        std::vector<std::string> camera_options = {"--format", c.format, "--size",
                                                   std::to_string(c.width) + "x" + std::to_string(c.height)};
        camera_options.insert(camera_options.end(), c.options.begin(), c.options.end());
        Child camera = start_camera_frame(session, name, {frame}, camera_options);
        wait_camera(&camera);
        Child reader = start_reader(session.env, c.any_camera ? nullptr : name.c_str());
        FaceLine f;
        for (int i = 0; i < 40 && f.r != WEBCAM_FACE; i++) f = next_face(&reader, 10);
        EXPECT_EQ(f.r, WEBCAM_FACE) << reader.out;
        EXPECT_NEAR(f.turn, direct.turn, 1e-4);
        EXPECT_NEAR(f.up, direct.up, 1e-4);
        kill_child(&reader);
        kill_child(&camera);
    }
}

// The watcher in a child that also reads face_get every 2 ms and reports on
// standard error each change of freshness, as the calls just before and just
// after it: "get FRESH SEEN TURN UP STAMP BEFORE AFTER", with the raw
// monotonic clock read around the call.
static Child start_watcher(const std::string& name)
{
    return fork_child(session.env, [name]() {
        face_start(name.c_str());
        char last_line[256] = "";
        int last = -1;
        for (;;) {
            FaceSample sample;
            const int64_t before = face_clock_ns();
            const bool fresh = face_get(&sample);
            const int64_t after = face_clock_ns();
            char line[256];
            snprintf(line, sizeof line, "get %d %d %.6f %.6f %lld %lld %lld\n", fresh, sample.seen,
                     sample.turn, sample.up, (long long)sample.stamp, (long long)before, (long long)after);
            if ((int)fresh != last) fprintf(stderr, "%s%s", last_line, line);
            last = fresh;
            memcpy(last_line, line, sizeof line);
            usleep(2000);
        }
    });
}

struct GetLine {
    int fresh, seen;
    float turn, up;
    long long stamp, before, after;
};

static std::vector<GetLine> get_lines(const std::string& log)
{
    std::vector<GetLine> lines;
    size_t at = 0;
    while ((at = log.find("get ", at)) != std::string::npos) {
        GetLine g;
        if (sscanf(log.c_str() + at, "get %d %d %f %f %lld %lld %lld", &g.fresh, &g.seen, &g.turn, &g.up,
                   &g.stamp, &g.before, &g.after) == 7)
            lines.push_back(g);
        at += 4;
    }
    return lines;
}

TEST_F(Live, TheWatcherReportsFaceNoFaceAndNoPictureOnceEach)
{
    const std::vector<uint8_t> face = gst_frame(FACE_PHOTO, "YUY2", 640, 480);
    Child camera = start_camera_frame(session, "watch-cam", {face, gst_frame(NO_FACE_PHOTO, "YUY2", 640, 480)}, {});
    wait_camera(&camera);
    const Direct direct = detect_directly(face, FORMAT_NAMES[0].id, 640, 480);
    ASSERT_EQ(direct.r, 1);
    const std::string expected_face = report_line(WEBCAM_FACE, direct.turn, direct.up);
    const std::string no_face = report_line(WEBCAM_NO_FACE), no_picture = report_line(WEBCAM_NO_PICTURE);

    Child watcher = start_watcher("watch-cam");
    EXPECT_EQ(wait_for_line(&watcher, report_line_start(WEBCAM_FACE), 15), expected_face) << watcher.out;
    sleep(1);  // a face that stays prints nothing more

    kill(camera.pid, SIGUSR1);  // the photo without a face
    const int64_t switched = monotonic_ns();
    EXPECT_EQ(wait_for_line(&watcher, watcher_line_start(), 5), no_face);
    EXPECT_GT((monotonic_ns() - switched) * 1e-9, 0.35) << "the last face should stay fresh 0.4 s";

    kill(camera.pid, SIGUSR2);
    ASSERT_NE(wait_for_line(&camera, "stopped sending", 5), "");
    const int64_t stopped = monotonic_ns();
    EXPECT_EQ(wait_for_line(&watcher, watcher_line_start(), 5), no_picture);
    const double silent_s = (monotonic_ns() - stopped) * 1e-9;
    EXPECT_GT(silent_s, 0.95);
    EXPECT_LT(silent_s, silence_bound(face, FORMAT_NAMES[0].id, 640, 480));

    kill(camera.pid, SIGUSR1);  // back to the face, then sending again
    kill(camera.pid, SIGUSR2);
    EXPECT_EQ(wait_for_line(&watcher, watcher_line_start(), 8), expected_face);
    sleep(1);
    kill_child(&watcher);
    kill_child(&camera);

    // Every line exactly once per change, in this order.
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = watcher.out.find('\n', at)) != std::string::npos) {
        lines.push_back(watcher.out.substr(at, end - at));
        at = end + 1;
    }
    if (!lines.empty() && lines[0] == no_picture) lines.erase(lines.begin());
    const std::vector<std::string> expected = {expected_face, no_face, no_picture, expected_face};
    EXPECT_EQ(lines, expected);

    // face_get: fresh strictly before stamp + 0.4 s, stale from then on, and
    // the stale reading still carries the last face's angles.
    const std::vector<GetLine> gets = get_lines(watcher.err);
    int turned_stale = 0;
    for (size_t i = 1; i < gets.size(); i++) {
        const GetLine& g = gets[i];
        if (g.fresh) {
            EXPECT_TRUE(g.seen);
            EXPECT_LT(g.before - g.stamp, 400000000LL);
            continue;
        }
        if (!gets[i - 1].fresh) continue;
        turned_stale++;
        EXPECT_TRUE(g.seen);
        EXPECT_EQ(g.stamp, gets[i - 1].stamp) << "a stale reading was stored";
        EXPECT_GE(g.after - g.stamp, 400000000LL);
        // The poller may be scheduled late on a loaded machine.
        EXPECT_LT(g.before - g.stamp, 400000000LL + 150000000LL) << "stale too late";
        EXPECT_NEAR(g.turn, direct.turn, 1e-4);
        EXPECT_NEAR(g.up, direct.up, 1e-4);
    }
    EXPECT_GE(turned_stale, 1) << watcher.err;
}
