// Standard output's reader as a script or a launcher may be: gone after the
// line it wanted, a small pipe that nobody reads while the camera changes
// hundreds of times, or no reader at all. The real executable runs under
// Xvfb in a private PipeWire session with the virtual camera; what it does
// is read off the screen: the scene drawn, and face tracking's notice
// (notice_sight.h) following the camera. Software GL draws few frames a
// second, so every wait polls captures against a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "notice_sight.h"
#include "process.h"

const double LINE_DEADLINE_S = 120;
const double NOTICE_DEADLINE_S = 120;
const double FRAME_DEADLINE_S = 120;

static std::string exe() { return env_path("PELVORA_EXE"); }

class Readers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_measuring_window(); }
    static void TearDownTestSuite() { close_measuring_window(); }
};

// Whether the program still runs; once it has ended, its status in *status.
static bool running(Child* program, int* status)
{
    int raw = 0;
    if (waitpid(program->pid, &raw, WNOHANG) != program->pid) return true;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    program->pid = -1;
    return false;
}

// Captures the notice's corner until it shows one of `texts`; false when the
// deadline passes or the program ends first. Standard output is left alone.
static bool notice_shows(Child* program, const std::vector<std::string>& texts, const std::string& path)
{
    const int64_t start = monotonic_ns();
    for (int n = 1;; n++) {
        read_child_err(program, 0);
        int status = 0;
        if (!running(program, &status)) {
            ADD_FAILURE() << "the program ended with status " << status << " before the notice of " << texts[0]
                          << "\n" << program->err;
            return false;
        }
        Picture picture;
        if (!capture_notice_strip(path, &picture)) {
            ADD_FAILURE() << "could not capture the screen with ImageMagick's import (package imagemagick)";
            return false;
        }
        White white;
        for (const std::string& text : texts) {
            if (sight_of(picture, text, &white) != SHOWN) continue;
            printf("capture %d at %.1f s: \"%s\"\n", n, (monotonic_ns() - start) * 1e-9, text.c_str());
            return true;
        }
        if ((monotonic_ns() - start) * 1e-9 > NOTICE_DEADLINE_S) {
            ADD_FAILURE() << "no notice of " << texts[0] << " (" << white.count << " white pixels); see " << path;
            return false;
        }
        read_child_err(program, 0.2);
    }
}

// Captures until the notice's corner shows no notice twice in a row.
static bool notice_gone(Child* program, const std::string& path)
{
    const int64_t start = monotonic_ns();
    int in_a_row = 0;
    while (in_a_row < 2) {
        int status = 0;
        Picture picture;
        White white;
        if (!running(program, &status) || !capture_notice_strip(path, &picture)) return false;
        in_a_row = sight_of(picture, "", &white) == GONE ? in_a_row + 1 : 0;
        if ((monotonic_ns() - start) * 1e-9 > NOTICE_DEADLINE_S) return false;
        read_child_err(program, 0.5);
    }
    return true;
}

// The face line as the watcher words it, for the angles it printed give or
// take a degree: the same frame, detected again, may round the other way.
static std::vector<std::string> face_lines_near(const std::string& face_line)
{
    int turn = 0, up = 0;
    EXPECT_EQ(sscanf(face_line.c_str(), "webcam: there you are (turned %d degrees, %d up)", &turn, &up), 2)
        << face_line;
    std::vector<std::string> lines = {face_line};
    for (int t = turn - 1; t <= turn + 1; t++) {
        for (int u = up - 1; u <= up + 1; u++) {
            char line[96];
            snprintf(line, sizeof line, "webcam: there you are (turned %d degrees, %d up)", t, u);
            if (line != face_line) lines.push_back(line);
        }
    }
    return lines;
}

// The meadow's grass: green above red and blue. Before its first frame the
// window is black, and the lower half of every view is mostly grass.
static double grass_share(const Picture& picture)
{
    long grass = 0, all = 0;
    for (int y = picture.height / 2; y < picture.height; y += 2) {
        for (int x = 0; x < picture.width; x += 2) {
            const unsigned char* p = picture.at(x, y);
            grass += p[1] > p[0] + 10 && p[1] > p[2] + 10;
            all++;
        }
    }
    return all ? (double)grass / all : 0;
}

static double changed_share(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height) return 1;
    long changed = 0;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        changed += abs(a.rgba[i] - b.rgba[i]) + abs(a.rgba[i + 1] - b.rgba[i + 1]) + abs(a.rgba[i + 2] - b.rgba[i + 2]) > 30;
    return (double)changed / (a.rgba.size() / 4);
}

