// Where the sky and the lit pass are drawn: always a 4-sample framebuffer of
// the program's own, resolved into the window, which asks for no samples of
// its own. A display's multisampled window would be read back one sample a
// pixel by some drivers (Mesa's software one), so a screenshot would show
// hard edges that the screen shows smooth; through the framebuffer, every
// display gives the same picture and a screenshot is what the screen shows.
//
// The framebuffer follows the window's size, within bounds: the driver's
// largest renderbuffer and viewport side, and SCENE_SAMPLE_BUDGET, beyond
// which a window (8000 x 8000, say) would make the program hold gigabytes.
// A window past either gets a framebuffer scaled down uniformly to fit; it is
// resolved into a single-sample framebuffer of that size and stretched from
// there into the window (a multisample resolve cannot scale). A window that a
// display gives samples of its own although none were asked for is resolved
// into through that copy too, one to one, for a blit into it can neither
// resolve nor stretch; there a bounded picture stays unstretched.
#pragma once

#include <cstdint>

constexpr int SCENE_SAMPLES = 4;
// The samples of a 3840 x 2160 window: 265 MB of colour and depth.
constexpr int64_t SCENE_SAMPLE_BUDGET = int64_t(3840) * 2160 * SCENE_SAMPLES;

// What the driver allows a framebuffer.
struct SceneLimits {
    int max_side;     // GL_MAX_RENDERBUFFER_SIZE, or GL_MAX_VIEWPORT_DIMS where smaller
    int max_samples;  // GL_MAX_SAMPLES
};

// A size in framebuffer pixels.
struct SceneSize {
    int width;
    int height;
};

struct SceneTarget {
    // The multisampled framebuffer and its two renderbuffers.
    unsigned int fbo;
    unsigned int colour;
    unsigned int depth;
    // The single-sample framebuffer a bounded framebuffer is resolved into,
    // and its colour renderbuffer: 0 until the window first outgrows the
    // bounds (or from the start in a window with samples of its own).
    unsigned int resolved_fbo;
    unsigned int resolved_colour;
    int samples;         // SCENE_SAMPLES, or fewer where the driver has fewer
    int window_samples;  // the window's own, 0 unless a display gives it some unasked
    int max_side;
    // The size the renderbuffers were last given, and the window's size they
    // were fitted to, in framebuffer pixels: the same unless bounded.
    int width;
    int height;
    int window_width;
    int window_height;
};

// The driver's limits, read from the current OpenGL context.
SceneLimits driver_scene_limits();

// The framebuffer's size for a window of window_width x window_height
// framebuffer pixels (each at least 1): the window's own when it fits both
// max_side and SCENE_SAMPLE_BUDGET at samples a pixel, otherwise the largest
// size of the window's shape, scaled down uniformly and each side rounded
// down (to 1 at least), that fits both.
SceneSize scene_target_size(int window_width, int window_height, int max_side, int samples);

// Makes the framebuffer with min(SCENE_SAMPLES, limits.max_samples) samples
// for the window's current size within limits; "could not create the
// multisampled framebuffer" or "multisampled framebuffer incomplete" when it
// cannot be made.
SceneTarget make_scene_target(SceneLimits limits);

// Makes the framebuffer the target of what is drawn next, with raylib's 2D
// and 3D projections of its size, first fitting it to the window's current
// size when that has changed (a minimised window, of no size, keeps the old
// framebuffer).
void begin_scene_target(SceneTarget* target);

// Resolves the samples into the window, stretched to the window's size when
// the framebuffer is bounded, and makes the window the target again, so that
// what is drawn later, the screenshot's read-back and the presented frame
// all see the resolved picture.
void resolve_scene_target(const SceneTarget& target);
