// Which camera the watcher answers about, with two virtual cameras in a
// private PipeWire session of each case's own: one playing a face and one an
// ice block, so that its lines tell them apart ("there you are" only from the
// face camera, "no face in view" only from the ice camera). A named camera is
// the only one that counts, however the session manager links the stream;
// with no name, the default camera and the user's changes of it are followed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "detect.h"
#include "face.h"
#include "fixtures.h"
#include "report_lines.h"

static const char* const FACE_CAM = "cam-face";
static const char* const ICE_CAM = "cam-ice";

// A shell command in the session; its standard output, or "" when it failed.
static std::string run_in(const Session& session, const std::string& command)
{
    Child child = spawn_child({"/bin/sh", "-c", command}, session.env);
    const int status = wait_child(&child, 20);
    kill_child(&child);
    return status == 0 ? child.out : "";
}

static std::string serial_of(const Session& session, uint32_t id)
{
    const std::string info = run_in(session, "pw-cli info " + std::to_string(id));
    const std::string key = "object.serial = \"";
    const size_t at = info.find(key);
    if (at == std::string::npos) return "";
    return info.substr(at + key.size(), info.find('"', at + key.size()) - at - key.size());
}

// The user's choice of default camera, once the session manager has taken it.
static bool make_default(const Session& session, uint32_t id, const std::string& name)
{
    const std::string command =
        "wpctl set-default " + std::to_string(id) +
        " && for i in $(seq 100); do pw-metadata -n default 0 | grep \"key:'default.video.source'\"" +
        " | grep -qF '\"name\":\"" + name + "\"' && exit 0; sleep 0.1; done; exit 1";
    return run_in(session, "(" + command + ") >/dev/null; echo $?") == "0\n";
}

struct Camera {
    std::string name;
    Child child;
    uint32_t id = 0;
    ~Camera() { kill_child(&child); }
};

static bool plug(const Session& session, Camera* camera, const std::string& name)
{
    camera->name = name;
    camera->child = start_camera(session, name, {name == FACE_CAM ? FACE_PHOTO : NO_FACE_PHOTO}, {});
    const std::string ready = wait_for_line(&camera->child, " ready node ", 10);
    return sscanf(ready.c_str(), "virtual-camera: %*s ready node %u", &camera->id) == 1;
}

// How long detection takes now, in this build and under this load: the
// first call of a process, which loads the detector's models (the dlib
// provider's landmark model takes a second or more), and one after it.
struct DetectionCost {
    double first_s;
    double each_s;
};

static DetectionCost detection_cost()
{
    const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, "YUY2", 640, 480);
    const BlockSet set = gst_blocks(frame, FORMAT_NAMES[0].id, 640, 480);
    int32_t height = 0;
    std::vector<uint8_t> bgr = convert(set.buffer, &height);
    float turn = 0, up = 0;
    int64_t start = monotonic_ns();
    face_detect(bgr.data(), PICTURE_WIDTH, height, &turn, &up);
    DetectionCost cost;
    cost.first_s = (monotonic_ns() - start) * 1e-9;
    start = monotonic_ns();
    face_detect(bgr.data(), PICTURE_WIDTH, height, &turn, &up);
    cost.each_s = (monotonic_ns() - start) * 1e-9;
    return cost;
}

// What happens once the watcher has said its first line.
enum Then {
    NOTHING,       // the cameras stay as they are
    PLUG_FACE,     // the face camera is plugged in
    REPLUG_FACE,   // the face camera is unplugged, then plugged in again
    DEFAULT_ICE,   // the user makes the ice camera the default
};

// How the watcher is told its camera.
enum Naming { BY_NAME, BY_SERIAL_OF_FACE, BY_ID_OF_FACE };

struct NamedCase {
    const char* what;
    std::vector<std::string> present;  // cameras at start, in order of making
    const char* default_camera;        // made the default at start, or null
    Naming naming;
    const char* name;                  // for BY_NAME; "" for any camera
    Then then;
    std::vector<WebcamSituation> reports;  // in this order (others may come between)
    std::set<WebcamSituation> never;       // lines of a camera not asked for
};