static bool capture_whole_screen(const std::string& path, Picture* picture)
{
    return run_program({"import", "-window", "root", path}).status == 0 && load_png(path, picture);
}

// The first frame has come and later ones follow: the meadow on the screen,
// and a view that has moved on a few seconds later.
static void expect_the_scene_drawing(Child* program, const std::string& path)
{
    const int64_t start = monotonic_ns();
    Picture first;
    int status = 0;
    while (grass_share(first) < 0.2) {
        ASSERT_TRUE(running(program, &status)) << "the program ended with status " << status << "\n" << program->err;
        ASSERT_LT((monotonic_ns() - start) * 1e-9, FRAME_DEADLINE_S)
            << "no frame drawn: " << grass_share(first) << " of the lower half grass; see " << path;
        read_child_err(program, 1);
        ASSERT_TRUE(capture_whole_screen(path, &first));
    }
    printf("first frame after %.1f s\n", (monotonic_ns() - start) * 1e-9);
    Picture later;
    double changed = 0;
    while (changed < 0.02) {
        ASSERT_LT((monotonic_ns() - start) * 1e-9, 2 * FRAME_DEADLINE_S) << "the view stands still; see " << path;
        read_child_err(program, 2);
        ASSERT_TRUE(capture_whole_screen(path, &later));
        changed = changed_share(first, later);
    }
    printf("%.0f %% of the screen changed since\n", changed * 100);
}

// A private session with the virtual camera `name` playing `photos`.
static void start_camera_session(RunGuard* guard, const std::string& name, const std::vector<std::string>& photos)
{
    ASSERT_TRUE(start_session(&guard->session));
    guard->camera = start_camera(guard->session, name, photos, {});
    ASSERT_NE(wait_for_line(&guard->camera, " ready node ", 10), "") << guard->camera.err;
}

static void end_with_escape(Child* program)
{
    int status = 0;
    ASSERT_TRUE(running(program, &status)) << "ended with status " << status << "\n" << program->err;
    EXPECT_TRUE(press_escape()) << "xdotool could not press Escape";
    // With nobody taking standard output, the end waits out the writer's patience.
    EXPECT_EQ(wait_child(program, 30), 0) << program->err;
}

// `pelvora | grep -m1 'there you are'`: the reader goes after the first
// line it wanted, and the next line must not end the program.
TEST_F(Readers, AReaderThatGoesAfterTheFirstLineEndsNothing)
{
    const std::string dir = make_temp_dir("reader-gone");
    RunGuard guard;
    ASSERT_NO_FATAL_FAILURE(start_camera_session(&guard, "gone-cam", {FACE_PHOTO, NO_FACE_PHOTO}));
    Child& program = guard.program;
    program = spawn_child({exe(), "--webcam", "gone-cam"}, guard.session.env);
    const std::string face_line = wait_for_line(&program, "webcam: there you are", LINE_DEADLINE_S);
    ASSERT_NE(face_line, "") << program.out << program.err;
    close(program.out_fd);
    program.out_fd = -1;

    kill(guard.camera.pid, SIGUSR1);  // the street
    ASSERT_TRUE(notice_shows(&program, {"webcam: no face in view"}, dir + "/notice.png"));
    kill(guard.camera.pid, SIGUSR1);  // the face again
    ASSERT_TRUE(notice_shows(&program, face_lines_near(face_line), dir + "/notice.png"));
    ASSERT_NO_FATAL_FAILURE(expect_the_scene_drawing(&program, dir + "/screen.png"));
    ASSERT_NO_FATAL_FAILURE(end_with_escape(&program));
}

// The lines a reader takes at last: every one whole and one the program
// says, the watcher's alternating between the two photos but where a note
// says that lines were dropped, and the last of them the last change.
static void expect_whole_lines_in_order(const std::string& out, const std::string& last_line)
{
    size_t start = 0;
    std::string previous, last_webcam;
    long dropped = 0, webcam_lines = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        long count = 0;
        if (sscanf(line.c_str(), "output: %ld ", &count) == 1) {
            EXPECT_EQ(line, "output: " + std::to_string(count) + (count == 1 ? " line" : " lines") +
                                " dropped here, the reader fell behind");
            dropped += count;
            previous = "";
            continue;
        }
        int turn = 0, up = 0;
        const bool face = sscanf(line.c_str(), "webcam: there you are (turned %d degrees, %d up)", &turn, &up) == 2;
        if (face || line == "webcam: no face in view") {
            const std::string kind = face ? "face" : "no face";
            EXPECT_NE(kind, previous) << "a line lost without a word before " << line;
            previous = kind;
            last_webcam = line;
            webcam_lines++;
        } else {
            EXPECT_TRUE(line.rfind("INFO: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0 ||
                        line.rfind("height ", 0) == 0)
                << "not a line the program says: " << line;
        }
    }
    EXPECT_EQ(start, out.size()) << "a line without its end";
    EXPECT_EQ(last_webcam, last_line);
    printf("read %zu bytes: %ld watcher lines, %ld lines dropped\n", out.size(), webcam_lines, dropped);
}

