// The command line and the window.
#pragma once

// Both fields point into the argument vector, or at "" when absent.
struct Options {
    const char* shots_dir;
    const char* webcam_name;
};

constexpr const char* USAGE = "usage: pelvora [--shots DIR | --webcam NAME]";

// False when the command line does not fit the grammar, or names an empty
// folder for the pictures.
bool parse_options(int argc, const char* const* argv, Options* options);
inline bool screenshot_mode(const Options& options) { return options.shots_dir[0] != '\0'; }

// Opens the 1280 x 800 window, or makes the fatal stop "could not open a window".
void open_window();
