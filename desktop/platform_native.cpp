#include "platform_native.h"

#include <cstdlib>
#include <cstring>

#include <raylib.h>
#if __has_include(<GLFW/glfw3.h>)
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#endif

#include "fatal.h"

bool parse_options(int argc, const char* const* argv, Options* options)
{
    options->shots_dir = "";
    options->webcam_name = "";
    if (argc == 1) return true;
    if (argc != 3) return false;
    if (strcmp(argv[1], "--shots") == 0) {
        // No folder is no place for the pictures.
        options->shots_dir = argv[2];
        return argv[2][0] != '\0';
    }
    if (strcmp(argv[1], "--webcam") == 0) {
        options->webcam_name = argv[2];
        return true;
    }
    return false;
}

// GLFW tries Wayland first, and libwayland prints its own complaint about
// XDG_RUNTIME_DIR to standard error when no compositor can be reached. A
// compositor always names itself to its clients in WAYLAND_DISPLAY, so
// without it X11 is the only platform worth trying, and a failure to reach
// any display leaves "could not open a window" as the one line there. Where
// raylib brings a GLFW of its own and no header of it, GLFW still chooses.
static void choose_platform()
{
#if defined(GLFW_PLATFORM) && defined(GLFW_PLATFORM_X11)
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || wayland[0] == '\0') glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
}

void open_window()
{
    choose_platform();
    SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_MSAA_4X_HINT | FLAG_VSYNC_HINT);
    InitWindow(1280, 800, "Pelvora");
    if (!IsWindowReady()) fatal("could not open a window");
}