static const NamedCase NAMED_CASES[] = {
    {"a name no camera has, two cameras present", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_NAME, "Logitech C920",
     NOTHING, {WEBCAM_NO_PICTURE}, {WEBCAM_FACE, WEBCAM_NO_FACE}},
    {"the named camera plugged in while only another one is there", {ICE_CAM}, ICE_CAM, BY_NAME, FACE_CAM,
     PLUG_FACE, {WEBCAM_NO_PICTURE, WEBCAM_FACE}, {WEBCAM_NO_FACE}},
    {"the named camera, the default, unplugged and plugged in again", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_NAME,
     FACE_CAM, REPLUG_FACE, {WEBCAM_FACE, WEBCAM_NO_PICTURE, WEBCAM_FACE}, {WEBCAM_NO_FACE}},
    {"the named camera, the default, when the user changes the default", {FACE_CAM, ICE_CAM}, FACE_CAM,
     BY_NAME, FACE_CAM, DEFAULT_ICE, {WEBCAM_FACE}, {WEBCAM_NO_FACE}},
    {"the description wpctl status shows", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_NAME, "Pelvora virtual camera",
     NOTHING, {WEBCAM_NO_PICTURE}, {WEBCAM_FACE, WEBCAM_NO_FACE}},
    {"the id wpctl status shows", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_ID_OF_FACE, nullptr, NOTHING,
     {WEBCAM_NO_PICTURE}, {WEBCAM_FACE, WEBCAM_NO_FACE}},
    {"the object serial", {ICE_CAM, FACE_CAM}, ICE_CAM, BY_SERIAL_OF_FACE, nullptr, NOTHING, {WEBCAM_FACE},
     {WEBCAM_NO_FACE}},
    {"the camera without a face named, the face camera the default", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_NAME,
     ICE_CAM, NOTHING, {WEBCAM_NO_FACE}, {WEBCAM_FACE}},
    {"no name: the default camera", {ICE_CAM, FACE_CAM}, FACE_CAM, BY_NAME, "", NOTHING, {WEBCAM_FACE},
     {WEBCAM_NO_FACE}},
    {"no name: the user changes the default", {FACE_CAM, ICE_CAM}, FACE_CAM, BY_NAME, "", DEFAULT_ICE,
     {WEBCAM_FACE, WEBCAM_NO_FACE}, {}},
    {"no name: a camera plugged in after start", {}, nullptr, BY_NAME, "", PLUG_FACE,
     {WEBCAM_NO_PICTURE, WEBCAM_FACE}, {WEBCAM_NO_FACE}},
};

static void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.what; }

class Named : public ::testing::TestWithParam<NamedCase> {};

