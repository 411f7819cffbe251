// The character's set-up on the real executable: each fatal stop with a
// small character file of its own, and the screenshot run with the real one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "process.h"
#include "shading.h"

static std::string program() { return env_path("PELVORA_EXE"); }
static std::string build_dir()
{
    const std::string exe = program();
    return exe.substr(0, exe.rfind('/'));
}

// A copy of the executable with an assets/ folder of our own beside it; with
// props, the scenery models of the build are copied in as well.
static std::string stage(const std::string& tag, bool props)
{
    const std::string dir = make_temp_dir(tag);
    run_or_fail({"cp", program(), dir + "/"});
    std::filesystem::create_directories(dir + "/assets/character");
    if (props) {
        const std::string nature = build_dir() + "/assets/nature";
        EXPECT_TRUE(file_exists(nature)) << "the scenery models are built into " << nature;
        run_or_fail({"cp", "-r", nature, dir + "/assets/"});
    }
    return dir;
}

static std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static std::string character_path(const std::string& dir) { return dir + "/assets/character/adventurer.glb"; }

// A screenshot run draws 600 frames; with software GL that takes minutes.
static const double SHOTS_TIMEOUT_S = 900;

static RunResult run_staged(const std::string& dir, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = {dir + "/" + program().substr(program().rfind('/') + 1)};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.timeout_s = args.empty() ? 120 : SHOTS_TIMEOUT_S;
    options.cwd = "/";  // the models are found beside the executable
    return run_program(argv, options);
}

static std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

static std::string last_line(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

static void rename_bone(Fixture* f, const std::string& from, const std::string& to)
{
    f->bones[fixture_bone(*f, from)].name = to;
}

struct StopCase {
    const char* what;
    std::function<void(const std::string& path)> make;  // writes the character file, or nothing
    bool props;
    const char* message;
    const char* measurement;  // the line expected before the stop, or nullptr for none
};

static void write(const Fixture& f, const std::string& path)
{
    ASSERT_TRUE(write_fixture(f, path)) << path;
}

TEST(CharacterStops, EachBadCharacterFileStopsWithItsMessage)
{
    const std::string walk_line = "height 1.750 scale 1.000 walk frames 61 foot y 0.050..0.250 speed 1.200 m/s";
    const StopCase cases[] = {
        {"missing file", [](const std::string&) {}, false, "missing asset: assets/character/adventurer.glb",
         nullptr},
        {"not a model",
         [](const std::string& path) { std::ofstream(path) << "glTF? no, a note about the adventurer\n"; }, false,
         "no meshes in assets/character/adventurer.glb", nullptr},
        {"no walk by name",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             const FixtureTrack walk = foot_track(fixture_bone(f, "Foot.L"), 0.02f);
             f.animations = {{"Walk", {walk}}, {"Armature|walk", {walk}}, {"Armature|WalkFast", {walk}}};
             write(f, path);
         },
         false, "no walk animation in the character file", nullptr},
        {"no animations",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             f.animations.clear();
             write(f, path);
         },
         false, "no walk animation in the character file", nullptr},
        {"one keyframe",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             f.animations[1].tracks[0].times = {0.0f};
             f.animations[1].tracks[0].xyz = {0.1f, 0.05f, 0.0f};
             write(f, path);
         },
         false, "could not measure the walk speed", nullptr},
        {"facing -Z",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             std::vector<float>& xyz = f.animations[1].tracks[0].xyz;
             for (size_t i = 2; i < xyz.size(); i += 3) xyz[i] = -xyz[i];
             write(f, path);
         },
         false, "could not measure the walk speed", nullptr},
        {"too fast",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             f.animations[1].tracks[0] = foot_track(fixture_bone(f, "Foot.L"), 0.125f);
             write(f, path);
         },
         false, "implausible walk speed 7.5",
         "height 1.750 scale 1.000 walk frames 61 foot y 0.050..0.250 speed 7.500 m/s"},
        {"no Neck",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             rename_bone(&f, "Neck", "neck");
             write(f, path);
         },
         true, "no Neck bone", walk_line.c_str()},
        {"no look bones at all",
         [](const std::string& path) {
             Fixture f = walking_fixture();
             rename_bone(&f, "Neck", "Neck.001");
             rename_bone(&f, "Torso", "Spine");
             rename_bone(&f, "Head", "Skull");
             write(f, path);
         },
         true, "no Torso bone", walk_line.c_str()},
    };
    for (const StopCase& c : cases) {
        const std::string dir = stage("character", c.props);
        c.make(character_path(dir));
        const RunResult r = run_staged(dir);
        ASSERT_FALSE(r.timed_out) << c.what;
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.status, 2) << c.what;
        EXPECT_EQ(last_line(r.err), c.message) << c.what << "\n" << r.err;
        const std::vector<std::string> measured = lines_starting(r.out, "height ");
        if (c.measurement) {
            EXPECT_EQ(measured, std::vector<std::string>{c.measurement}) << c.what;
        } else {
            EXPECT_TRUE(measured.empty()) << c.what;
        }
        EXPECT_TRUE(lines_starting(r.out, "bone:").empty()) << c.what;
    }
}

