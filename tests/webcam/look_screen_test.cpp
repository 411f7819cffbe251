// The look as the viewer sees it on the X screen: the real executable under
// Xvfb, a private PipeWire session whose virtual camera shows a street
// without a face, then a face, then the street again. Without a face the camera circles the
// meadow far away and the character is a small figure; with one it swings in
// front of the walker and closes in until the character's torso fills the
// middle of the screen; when the face goes the orbit comes back.
//
// "Small" and "large" are read off captures of the screen by the character's
// own colours, which the meadow hardly shows (a few red flowers): the blue
// shirt and the red neckerchief and bedroll. Software GL draws only a few frames a second
// and the simulation's step is capped, so every wait polls captures against a
// deadline of minutes instead of sleeping for a guessed time.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "notice.h"
#include "process.h"
#include "report_lines.h"
#include "shading.h"

// How much of the screen the character takes, and where.
struct Coverage {
    double picture;  // share of the pixels below the notice's band in the character's colours
    double middle;   // share of the middle region's pixels in them
    double x, y;     // their centroid, 0..1 across and down the screen; -1 when none
};

// The middle region: the central 40 % across, from 20 % to 90 % down, where
// the camera puts the character's head and torso when it has closed in (it
// aims at the face, so the torso sits just below the centre).
const double MIDDLE_LEFT = 0.3, MIDDLE_RIGHT = 0.7, MIDDLE_TOP = 0.2, MIDDLE_BOTTOM = 0.9;

// Each face-tracking line shows for a few seconds in the notice's
// translucent dark band at the top left; over the sky the band is the
// shirt's dull blue, and a line caught on the orbit looked like a character
// five times its size. The rows of the band, whatever its text, are left
// out of every measure (the window fills the screen).
static int below_the_notice()
{
    const Rectangle band = notice_layout(0).band;
    return (int)(band.y + band.height);
}

// The figures of the views, with wide margins on what real captures over
// several laps of the walker show: on the orbit the character takes 0.04 to
// 0.17 % of the screen; closed in, 2.5 to 3.6 % of the screen and 9 to 13 % of
// the middle region, centred at (0.49 to 0.52, 0.68 to 0.71), the torso just
// below the middle of the screen.
const double ORBIT_LEAST = 0.0001;  // still in view: about a hundred pixels
const double ORBIT_MOST = 0.005;
const double CLOSE_PICTURE_LEAST = 0.015;
const double CLOSE_MIDDLE_LEAST = 0.05;
const double CLOSE_CENTRE_LEFT = 0.4, CLOSE_CENTRE_RIGHT = 0.6, CLOSE_CENTRE_TOP = 0.5,
             CLOSE_CENTRE_BOTTOM = 0.85;
const double CLOSE_GROWTH_LEAST = 8;  // closed-in share over the same run's orbit share

const double VIEW_DEADLINE_S = 450;

// The shirt is a dull mid blue, darker and less cyan than the sky, which is
// bright (blue above 200); the meadow's greens have green well above blue.
static bool shirt_colour(int r, int g, int b) { return b > r + 25 && b >= g + 10 && b < 180 && g > r; }

// The neckerchief and the bedroll: red far above green and blue. The brown
// fence, hat and trunks and the tan path have green well over half of red.
static bool red_colour(int r, int g, int b) { return r > 50 && r * 10 > g * 18 && r * 10 > b * 18; }

// The sky and what the fog has all but swallowed: near the line from the
// fog's colour (the horizon's) to the zenith's, whatever colours those are.
static bool sky_or_fog(int r, int g, int b)
{
    const double p[3] = {(double)r, (double)g, (double)b};
    const double from[3] = {(double)HORIZON.r, (double)HORIZON.g, (double)HORIZON.b};
    const double to[3] = {(double)ZENITH.r, (double)ZENITH.g, (double)ZENITH.b};
    double along = 0, length = 0;
    for (int i = 0; i < 3; i++) {
        along += (p[i] - from[i]) * (to[i] - from[i]);
        length += (to[i] - from[i]) * (to[i] - from[i]);
    }
    const double t = length > 0 ? std::min(1.0, std::max(0.0, along / length)) : 0.0;
    double distance = 0;
    for (int i = 0; i < 3; i++) {
        const double d = p[i] - (from[i] + t * (to[i] - from[i]));
        distance += d * d;
    }
    return distance < 30.0 * 30.0;
}

static Coverage measure(const Picture& picture)
{
    const int left = (int)(picture.width * MIDDLE_LEFT), right = (int)(picture.width * MIDDLE_RIGHT);
    const int top = (int)(picture.height * MIDDLE_TOP), bottom = (int)(picture.height * MIDDLE_BOTTOM);
    long count = 0, middle_count = 0;
    double sum_x = 0, sum_y = 0;
    const int first_row = below_the_notice();
    for (int y = first_row; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            const unsigned char* p = picture.at(x, y);
            if (!shirt_colour(p[0], p[1], p[2]) && !red_colour(p[0], p[1], p[2])) continue;
            if (sky_or_fog(p[0], p[1], p[2])) continue;
            count++;
            sum_x += x;
            sum_y += y;
            if (x >= left && x < right && y >= top && y < bottom) middle_count++;
        }
    }
    Coverage c;
    c.picture = (double)count / ((double)picture.width * (picture.height - first_row));
    c.middle = (double)middle_count / ((double)(right - left) * (bottom - top));
    c.x = count ? sum_x / count / picture.width : -1;
    c.y = count ? sum_y / count / picture.height : -1;
    return c;
}

