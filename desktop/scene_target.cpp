#include "scene_target.h"

// rlgl makes and binds framebuffers but no multisampled renderbuffer; the
// few calls it lacks go straight to the OpenGL library the program links.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <raylib.h>
#include <rlgl.h>

#include "fatal.h"

int window_samples()
{
    // GL_SAMPLES is the bound draw framebuffer's: the window's only when
    // nothing else is bound.
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    return (int)samples;
}

// Gives both renderbuffers storage of the given size and checks the result.
static void size_scene_target(SceneTarget* target, int width, int height)
{
    glBindRenderbuffer(GL_RENDERBUFFER, target->colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, SCENE_SAMPLES, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, target->depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, SCENE_SAMPLES, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // A driver that cannot give the samples leaves a renderbuffer without
    // storage, which the completeness check reports.
    if (!rlFramebufferComplete(target->fbo)) fatal("multisampled framebuffer incomplete");
    target->width = width;
    target->height = height;
}

SceneTarget make_scene_target()
{
    SceneTarget target = {};
    if (window_samples() >= SCENE_SAMPLES) return target;
    target.fbo = rlLoadFramebuffer();
    GLuint buffers[2] = {0, 0};
    glGenRenderbuffers(2, buffers);
    target.colour = buffers[0];
    target.depth = buffers[1];
    if (target.fbo == 0 || target.colour == 0 || target.depth == 0)
        fatal("could not create the multisampled framebuffer");
    // A name becomes a renderbuffer when first bound; only then can it be attached.
    for (GLuint buffer : buffers) glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    rlFramebufferAttach(target.fbo, target.colour, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_RENDERBUFFER, 0);
    rlFramebufferAttach(target.fbo, target.depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_RENDERBUFFER, 0);
    size_scene_target(&target, GetRenderWidth(), GetRenderHeight());
    return target;
}

void begin_scene_target(SceneTarget* target)
{
    if (target->fbo == 0) return;
    const int width = GetRenderWidth(), height = GetRenderHeight();
    // A minimised window has no pixels; the old size serves until it is back.
    if ((width != target->width || height != target->height) && width > 0 && height > 0)
        size_scene_target(target, width, height);
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(target->fbo);
}

void resolve_scene_target(const SceneTarget& target)
{
    if (target.fbo == 0) return;
    rlDrawRenderBatchActive();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, target.fbo);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT);
    rlDisableFramebuffer();
}