TEST(CharacterStops, WithoutFootLTheBonesAreListedFirst)
{
    const std::string dir = stage("character", false);
    Fixture f = walking_fixture();
    rename_bone(&f, "Foot.L", "Foot.L.001");
    rename_bone(&f, "Foot.R", "foot.L");
    write(f, character_path(dir));
    const RunResult r = run_staged(dir);
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(last_line(r.err), "no Foot.L bone") << r.err;
    const std::vector<std::string> expected = {"bone: Root", "bone: Torso", "bone: Neck",
                                               "bone: Head", "bone: Foot.L.001", "bone: foot.L"};
    EXPECT_EQ(lines_starting(r.out, "bone:"), expected) << r.out;
    // The list is the last thing on standard output.
    EXPECT_EQ(last_line(r.out), "bone: foot.L");
}

TEST(CharacterStops, AGoodCharacterGetsToTheScenery)
{
    const std::string dir = stage("character", false);
    write(walking_fixture(), character_path(dir));
    const RunResult r = run_staged(dir);
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(lines_starting(r.out, "height "),
              std::vector<std::string>{"height 1.750 scale 1.000 walk frames 61 foot y 0.050..0.250 speed 1.200 m/s"});
    EXPECT_EQ(last_line(r.err).rfind("missing asset: assets/nature/", 0), 0u) << r.err;
}

// Not the sky the frame loop paints behind everything: its gradient over the
// upper half, the horizon colour below.
static bool off_sky(const Picture& p, int x, int y)
{
    const int zenith[3] = {ZENITH.r, ZENITH.g, ZENITH.b}, horizon[3] = {HORIZON.r, HORIZON.g, HORIZON.b};
    const float t = y < p.height / 2 ? (float)y / (p.height / 2) : 1.0f;
    const unsigned char* px = p.at(x, y);
    for (int c = 0; c < 3; c++)
        if (std::abs(px[c] - (zenith[c] + (horizon[c] - zenith[c]) * t)) > 12) return true;
    return false;
}

// Strongly cyan: neither sky, grass, dirt nor bark.
static bool stand_in(const unsigned char* px)
{
    const int r = px[0], g = px[1], b = px[2];
    return g > 60 && g > 1.6 * r && std::abs(g - b) < 0.15 * g;
}

