// window_samples [--asking]: prints how many samples a pixel of a window's
// framebuffer has, as "samples N": of the program's own window (open_window,
// on whichever platform the environment names), which asks for none, or,
// with --asking, of a window that asks for 4: what the display offers.
#include <cstdio>
#include <cstring>

#include <GL/gl.h>
#include <raylib.h>

#include "platform_native.h"

int main(int argc, char** argv)
{
    const bool asking = argc == 2 && strcmp(argv[1], "--asking") == 0;
    if (argc > 1 && !asking) {
        fprintf(stderr, "usage: window_samples [--asking]\n");
        return 2;
    }
    SetTraceLogLevel(LOG_WARNING);
    if (asking) {
        SetConfigFlags(FLAG_MSAA_4X_HINT);
        InitWindow(64, 64, "window samples");
        if (!IsWindowReady()) return 1;
    } else {
        open_window();
    }
    BeginDrawing();
    ClearBackground(BLACK);
    EndDrawing();
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    CloseWindow();
    printf("samples %d\n", (int)samples);
    return samples < 0 ? 1 : 0;
}
