#include "scene_target.h"

#include <algorithm>
#include <cmath>

// rlgl makes and binds framebuffers but no multisampled renderbuffer; the
// few calls it lacks go straight to the OpenGL library the program links.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <raylib.h>
#include <rlgl.h>

#include "fatal.h"

SceneLimits driver_scene_limits()
{
    GLint side = 0, viewport[2] = {0, 0}, samples = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &side);
    // BeginTextureMode sets a viewport of the framebuffer's size.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    return {(int)std::min({side, viewport[0], viewport[1]}), (int)samples};
}

SceneSize scene_target_size(int window_width, int window_height, int max_side, int samples)
{
    max_side = std::max(max_side, 1);
    const int64_t budget = SCENE_SAMPLE_BUDGET / std::max(samples, 1);
    const int64_t pixels = (int64_t)window_width * window_height;
    if (window_width <= max_side && window_height <= max_side && pixels <= budget)
        return {window_width, window_height};
    double scale = std::min((double)max_side / window_width, (double)max_side / window_height);
    scale = std::min(scale, std::sqrt((double)budget / (double)pixels));
    // Rounded down but for a hair, lest a side exactly in reach (2880 of
    // 8000 at a scale of 0.36) come out a pixel short; a product then one
    // over is taken back below, from the side that keeps the shape closer.
    const auto side = [&](int window_side) { return std::clamp((int)(window_side * scale + 1e-6), 1, max_side); };
    SceneSize size = {side(window_width), side(window_height)};
    while ((int64_t)size.width * size.height > budget) {
        if ((int64_t)size.width * window_height > (int64_t)size.height * window_width) size.width--;
        else size.height--;
    }
    return size;
}

static GLuint new_renderbuffer()
{
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    // A name becomes a renderbuffer when first bound; only then can it be attached.
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return buffer;
}

// The single-sample framebuffer the samples are resolved into on their way
// to the window, where they cannot go straight; made when first needed.
static void make_resolved_framebuffer(SceneTarget* target)
{
    target->resolved_fbo = rlLoadFramebuffer();
    target->resolved_colour = new_renderbuffer();
    if (target->resolved_fbo == 0 || target->resolved_colour == 0)
        fatal("could not create the multisampled framebuffer");
    rlFramebufferAttach(target->resolved_fbo, target->resolved_colour, RL_ATTACHMENT_COLOR_CHANNEL0,
                        RL_ATTACHMENT_RENDERBUFFER, 0);
}

// Whether the samples go to the window through the single-sample copy: a
// bounded picture, which a multisample resolve cannot stretch, and any
// picture for a window with samples of its own (which the program never asks
// for, but a display may give), since a resolve must go to a single-sample
// buffer.
static bool resolved_through_copy(const SceneTarget& target, int width, int height, int window_width, int window_height)
{
    return width != window_width || height != window_height || target.window_samples > 0;
}

// Gives the renderbuffers storage for a window of the given size and checks
// the result.
static void size_scene_target(SceneTarget* target, int window_width, int window_height)
{
    const SceneSize size = scene_target_size(window_width, window_height, target->max_side, target->samples);
    glBindRenderbuffer(GL_RENDERBUFFER, target->colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, target->samples, GL_RGBA8, size.width, size.height);
    glBindRenderbuffer(GL_RENDERBUFFER, target->depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, target->samples, GL_DEPTH_COMPONENT24, size.width, size.height);
    const bool copied = resolved_through_copy(*target, size.width, size.height, window_width, window_height);
    if (copied && target->resolved_fbo == 0) make_resolved_framebuffer(target);
    if (target->resolved_fbo != 0) {
        // Back to no storage once the window fits again: nothing reads it then.
        glBindRenderbuffer(GL_RENDERBUFFER, target->resolved_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, copied ? size.width : 0, copied ? size.height : 0);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // A driver that cannot give the storage leaves a renderbuffer without
    // it, which the completeness check reports.
    if (!rlFramebufferComplete(target->fbo)) fatal("multisampled framebuffer incomplete");
    if (copied && !rlFramebufferComplete(target->resolved_fbo)) fatal("multisampled framebuffer incomplete");
    target->width = size.width;
    target->height = size.height;
    target->window_width = window_width;
    target->window_height = window_height;
}

SceneTarget make_scene_target(SceneLimits limits)
{
    SceneTarget target = {};
    target.samples = std::max(0, std::min(SCENE_SAMPLES, limits.max_samples));
    target.max_side = limits.max_side;
    // GL_SAMPLES is the bound draw framebuffer's: the window's only when
    // nothing else is bound.
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    GLint window_samples = 0;
    glGetIntegerv(GL_SAMPLES, &window_samples);
    target.window_samples = (int)window_samples;
    target.fbo = rlLoadFramebuffer();
    target.colour = new_renderbuffer();
    target.depth = new_renderbuffer();
    if (target.fbo == 0 || target.colour == 0 || target.depth == 0)
        fatal("could not create the multisampled framebuffer");
    rlFramebufferAttach(target.fbo, target.colour, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_RENDERBUFFER, 0);
    rlFramebufferAttach(target.fbo, target.depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_RENDERBUFFER, 0);
    // A window not yet mapped may report no size: the framebuffer then
    // starts at one pixel and is fitted in the first frame.
    size_scene_target(&target, std::max(1, GetRenderWidth()), std::max(1, GetRenderHeight()));
    return target;
}

// raylib reads only the framebuffer id and the size from the target.
static RenderTexture2D texture_mode_target(const SceneTarget& target)
{
    RenderTexture2D texture = {};
    texture.id = target.fbo;
    texture.texture.width = target.width;
    texture.texture.height = target.height;
    return texture;
}

void begin_scene_target(SceneTarget* target)
{
    const int width = GetRenderWidth(), height = GetRenderHeight();
    // A minimised window has no pixels; the old size serves until it is back.
    if ((width != target->window_width || height != target->window_height) && width > 0 && height > 0)
        size_scene_target(target, width, height);
    BeginTextureMode(texture_mode_target(*target));
}

void resolve_scene_target(const SceneTarget& target)
{
    rlDrawRenderBatchActive();
    const int width = target.width, height = target.height;
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, target.fbo);
    if (!resolved_through_copy(target, width, height, target.window_width, target.window_height)) {
        rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, target.resolved_fbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        rlBindFramebuffer(RL_READ_FRAMEBUFFER, target.resolved_fbo);
        rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
        // A blit into a window with samples of its own cannot stretch either:
        // there a bounded picture keeps its size, in the lower left corner.
        const bool stretched = target.window_samples == 0;
        const int to_width = stretched ? target.window_width : width;
        const int to_height = stretched ? target.window_height : height;
        glBlitFramebuffer(0, 0, width, height, 0, 0, to_width, to_height, GL_COLOR_BUFFER_BIT,
                          stretched ? GL_LINEAR : GL_NEAREST);
    }
    EndTextureMode();
}