static std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = out.find('\n', at)) != std::string::npos) {
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

static void wait_for_face(Child* watcher)
{
    for (int i = 0; i < 10; i++) {
        const std::vector<std::string> lines = lines_of(watcher->out);
        WebcamSituation last;
        if (!lines.empty() && situation_of(lines.back(), &last) && last == WEBCAM_FACE) return;
        wait_for_line(watcher, watcher_line_start(), 2);
    }
}

const double DETECTION_LOAD_MARGIN = 1.5;

// Plugs the face camera in and checks that the watcher has it within 2 s
// of its first picture, plus the detections that must come before the line:
// the watcher's first, which loads the detector's models since no other
// camera's picture was examined before, and one more already under way.
// Those are measured here a moment before, and on a loaded machine (the
// sanitizer build beside a dozen other tests) the watcher's own came out
// slower by a tenth of the sum and more, so they count half as much again;
// in the plain build (0.2 to 0.5 s in all) a stream left to wait out the
// doubled link wait still fails.
static void plug_face_and_time(const Session& session, Camera* camera, Child* watcher)
{
    const DetectionCost detection = detection_cost();
    kill_child(&camera->child);
    ASSERT_TRUE(plug(session, camera, FACE_CAM)) << camera->child.err;
    const int64_t plugged = monotonic_ns();
    ASSERT_NE(wait_for_line(&camera->child, " streaming node ", 10), "") << "the camera was not linked";
    const int64_t first_picture = monotonic_ns();
    ASSERT_NE(wait_for_line(watcher, report_line_start(WEBCAM_FACE), 30), "") << watcher->out;
    const int64_t watched = monotonic_ns();
    printf("plugged in, linked after %.2f s, watched %.2f s after the first picture (detection %.2f s, "
           "the first %.2f s)\n",
           (first_picture - plugged) * 1e-9, (watched - first_picture) * 1e-9, detection.each_s,
           detection.first_s);
    EXPECT_LT((watched - first_picture) * 1e-9, 2.0 + DETECTION_LOAD_MARGIN * (detection.first_s + detection.each_s));
}

TEST_P(Named, TheWatcherAnswersAboutTheCameraAskedFor)
{
    const NamedCase& c = GetParam();
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session)) << "no private PipeWire session";

    Camera cameras[2];
    size_t count = 0;
    for (const std::string& name : c.present) {
        ASSERT_TRUE(plug(session, &cameras[count], name)) << cameras[count].child.err;
        count++;
    }
    Camera* face = nullptr;
    Camera* ice = nullptr;
    for (size_t i = 0; i < count; i++) (cameras[i].name == FACE_CAM ? face : ice) = &cameras[i];
    if (c.default_camera) {
        Camera* chosen = strcmp(c.default_camera, FACE_CAM) == 0 ? face : ice;
        ASSERT_TRUE(make_default(session, chosen->id, chosen->name));
    }

    std::string name = c.name ? c.name : "";
    if (c.naming == BY_SERIAL_OF_FACE) name = serial_of(session, face->id);
    if (c.naming == BY_ID_OF_FACE) {
        name = std::to_string(face->id);
        // An id that is also some node's serial would name that node.
        const std::string nodes = run_in(session, "pw-cli ls Node");
        ASSERT_EQ(nodes.find("object.serial = \"" + name + "\""), std::string::npos) << nodes;
    }
    ASSERT_FALSE(name.empty() && c.naming != BY_NAME);
    SCOPED_TRACE("--webcam \"" + name + "\"");

    Child& watcher = guard.program;
    watcher = fork_child(session.env, [name]() {
        face_start(name.c_str());
        for (;;) pause();
    });
    ASSERT_NE(wait_for_line(&watcher, watcher_line_start(), 15), "") << watcher.err;

    Camera later;
    Camera* const plugged_face = face ? face : &later;
    if (c.then == PLUG_FACE) {
        sleep(2);
        plug_face_and_time(session, plugged_face, &watcher);
    } else if (c.then == REPLUG_FACE) {
        wait_for_face(&watcher);
        kill_child(&face->child);
        ASSERT_EQ(wait_for_line(&watcher, watcher_line_start(), 10), report_line(WEBCAM_NO_PICTURE));
        sleep(2);  // time for the session manager to put the stream on the other camera
        plug_face_and_time(session, face, &watcher);
    } else if (c.then == DEFAULT_ICE) {
        wait_for_face(&watcher);
        ASSERT_TRUE(make_default(session, ice->id, ice->name));
    }
    // Long enough for a wrong camera to show, and for the session manager to
    // have finished with the stream.
    for (int i = 0; i < 40; i++) read_child(&watcher, 0.1);

    const std::vector<std::string> lines = lines_of(watcher.out);
    std::string said;
    for (const std::string& line : lines) said += "\n  " + line;
    printf("--webcam \"%s\": the watcher said:%s\n", name.c_str(), said.c_str());
    SCOPED_TRACE("the watcher said:" + said);
    ASSERT_FALSE(lines.empty());
    size_t next = 0;
    WebcamSituation heard = WEBCAM_NO_PIPEWIRE;
    for (const std::string& line : lines) {
        EXPECT_TRUE(situation_of(line, &heard)) << "a line of no situation: " << line;
        EXPECT_EQ(c.never.count(heard), 0u) << "a line about a camera not asked for: " << line;
        if (next < c.reports.size() && heard == c.reports[next]) next++;
    }
    EXPECT_EQ(next, c.reports.size())
        << "missing: " << report_line_start(c.reports[next < c.reports.size() ? next : 0]);
    EXPECT_EQ(heard, c.reports.back()) << "the last line";
    // Waiting for a named camera, the stream holds no other one.
    if (!name.empty() && c.reports.back() == WEBCAM_NO_PICTURE) {
        const std::string links = run_in(session, "pw-link -l");
        EXPECT_EQ(links.find("-> Pelvora:"), std::string::npos) << links;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Named, ::testing::ValuesIn(NAMED_CASES),
                         [](const ::testing::TestParamInfo<NamedCase>& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* p = info.param.what; *p; p++) {
                                 if (isalnum((unsigned char)*p)) {
                                     name += upper ? (char)toupper((unsigned char)*p) : *p;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

// The stream names itself, so that the user sees who holds the camera.
TEST(NamedStream, WpctlAndTheRegistryShowTheStreamAsPelvora)
{
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session)) << "no private PipeWire session";
    Camera camera;
    ASSERT_TRUE(plug(session, &camera, FACE_CAM)) << camera.child.err;
    guard.program = fork_child(session.env, []() {
        face_start(FACE_CAM);
        for (;;) pause();
    });
    ASSERT_NE(wait_for_line(&guard.program, report_line_start(WEBCAM_FACE), 15), "") << guard.program.out;

    const std::string status = run_in(session, "wpctl status");
    const size_t video = status.find("\nVideo\n");
    ASSERT_NE(video, std::string::npos) << status;
    const size_t streams = status.find("Streams:", video);
    ASSERT_NE(streams, std::string::npos) << status;
    const std::string listed = status.substr(streams, status.find("\nSettings", streams) - streams);
    EXPECT_NE(listed.find(". Pelvora"), std::string::npos) << status;
    EXPECT_EQ(listed.find("(null)"), std::string::npos) << status;

    const std::string nodes = run_in(session, "pw-dump");
    EXPECT_NE(nodes.find("\"node.name\": \"Pelvora\""), std::string::npos);
    EXPECT_NE(nodes.find("\"node.description\": \"Pelvora\""), std::string::npos);
    EXPECT_NE(nodes.find("\"media.name\": \"tovelin\""), std::string::npos);
}
