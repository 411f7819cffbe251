// Running the real executables from tests: child processes with their
// output read while they run or captured to the end, and PNG pictures read
// back. Environment entries are "NAME=value" to set NAME, "NAME=" to unset it.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

int64_t monotonic_ns();

// Applies env entries to this process.
void apply_env(const std::vector<std::string>& env);

struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out;  // standard output read so far
    std::string err;  // standard error read so far
    size_t out_seen = 0;  // how far wait_for_line has looked
};

// Runs body() in a forked child of its own process group, with its standard
// output and error piped back and env applied in it.
Child fork_child(const std::vector<std::string>& env, const std::function<void()>& body);
// Runs the program in place of this process (a fork_child body that sets
// up more first); exit status 127 when it cannot.
[[noreturn]] void exec_program(const std::vector<std::string>& argv);
// Starts a program the same way, in cwd unless that is "".
Child spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& cwd = "");
// Reads what has arrived, waiting up to timeout_s for more.
void read_child(Child* child, double timeout_s);
// The same for standard error alone, leaving standard output to fill up.
void read_child_err(Child* child, double timeout_s);
// The next line of standard output, after those already returned, that
// contains `part`; "" when none came within timeout_s.
std::string wait_for_line(Child* child, const std::string& part, double timeout_s);
// Waits for the child to end; its status, 128 + signal, or -1 on timeout.
int wait_child(Child* child, double timeout_s);
void kill_child(Child* child);
// Whether the child has not ended yet (a child that has ended is reaped).
bool still_running(Child* child);

struct RunResult {
    int status;       // exit status, or 128 + signal number
    bool timed_out;
    bool stopped;     // ended by stop_on_output
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunOptions {
    std::string cwd;               // "" for the test's own
    std::vector<std::string> env;  // "NAME=value" or "NAME="
    double timeout_s = 120.0;
    // Ends the program (SIGKILL) as soon as its standard output holds this text.
    std::string stop_on_output;
};

// Runs the program to its end, or until the timeout or stop_on_output ends
// its whole process group.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});
// Runs the program with run_program's defaults; a test failure, showing the
// command and its standard error, unless it ends with status 0.
void run_or_fail(const std::vector<std::string>& argv);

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