enum View { ORBIT, CLOSED_IN };
static const char* const VIEW_NAMES[] = {"orbit", "closed in"};

static bool shows(View view, const Coverage& c)
{
    if (view == ORBIT) return c.picture >= ORBIT_LEAST && c.picture <= ORBIT_MOST;
    return c.picture >= CLOSE_PICTURE_LEAST && c.middle >= CLOSE_MIDDLE_LEAST && c.x > CLOSE_CENTRE_LEFT &&
           c.x < CLOSE_CENTRE_RIGHT && c.y > CLOSE_CENTRE_TOP && c.y < CLOSE_CENTRE_BOTTOM;
}


// The whole X screen as the viewer sees it, through ImageMagick.
static bool capture_screen(const std::string& path, Picture* picture)
{
    return run_program({"import", "-window", "root", path}).status == 0 && load_png(path, picture);
}

// Captures the screen into `path` every couple of seconds until two captures
// in a row show `view`, or the deadline passes, printing each capture's
// figures; the last capture's figures in *seen. Two in a row, because a
// single capture can catch the camera halfway through its swing. The
// program's output is drained in between so that it never blocks on a full
// pipe.
static bool wait_for_view(Child* program, View view, const std::string& path, Coverage* seen)
{
    const int64_t start = monotonic_ns();
    int in_a_row = 0;
    for (int n = 1;; n++) {
        Picture picture;
        if (!capture_screen(path, &picture)) {
            ADD_FAILURE() << "could not capture the screen with ImageMagick's import (package imagemagick)";
            return false;
        }
        *seen = measure(picture);
        const double t = (monotonic_ns() - start) * 1e-9;
        printf("%-9s capture %2d at %5.1f s: character %.3f %% of the screen, %.3f %% of the middle,"
               " centred at (%.2f, %.2f)\n",
               VIEW_NAMES[view], n, t, 100 * seen->picture, 100 * seen->middle, seen->x, seen->y);
        fflush(stdout);
        in_a_row = shows(view, *seen) ? in_a_row + 1 : 0;
        if (in_a_row == 2) return true;
        if (t > VIEW_DEADLINE_S || !still_running(program)) return false;
        for (int i = 0; i < 20; i++) read_child(program, 0.1);
    }
}



TEST(LookOnScreen, TheCameraClosesInOnAFaceAndReturnsToTheOrbit)
{
    const std::string exe = env_path("PELVORA_EXE");
    const std::string dir = make_temp_dir("look");
    const std::string orbit_png = dir + "/orbit.png", close_png = dir + "/closed-in.png",
                      back_png = dir + "/orbit-again.png";
    RunGuard guard;
    Session& session = guard.session;
    ASSERT_TRUE(start_session(&session));
    Child& camera = guard.camera;
    camera = start_camera(session, "look-cam", {NO_FACE_PHOTO, FACE_PHOTO}, {});
    ASSERT_NE(wait_for_line(&camera, " ready node ", 10), "") << camera.err;

    Child& program = guard.program;
    program = spawn_child({exe, "--webcam", "look-cam"}, session.env);
    ASSERT_NE(wait_for_line(&program, report_line(WEBCAM_NO_FACE), 120), "") << program.out << program.err;

    Coverage orbit, close, back;
    ASSERT_TRUE(wait_for_view(&program, ORBIT, orbit_png, &orbit))
        << "no face, yet the character is not a small figure on the screen; see " << orbit_png << "\n"
        << program.err;

    kill(camera.pid, SIGUSR1);
    const std::string face_line = wait_for_line(&program, report_line_start(WEBCAM_FACE), 60);
    ASSERT_NE(face_line, "") << program.out << program.err;
    printf("%s\n", face_line.c_str());
    ASSERT_TRUE(wait_for_view(&program, CLOSED_IN, close_png, &close))
        << "a face is in view, yet the camera has not closed in on the character; see " << close_png << "\n"
        << program.err;
    EXPECT_GE(close.picture, CLOSE_GROWTH_LEAST * orbit.picture)
        << "the character grew only from " << orbit.picture << " to " << close.picture;

    kill(camera.pid, SIGUSR1);
    ASSERT_EQ(wait_for_line(&program, watcher_line_start(), 60), report_line(WEBCAM_NO_FACE)) << program.out;
    ASSERT_TRUE(wait_for_view(&program, ORBIT, back_png, &back))
        << "the face has gone, yet the camera stays close; see " << back_png << "\n"
        << program.err;

    ASSERT_TRUE(still_running(&program)) << program.err;
    EXPECT_TRUE(press_escape()) << "xdotool could not press Escape";
    EXPECT_EQ(wait_child(&program, 30), 0) << program.err;
    if (!HasFailure()) {
        for (const std::string& png : {orbit_png, close_png, back_png}) unlink(png.c_str());
        rmdir(dir.c_str());
    } else {
        printf("captures kept in %s\n", dir.c_str());
    }
}
