#include "platform_native.h"

#include <cstring>

#include <raylib.h>

#include "fatal.h"

bool parse_options(int argc, const char* const* argv, Options* options)
{
    options->shots_dir = "";
    options->webcam_name = "";
    if (argc == 1) return true;
    if (argc != 3) return false;
    if (strcmp(argv[1], "--shots") == 0) {
        options->shots_dir = argv[2];
        return true;
    }
    if (strcmp(argv[1], "--webcam") == 0) {
        options->webcam_name = argv[2];
        return true;
    }
    return false;
}

void open_window()
{
    SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_MSAA_4X_HINT | FLAG_VSYNC_HINT);
    InitWindow(1280, 800, "Pelvora");
    if (!IsWindowReady()) fatal("could not open a window");
}
