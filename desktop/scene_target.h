// Where the sky and the lit pass are drawn. The window asks for 4x
// multisampling, but a display may give it fewer samples (Xvfb with Mesa 25
// offers no multisampled config at all), and the scene would then lose its
// antialiasing and look different from one display to the next. In that case
// the scene is drawn into a 4-sample framebuffer of the window's size and
// resolved into the window; a window with its 4 samples is drawn into
// directly, as if this topic were not there.
#pragma once

constexpr int SCENE_SAMPLES = 4;

struct SceneTarget {
    // 0 for all three when the window itself has the samples.
    unsigned int fbo;
    unsigned int colour;
    unsigned int depth;
    // The size the renderbuffers were last given, in framebuffer pixels.
    int width;
    int height;
};

// How many samples a pixel of the window's own framebuffer has.
int window_samples();

// Reads the window's sample count and, when it is below SCENE_SAMPLES, makes
// the framebuffer at the window's current size; "could not create the
// multisampled framebuffer" or "multisampled framebuffer incomplete" when it
// cannot be made.
SceneTarget make_scene_target();

// Makes the framebuffer the target of what is drawn next, first fitting it to
// the window's current size when that has changed; nothing when the window
// is drawn into directly.
void begin_scene_target(SceneTarget* target);

// Resolves the samples into the window and makes the window the target
// again, so that what is drawn later, the screenshot's read-back and the
// presented frame all see the resolved picture.
void resolve_scene_target(const SceneTarget& target);
