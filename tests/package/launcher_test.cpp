// The launcher /usr/games/pelvora of the unpacked package: which build it
// starts, and that arguments and exit status pass through it unchanged.
// Most cases run it in a stand-in tree whose two "executables" are tiny
// scripts that print their name and arguments; the rest run the real ones,
// the package's and the build folder's (the copy `make run` starts).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

static const std::string USAGE_LINE = "usage: pelvora [--shots DIR | --webcam NAME]\n";

// The launcher as the package installs it (ROOT/usr/games/pelvora).
static std::string package_root() { return env_path("PELVORA_PACKAGE_ROOT"); }
static std::string launcher() { return package_root() + "/usr/games/pelvora"; }

static void write_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    ASSERT_TRUE(file.good()) << path;
}

// A tree laid out as the package's: ROOT/usr/games/pelvora, a copy of the real
// launcher, and ROOT/usr/lib/pelvora/pelvora-{generic,avx2}, which print
// their flavour, then each argument in brackets, one a line, and end with
// the status in STANDIN_STATUS.
static std::string stand_in_tree()
{
    const std::string root = make_temp_dir("launcher");
    std::filesystem::create_directories(root + "/usr/games");
    std::filesystem::create_directories(root + "/usr/lib/pelvora");
    run_or_fail({"cp", launcher(), root + "/usr/games/pelvora"});
    for (const char* flavour : {"generic", "avx2"}) {
        const std::string path = root + "/usr/lib/pelvora/pelvora-" + flavour;
        write_file(path, std::string("#!/bin/sh\necho ") + flavour +
                             "\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\nexit \"${STANDIN_STATUS:-0}\"\n");
        run_or_fail({"chmod", "+x", path});
    }
    return root;
}

// What the stand-in prints for a flavour and an argument list.
static std::string stand_in_output(const std::string& flavour, const std::vector<std::string>& args)
{
    std::string out = flavour + "\n";
    for (const std::string& a : args) out += "[" + a + "]\n";
    return out;
}

static std::string processor_flavour()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line);
        bool avx2 = false, fma = false;
        for (std::string w; words >> w;) {
            avx2 = avx2 || w == "avx2";
            fma = fma || w == "fma";
        }
        return avx2 && fma ? "avx2" : "generic";
    }
    return "generic";
}

static RunResult run_launcher(const std::string& path, const std::vector<std::string>& args,
                              const std::vector<std::string>& env)
{
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.env = {"PELVORA_FLAVOUR=", "STANDIN_STATUS="};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.timeout_s = 30;
    return run_program(argv, options);
}

TEST(Launcher, ChoosesTheFlavour)
{
    const std::string root = stand_in_tree();
    struct Case {
        std::vector<std::string> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"PELVORA_FLAVOUR=generic"}, "generic"},
        {{"PELVORA_FLAVOUR=avx2"}, "avx2"},
        {{}, processor_flavour()},
        {{"PELVORA_FLAVOUR="}, processor_flavour()},
    };
    for (const Case& c : cases) {
        const std::string shown = c.env.empty() ? "(unset)" : c.env[0];
        RunResult r = run_launcher(root + "/usr/games/pelvora", {}, c.env);
        EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
        EXPECT_EQ(r.out, stand_in_output(c.expected, {})) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
}

TEST(Launcher, RefusesAnUnknownFlavourAndStartsNothing)
{
    const std::string root = stand_in_tree();
    // A backslash is shown as it stands, not taken as an escape (\c would
    // cut the message, \n split it).
    for (const char* value : {"AVX2", "sse4", "generic ", "avx512", "gen\\cERIC", "x\\ny"}) {
        RunResult r = run_launcher(root + "/usr/games/pelvora", {"--shots", "d"}, {std::string("PELVORA_FLAVOUR=") + value});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_EQ(r.out, "") << value;
        EXPECT_EQ(r.err, std::string("pelvora: PELVORA_FLAVOUR is '") + value + "'; it must be generic or avx2\n")
            << value;
    }
}

TEST(Launcher, SaysSoWhenTheChosenProgramIsMissing)
{
    const std::string root = stand_in_tree();
    const std::string gone = root + "/usr/lib/pelvora/pelvora-avx2";
    ASSERT_EQ(unlink(gone.c_str()), 0);
    RunResult r = run_launcher(root + "/usr/games/pelvora", {}, {"PELVORA_FLAVOUR=avx2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelvora: " + gone + " is missing\n");
}

TEST(Launcher, PassesArgumentsAndStatusThrough)
{
    const std::string root = stand_in_tree();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{"--shots", "/tmp/a folder with spaces"}, 0},
        {{"--webcam", ""}, 1},
        {{"", "*", "$HOME", "-x", "--", "a\nb", "'\"\\"}, 2},
        {{"--help"}, 7},
        {{"--shots", "d", "--webcam", "c"}, 255},
    };
    for (const Case& c : cases) {
        for (const char* flavour : {"generic", "avx2"}) {
            const std::string shown = std::string(flavour) + " status " + std::to_string(c.status);
            RunResult r = run_launcher(root + "/usr/games/pelvora", c.args,
                                       {std::string("PELVORA_FLAVOUR=") + flavour,
                                        "STANDIN_STATUS=" + std::to_string(c.status)});
            EXPECT_EQ(r.status, c.status) << shown;
            EXPECT_EQ(r.out, stand_in_output(flavour, c.args)) << shown;
            EXPECT_EQ(r.err, "") << shown;
        }
    }
}

