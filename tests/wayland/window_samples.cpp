// window_samples: opens the program's own window (open_window, on whichever
// platform the environment names) and prints how many samples a pixel of its
// framebuffer has, as "samples N". The Wayland screenshot test reads it for
// both platforms: the window asks for 4x multisampling, and whether the X
// server could give it decides what the two runs' pictures can share.
#include <cstdio>

#include <GL/gl.h>
#include <raylib.h>

#include "platform_native.h"

int main()
{
    SetTraceLogLevel(LOG_WARNING);
    open_window();
    BeginDrawing();
    ClearBackground(BLACK);
    EndDrawing();
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    CloseWindow();
    printf("samples %d\n", (int)samples);
    return samples < 0 ? 1 : 0;
}