// A cyan stand-in for the character among the real scenery: it must be found
// in the middle of both close-ups and nowhere near the picture's sides.
TEST(ScreenshotRun, TheCloseUpsFollowTheWalker)
{
    const std::string dir = stage("character-stand-in", true);
    Fixture f = walking_fixture();
    f.colour = {0.0f, 0.8f, 0.8f, 1.0f};
    write(f, character_path(dir));
    const std::string shots = make_temp_dir("character-stand-in-shots");
    // Only the two close-ups matter: the run is ended once raylib reports the
    // second written and closed (its "File saved" line comes before the close).
    RunOptions options;
    options.timeout_s = SHOTS_TIMEOUT_S;
    options.cwd = "/";
    options.stop_on_output = "shot_048.png] Image exported successfully";
    const RunResult r =
        run_program({dir + "/" + program().substr(program().rfind('/') + 1), "--shots", shots}, options);
    ASSERT_FALSE(r.timed_out);
    ASSERT_TRUE(r.stopped) << r.err;
    Picture close[2];
    ASSERT_TRUE(load_png(shots + "/shot_030.png", &close[0]));
    ASSERT_TRUE(load_png(shots + "/shot_048.png", &close[1]));
    for (int i = 0; i < 2; i++) {
        const Picture& p = close[i];
        int middle = 0, sides = 0, all = 0;
        long sum_x = 0, sum_y = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++) {
                if (!stand_in(p.at(x, y))) continue;
                all += 1;
                sum_x += x;
                sum_y += y;
                if (std::abs(x - p.width / 2) < 150 && std::abs(y - p.height / 2) < 250) middle += 1;
                // The stand-in is solid: a 2 x 2 block of it. A lone pixel is
                // an antialiased edge, where grass blended with sky can look cyan.
                const bool block = x + 1 < p.width && y + 1 < p.height && stand_in(p.at(x + 1, y)) &&
                                   stand_in(p.at(x, y + 1)) && stand_in(p.at(x + 1, y + 1));
                if (std::abs(x - p.width / 2) > 300 && block) sides += 1;
            }
        // The 0.5 m by 1.75 m box at 4.6 m is some 110 by 400 pixels, its
        // middle (0.9 m up) aimed at.
        EXPECT_GT(middle, 30000) << "picture " << i;
        EXPECT_EQ(sides, 0) << "picture " << i;
        ASSERT_GT(all, 0) << "picture " << i;
        printf("picture %d: %d stand-in pixels, %d in the middle, centred at %ld, %ld\n", i, all, middle,
               sum_x / all, sum_y / all);
        EXPECT_NEAR(sum_x / all, p.width / 2, 25) << "picture " << i;
        EXPECT_NEAR(sum_y / all, p.height / 2, 40) << "picture " << i;
    }
    double difference = 0;
    for (int y = 0; y < 800; y++)
        for (int x = 0; x < 1280; x++)
            for (int c = 0; c < 3; c++) difference += std::abs(close[0].at(x, y)[c] - close[1].at(x, y)[c]);
    EXPECT_GT(difference / (1280.0 * 800 * 3), 0.5) << "frames 30 and 48 look alike";
}

TEST(ScreenshotRun, MeasuresOnceAndShowsTheWalkerInTheCloseUps)
{
    // The shared screenshot run of the real executable (tests/shots.cmake).
    const std::string run = env_path("PELVORA_SHOTS");
    const std::string shots = run + "/pictures";
    const std::string out = read_text(run + "/stdout");
    ASSERT_EQ(read_text(run + "/status"), "0\n") << read_text(run + "/stderr");
    const std::vector<std::string> measured = lines_starting(out, "height ");
    ASSERT_EQ(measured.size(), 1u) << out;
    EXPECT_TRUE(std::regex_match(measured[0], std::regex(R"(height \d+\.\d{3} scale \d+\.\d{3} walk frames \d+ )"
                                                         R"(foot y -?\d+\.\d{3}\.\.-?\d+\.\d{3} speed \d\.\d{3} m/s)")))
        << measured[0];

    Picture close[2];
    ASSERT_TRUE(load_png(shots + "/shot_030.png", &close[0]));
    ASSERT_TRUE(load_png(shots + "/shot_048.png", &close[1]));
    // The close-up camera stands 4.6 m from the walker aiming at its middle:
    // the 1.75 m figure is some 430 pixels tall and 100 or more wide there.
    const int x0 = 1280 / 2 - 60, x1 = 1280 / 2 + 60, y0 = 800 / 2 - 150, y1 = 800 / 2 + 150;
    double difference = 0;
    for (int i = 0; i < 2; i++) {
        int covered = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) covered += off_sky(close[i], x, y);
        EXPECT_GT(covered, (x1 - x0) * (y1 - y0) / 4) << "picture " << i;
    }
    for (int y = 0; y < 800; y++)
        for (int x = 0; x < 1280; x++)
            for (int c = 0; c < 3; c++) difference += std::abs(close[0].at(x, y)[c] - close[1].at(x, y)[c]);
    // Walked on: the figure and what lies around it are not where they were.
    EXPECT_GT(difference / (1280.0 * 800 * 3), 0.5) << "frames 30 and 48 look alike";
}