// Reached through symlinks from elsewhere, absolute, relative and chained,
// the launcher still finds the executables beside its own real place.
TEST(Launcher, WorksThroughSymlinks)
{
    const std::string root = stand_in_tree();
    const std::string elsewhere = make_temp_dir("links");
    std::filesystem::create_directories(elsewhere + "/bin");
    std::filesystem::create_symlink(root + "/usr/games/pelvora", elsewhere + "/absolute");
    std::filesystem::create_symlink("absolute", elsewhere + "/chained");
    std::filesystem::create_symlink("usr/games/pelvora", root + "/relative");
    std::filesystem::create_symlink("../../relative", root + "/usr/lib/up");
    for (const std::string& link :
         {elsewhere + "/absolute", elsewhere + "/chained", root + "/relative", root + "/usr/lib/up"}) {
        RunResult r = run_launcher(link, {"--webcam", "cam"}, {"PELVORA_FLAVOUR=avx2"});
        EXPECT_EQ(r.status, 0) << link << ": " << r.err;
        EXPECT_EQ(r.out, stand_in_output("avx2", {"--webcam", "cam"})) << link;
    }
}

// What a real launcher's process becomes, as /proc shows it (the launcher
// execs the program): the executable's path and a newline in out. PipeWire is
// kept out of reach, and the program is stopped once seen.
static RunResult started_executable(const std::string& path, const std::string& flavour)
{
    const std::string no_daemon = make_temp_dir("nodaemon");
    const std::string script =
        "'" + path + "' >/dev/null 2>&1 & pid=$!; exe=; "
        "for i in $(seq 1 200); do exe=$(readlink /proc/$pid/exe); "
        "case $exe in */pelvora-*) break;; esac; sleep 0.05; done; "
        "echo \"$exe\"; kill $pid; wait $pid";
    RunOptions options;
    options.env = {"PELVORA_FLAVOUR=" + flavour, "XDG_RUNTIME_DIR=" + no_daemon, "PIPEWIRE_RUNTIME_DIR=" + no_daemon};
    options.timeout_s = 60;
    return run_program({"/bin/sh", "-c", script}, options);
}

// The real executables of the package: the choice seen in /proc (the
// launcher's process becomes the program's), and the program's own answers
// to command lines that do not fit or cannot be carried out.
TEST(RealLauncher, StartsTheChosenExecutable)
{
    for (const char* flavour : {"generic", "avx2"}) {
        RunResult r = started_executable(launcher(), flavour);
        ASSERT_FALSE(r.timed_out) << flavour;
        EXPECT_EQ(r.out, package_root() + "/usr/lib/pelvora/pelvora-" + flavour + "\n") << r.err;
    }
}

// The build folder's copy of the launcher, which `make run` starts: the
// same choice, among the build's own executables.
TEST(BuildLauncher, StartsTheBuildThatSuitsThisProcessor)
{
    const std::string build = std::filesystem::canonical(env_path("PELVORA_BUILD_DIR")).string();
    for (const std::string flavour : {"", "generic", "avx2"}) {
        RunResult r = started_executable(build + "/launcher/games/pelvora", flavour);
        ASSERT_FALSE(r.timed_out) << "PELVORA_FLAVOUR=" << flavour;
        EXPECT_EQ(r.out, build + "/pelvora-" + (flavour.empty() ? processor_flavour() : flavour) + "\n")
            << "PELVORA_FLAVOUR=" << flavour << ": " << r.err;
    }
}

TEST(RealLauncher, PassesTheProgramsAnswersThrough)
{
    const std::string missing = make_temp_dir("gone") + "/missing";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 2, USAGE_LINE},
        {{"--shots"}, 2, USAGE_LINE},
        {{"--shots", "d", "--webcam", "c"}, 2, USAGE_LINE},
        {{"--shots", missing}, 1, "could not save " + missing + "/shot_030.png\n"},
    };
    for (const Case& c : cases) {
        for (const char* flavour : {"generic", "avx2"}) {
            RunOptions options;
            options.env = {std::string("PELVORA_FLAVOUR=") + flavour};
            // A guard against a hang, not a speed check: the missing folder is
            // found only after 30 frames in software OpenGL, which took over
            // three minutes on a machine loaded 17 times over.
            options.timeout_s = 600;
            std::vector<std::string> argv = {launcher()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            RunResult r = run_program(argv, options);
            const std::string shown = std::string(flavour) + " " + c.args[0];
            ASSERT_FALSE(r.timed_out) << shown;
            EXPECT_EQ(r.status, c.status) << shown;
            EXPECT_EQ(r.err, c.err) << shown;
        }
    }
    EXPECT_FALSE(file_exists(missing));
}