// A launcher that keeps the output in a small pipe it never reads, and a
// camera going on and off a face hundreds of times: the first frame comes,
// the scene draws, and the last change still shows in the notice.
TEST_F(Readers, ASmallPipeNobodyReadsStopsNeitherTheSceneNorTracking)
{
    const int ROUNDS = 100;  // a face and then none: 200 changes, each a line
    const std::string dir = make_temp_dir("reader-full");
    RunGuard guard;
    ASSERT_NO_FATAL_FAILURE(start_camera_session(&guard, "full-cam", {NO_FACE_PHOTO, FACE_PHOTO}));
    const std::vector<std::string> argv = {exe(), "--webcam", "full-cam"};
    Child& program = guard.program;
    program = fork_child(guard.session.env, [&argv] {
        if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096) != 4096) _exit(126);
        exec_program(argv);
    });
    ASSERT_GT(program.pid, 0);
    ASSERT_NO_FATAL_FAILURE(expect_the_scene_drawing(&program, dir + "/screen.png"));
    ASSERT_EQ(fcntl(program.out_fd, F_GETPIPE_SZ), 4096);

    for (int round = 0; round < ROUNDS; round++) {
        // Long enough for a detection or two, and the street for longer
        // than a face stays fresh; a change the watcher misses on a loaded
        // machine only makes a line fewer.
        kill(guard.camera.pid, SIGUSR1);  // the face
        read_child_err(&program, 0.3);
        kill(guard.camera.pid, SIGUSR1);  // the street
        read_child_err(&program, 0.5);
        int status = 0;
        ASSERT_TRUE(running(&program, &status)) << "ended with status " << status << "\n" << program.err;
    }
    // The face last, until its notice has gone; then the street's must come.
    kill(guard.camera.pid, SIGUSR1);
    ASSERT_TRUE(notice_gone(&program, dir + "/notice.png")) << "the notice never went; see " << dir;
    kill(guard.camera.pid, SIGUSR1);
    ASSERT_TRUE(notice_shows(&program, {"webcam: no face in view"}, dir + "/notice.png"));
    ASSERT_NO_FATAL_FAILURE(expect_the_scene_drawing(&program, dir + "/screen.png"));

    // The reader catches up at last: all there is, until nothing more comes.
    for (size_t before = SIZE_MAX; before != program.out.size() && program.out_fd >= 0;) {
        before = program.out.size();
        for (int64_t until = monotonic_ns() + 3000000000LL; monotonic_ns() < until;) read_child(&program, 0.1);
    }
    expect_whole_lines_in_order(program.out, "webcam: no face in view");
    ASSERT_NO_FATAL_FAILURE(end_with_escape(&program));
}

// No reader at all: standard output closed (the program puts /dev/null in
// its place) or a device that is always full. The lines are lost, nothing
// else is.
TEST_F(Readers, NoReaderAtAllLosesOnlyTheLines)
{
    struct NoReader {
        const char* what;
        const char* device;  // opened on standard output; none to close it
    };
    const NoReader cases[] = {{"standard output closed", nullptr}, {"standard output /dev/full", "/dev/full"}};
    for (const NoReader& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir("no-reader");
        RunGuard guard;
        ASSERT_NO_FATAL_FAILURE(start_camera_session(&guard, "none-cam", {NO_FACE_PHOTO, FACE_PHOTO}));
        const std::vector<std::string> argv = {exe(), "--webcam", "none-cam"};
        const char* device = c.device;
        Child& program = guard.program;
        program = fork_child(guard.session.env, [&argv, device] {
            close(STDOUT_FILENO);
            if (device && open(device, O_WRONLY) != STDOUT_FILENO) _exit(126);
            exec_program(argv);
        });
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(notice_shows(&program, {"webcam: no face in view"}, dir + "/notice.png"));
        ASSERT_NO_FATAL_FAILURE(expect_the_scene_drawing(&program, dir + "/screen.png"));
        ASSERT_NO_FATAL_FAILURE(end_with_escape(&program));
        EXPECT_EQ(program.out, "");
    }
}
