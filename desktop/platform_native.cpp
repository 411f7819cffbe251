#include "platform_native.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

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

// A display that takes the connection and never answers (a frozen
// compositor, a stale socket) keeps GLFW waiting for ever inside InitWindow.
// An alarm bounds that wait; it is called off once GLFW has created the
// window, the display having answered all it asked. The stop is made in the
// signal handler itself, so only calls safe there: write and _exit.
static const unsigned DISPLAY_WAIT_S = 10;

static void display_silent(int)
{
    static const char LINE[] = "could not open a window: the display does not answer\n";
    if (write(STDERR_FILENO, LINE, sizeof LINE - 1) < 0) _exit(1);
    _exit(1);
}

static void start_display_watch()
{
    struct sigaction action = {};
    action.sa_handler = display_silent;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(DISPLAY_WAIT_S);
}

static void display_answered()
{
    alarm(0);
    signal(SIGALRM, SIG_DFL);
}

// Docks and task switchers find a window's menu entry, and so its icon, by
// the window's Wayland app_id or X11 WM_CLASS. raylib offers no way to name
// the window, and it resets GLFW's window hints inside InitWindow just before
// it creates the window, so hints given beforehand are lost: the window would
// be "Pelvora" under X11 (GLFW's fallback, the title) and nameless under
// Wayland. The executables' link wraps raylib's one call of glfwCreateWindow
// (ld --wrap, see CMakeLists.txt) and the name goes in as the last hints.
#if defined(PELVORA_NAME_WINDOW)
extern "C" GLFWwindow* __real_glfwCreateWindow(int width, int height, const char* title,
                                               GLFWmonitor* monitor, GLFWwindow* share);
extern "C" GLFWwindow* __wrap_glfwCreateWindow(int width, int height, const char* title,
                                               GLFWmonitor* monitor, GLFWwindow* share)
{
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, PELVORA_DESKTOP_ID);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, PELVORA_DESKTOP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, PELVORA_DESKTOP_ID);
    GLFWwindow* window = __real_glfwCreateWindow(width, height, title, monitor, share);
    // What follows is the graphics driver's work (shaders compiled in
    // software on a machine without a GPU), which the bound must not cut.
    display_answered();
    return window;
}
#endif

void open_window()
{
    choose_platform();
    // No multisampling of the window's own: the scene is multisampled in a
    // framebuffer of the program's (scene_target.h).
    SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_VSYNC_HINT);
    start_display_watch();
    InitWindow(1280, 800, "Pelvora");
    display_answered();
    if (!IsWindowReady()) fatal("could not open a window");
}
