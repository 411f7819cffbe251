// Screenshots that cannot be saved whole, on the real executable: a full
// disk, a file-size limit and a folder removed during the run. Each ends in
// the fatal stop naming the picture, and leaves no part of it behind. Then
// the ways of starting the program that once went wrong: with standard
// streams closed, and with a folder relative to where it was started.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "process.h"

static std::string program() { return env_path("PELVORA_EXE"); }

// What the shell script of a case prints after the run, on standard output.
static const std::string LEFT_MARK = "--- left in the folder:\n";
static const std::string NO_MOUNT_MARK = "--- no private mount:";

struct ShotFault {
    const char* what;
    // Runs "$EXE --shots $DIR" ($0 is the script, $1 DIR, $2 EXE) under the
    // fault, and prints LEFT_MARK and what is then in DIR.
    const char* script;
    const char* failing_shot;
    const char* left;  // what the script lists in DIR at the end
};

static const ShotFault SHOT_FAULTS[] = {
    // 512 KiB; without SIGXFSZ ignored the kernel would kill the process.
    {"a file-size limit below one picture",
     "( ulimit -f 512; exec \"$2\" --shots \"$1\" ); echo \"status $?\"; "
     "echo \"--- left in the folder:\"; ls -A \"$1\"",
     "shot_030.png", ""},
    {"the folder removed once the first picture is there",
     "\"$2\" --shots \"$1\" & pid=$!; "
     "while [ ! -e \"$1/shot_030.png\" ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done; "
     "rm -rf \"$1\"; wait $pid; echo \"status $?\"; "
     "echo \"--- left in the folder:\"; ls -A \"$1\" 2>/dev/null || echo \"(no folder)\"",
     "shot_048.png", "(no folder)\n"},
    // Last: where no file system can be mounted, the case is skipped, and
    // that ends the test.
    {"a full disk: a 1 MiB file system, smaller than one picture",
     "unshare -m bash -c '"
     "  mount -t tmpfs -o size=1m tmpfs \"$1\" || { echo \"--- no private mount: mount $?\"; exit 0; }; "
     "  \"$2\" --shots \"$1\"; echo \"status $?\"; echo \"--- left in the folder:\"; ls -A \"$1\"' _ \"$1\" \"$2\" "
     "|| echo \"--- no private mount: unshare $?\"",
     "shot_030.png", ""},
};

TEST(ScreenshotFaults, EachStopsNamingThePictureAndLeavesNoPartOfIt)
{
    for (const ShotFault& fault : SHOT_FAULTS) {
        SCOPED_TRACE(fault.what);
        const std::string dir = make_temp_dir("shots");
        // A runtime folder of its own keeps the window system's complaint
        // about a missing one off standard error.
        RunOptions options;
        options.env = {"XDG_RUNTIME_DIR=" + make_temp_dir("runtime")};
        options.timeout_s = 600;
        const RunResult r = run_program({"/bin/bash", "-c", fault.script, "fault", dir, program()}, options);
        ASSERT_FALSE(r.timed_out) << r.err;
        const size_t no_mount = r.out.find(NO_MOUNT_MARK);
        if (no_mount != std::string::npos) {
            GTEST_SKIP() << "cannot mount a small file system here (needs root and a private mount "
                            "namespace): "
                         << r.err;
        }
        const std::string tail = r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_NE(r.out.find("\nstatus 1\n"), std::string::npos) << tail;
        EXPECT_EQ(r.err, "could not save " + dir + "/" + fault.failing_shot + "\n");
        const size_t left = r.out.find(LEFT_MARK);
        ASSERT_NE(left, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(left + LEFT_MARK.size()), fault.left)
            << "nothing under the picture's name, and no temporary file";
    }
}

// A runtime folder of its own keeps the window system's complaint about a
// missing one off standard error.
static RunOptions software_gl_run(const std::string& cwd = "")
{
    RunOptions options;
    options.cwd = cwd;
    options.env = {"XDG_RUNTIME_DIR=" + make_temp_dir("runtime")};
    options.timeout_s = 900;
    return options;
}

static void expect_picture(const std::string& path)
{
    Picture picture;
    EXPECT_TRUE(load_png(path, &picture)) << path;
    EXPECT_EQ(picture.width, 1280) << path;
    EXPECT_EQ(picture.height, 800) << path;
}

struct ClosedStreams {
    const char* what;
    const char* redirections;  // the shell's, on the program's command
};

// A closed standard output once became the display's connection, and the
// program hung with no window. The first picture shows it draws; the run is
// then ended.
TEST(StandardStreams, ClosedOnesLeaveTheProgramDrawing)
{
    const ClosedStreams cases[] = {
        {"standard output closed", "1>&-"},
        {"all three closed", "0<&- 1>&- 2>&-"},
    };
    for (const ClosedStreams& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir("closed-streams");
        const std::string script = std::string("\"$2\" --shots \"$1\" ") + c.redirections +
                                   " & pid=$!; "
                                   "while [ ! -e \"$1/shot_030.png\" ] && kill -0 $pid 2>/dev/null; do sleep 0.1; done; "
                                   "[ -e \"$1/shot_030.png\" ] && echo drew; kill $pid; wait $pid";
        const RunResult r = run_program({"/bin/bash", "-c", script, "closed", dir, program()}, software_gl_run());
        ASSERT_FALSE(r.timed_out) << "no first picture";
        EXPECT_EQ(r.out, "drew\n") << r.err;
        expect_picture(dir + "/shot_030.png");
    }
}

// The program changes into its own folder; a relative folder on the command
// line still means one in the folder it was started from. Every picture is
// saved by the same path, so the first one, whole, shows it; the run is then
// ended.
TEST(RelativeShotsFolder, IsTakenFromWhereTheProgramStarted)
{
    const std::string started = make_temp_dir("relative");
    ASSERT_EQ(mkdir((started + "/out").c_str(), 0755), 0);
    const std::string script =
        "\"$1\" --shots out >/dev/null & pid=$!; "
        "while [ ! -e out/shot_030.png ] && kill -0 $pid 2>/dev/null; do sleep 0.1; done; "
        "[ -e out/shot_030.png ] && echo drew; kill $pid; wait $pid";
    const RunResult r = run_program({"/bin/bash", "-c", script, "relative", program()}, software_gl_run(started));
    ASSERT_FALSE(r.timed_out) << "no first picture";
    EXPECT_EQ(r.out, "drew\n") << r.err;
    expect_picture(started + "/out/shot_030.png");
}

// A folder by that name beside the executable is not the one meant, and the
// message names the folder as written.
TEST(RelativeShotsFolder, MissingWhereTheProgramStartedStopsNamingItAsWritten)
{
    const std::string beside = make_temp_dir("relative-exe");
    copy_program(program(), beside);
    ASSERT_EQ(mkdir((beside + "/out").c_str(), 0755), 0);
    const std::string started = make_temp_dir("relative-cwd");
    const std::string copy = beside + "/" + program().substr(program().rfind('/') + 1);
    const RunResult r = run_program({copy, "--shots", "out"}, software_gl_run(started));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "could not save out/shot_030.png\n");
    EXPECT_EQ(list_dir(beside + "/out"), std::vector<std::string>{});
}
