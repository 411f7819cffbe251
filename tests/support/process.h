// Running the real executables from tests: a child process with its output
// captured, and PNG pictures read back.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status;       // exit status, or 128 + signal number
    bool timed_out;
    bool stopped;     // ended by stop_on_output
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunOptions {
    std::string cwd;                     // "" for the test's own
    std::vector<std::string> set_env;    // "NAME=value"
    std::vector<std::string> unset_env;  // "NAME"
    double timeout_s = 120.0;
    // Ends the program (SIGKILL) as soon as its standard output holds this text.
    std::string stop_on_output;
};

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// A fresh directory under the temporary directory, removed by nothing.
std::string make_temp_dir(const std::string& tag);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // sorted names
// Copies the executable and its assets/ folder into dir.
void copy_program(const std::string& exe, const std::string& dir);

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, rows top to bottom
    const unsigned char* at(int x, int y) const { return &rgba[4 * ((size_t)y * width + x)]; }
};
bool load_png(const std::string& path, Picture* picture);

// Path of the executable under test, from the environment variable NAME set by CTest.
std::string env_path(const char* name);
