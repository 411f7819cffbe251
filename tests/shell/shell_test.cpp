// The command line, the window and screenshot mode, on the real executable.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "shading.h"

static const std::string USAGE_LINE = "usage: pelvora [--shots DIR | --webcam NAME]\n";

static std::string program() { return env_path("PELVORA_EXE"); }

// Without a display, a command line that fits gets as far as the window.
static RunOptions no_display()
{
    RunOptions options;
    // No XDG_RUNTIME_DIR either: that is what made libwayland speak up.
    options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="};
    options.timeout_s = 30;
    return options;
}

TEST(CommandLine, MisfitsPrintUsageAndOpenNoWindow)
{
    const std::vector<std::vector<std::string>> misfits = {
        {"--shots"},
        {"--webcam"},
        {"--shots", "d", "--webcam", "cam"},
        {"--SHOTS", "d"},
        {"-shots", "d"},
        {"--shots=d"},
        // An empty folder is no place for pictures.
        {"--shots", ""},
        {"--help"},
        {"--Webcam", "cam"},
        {"extra", "args", "here"},
    };
    for (const auto& args : misfits) {
        std::vector<std::string> argv = {program()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run_program(argv, no_display());
        std::string shown = args.empty() ? "" : args[0];
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err, USAGE_LINE) << shown;
        // raylib logs to standard output as soon as it opens a window.
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST(CommandLine, FittingLinesReachTheWindow)
{
    const std::vector<std::vector<std::string>> fits = {
        {},
        {"--shots", "/nonexistent/dir"},
        {"--webcam", "cam"},
        {"--webcam", ""},
        {"--webcam", "--shots"},
        {"--shots", "--webcam"},
    };
    for (const auto& args : fits) {
        std::vector<std::string> argv = {program()};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = run_program(argv, no_display());
        std::string shown = args.empty() ? "(none)" : args[0] + " '" + args[1] + "'";
        EXPECT_NE(r.status, 0) << shown;
        EXPECT_NE(r.status, 2) << shown;
        // The fatal stop alone: nothing from the Wayland client library before it.
        EXPECT_EQ(r.err, "could not open a window\n") << shown;
    }
}

// A compositor that takes the connection and never says a word (frozen, or
// a stale socket): the window's opening is bounded, and the fatal stop says
// why, whether or not an X display is there to fall back on.
TEST(Window, ADisplayThatDoesNotAnswerStopsTheStartWithinTheBound)
{
    const std::string dir = make_temp_dir("mute-display");
    const std::string path = dir + "/wayland-mute";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, (const sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(listen(listener, 16), 0);
    std::vector<int> held;
    std::thread acceptor([listener, &held]() {
        for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0;) held.push_back(fd);
    });

    struct Case {
        const char* what;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"with DISPLAY", {"WAYLAND_DISPLAY=wayland-mute", "XDG_RUNTIME_DIR=" + dir}},
        {"without DISPLAY", {"WAYLAND_DISPLAY=wayland-mute", "XDG_RUNTIME_DIR=" + dir, "DISPLAY="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.env = c.env;
        options.timeout_s = 60;
        const int64_t start = monotonic_ns();
        const RunResult r = run_program({program()}, options);
        const double took_s = (monotonic_ns() - start) * 1e-9;
        printf("%s: status %d after %.2f s\n", c.what, r.status, took_s);
        EXPECT_FALSE(r.timed_out) << "still waiting for the display after " << options.timeout_s << " s";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "could not open a window: the display does not answer\n");
        // The bound is 10 s; the rest is room for a loaded machine.
        EXPECT_GE(took_s, 9.5);
        EXPECT_LT(took_s, 20.0);
    }
    shutdown(listener, SHUT_RDWR);
    acceptor.join();
    close(listener);
    for (int fd : held) close(fd);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

static void expect_colour(const Picture& p, int x, int y, Color colour, int tolerance, const std::string& where)
{
    const unsigned char* px = p.at(x, y);
    const unsigned char rgb[3] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(px[c], rgb[c], tolerance) << where << " at " << x << "," << y << " channel " << c;
}

static std::string read_file(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// The shared screenshot run was started from a working directory other than
// the executable's, with a trailing slash on the folder (doubled in the names).
TEST(ScreenshotMode, WroteFourPicturesAndEnded)
{
    const std::string run = env_path("PELVORA_SHOTS");
    const std::string dir = run + "/pictures";
    ASSERT_EQ(read_file(run + "/status"), "0\n") << read_file(run + "/stderr");
    EXPECT_NE(read_file(run + "/stdout").find(dir + "//shot_030.png"), std::string::npos)
        << "raylib reports each file it writes";
    const std::vector<std::string> expected = {"shot_030.png", "shot_048.png", "shot_240.png",
                                               "shot_600.png"};
    ASSERT_EQ(list_dir(dir), expected);
    EXPECT_TRUE(list_dir(run + "/cwd").empty()) << "nothing is written into the working directory";
    for (const std::string& name : expected) {
        Picture p;
        ASSERT_TRUE(load_png(dir + "/" + name, &p)) << name;
        ASSERT_EQ(p.width, 1280) << name;
        ASSERT_EQ(p.height, 800) << name;
        // The sky gradient starts with the zenith colour at the top row.
        expect_colour(p, 5, 0, ZENITH, 3, name);
        expect_colour(p, 1275, 0, ZENITH, 3, name);
    }
}

TEST(ScreenshotMode, MissingDirectoryStopsAtTheFirstPicture)
{
    std::string dir = make_temp_dir("gone") + "/missing";
    RunOptions options;
    options.timeout_s = 120;
    RunResult r = run_program({program(), "--shots", dir}, options);
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("could not save " + dir + "/shot_030.png\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir));
}

TEST(Window, EscapeClosesTheInteractiveRun)
{
    // xdotool types Escape into the window once it is up; the run ends with 0.
    std::string script =
        "'" + program() + "' & pid=$!; "
        "for i in $(seq 1 100); do w=$(xdotool search --name '^Pelvora$' 2>/dev/null | head -n 1); "
        "[ -n \"$w\" ] && break; sleep 0.2; done; sleep 2; "
        "xdotool key --window \"$w\" Escape; wait $pid";
    RunOptions options;
    options.timeout_s = 120;
    RunResult r = run_program({"/bin/bash", "-c", script}, options);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
}
