/*
 * Starts programs under test as forked children, collects what they print through two pipes, and
 * provides the file, picture and environment helpers around that. Child creation goes through
 * start, which leaves the parent holding the read ends in a Child. The reading functions then move
 * bytes from those descriptors into the Child's strings and set a descriptor to -1 once its stream
 * has ended, which the waiting loops use as their stop sign. A caller can drive a Child step by
 * step or let run_program do the whole cycle of start, read, kill on timeout and reap.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

// Only differences between two readings mean anything; changes to the wall clock do not affect
// them, so deadlines are built on this.
int64_t monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void apply_env(const std::vector<std::string>& env)
{
    for (const std::string& entry : env) {
        // The split is at the first '=', so "A=b=c" sets A to "b=c", while "DISPLAY=" has an empty
        // value and unsets DISPLAY.
        const size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        const std::string value = entry.substr(eq + 1);
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
}

// On a failed pipe or fork the returned pid is -1, which run_program turns into an exception.
static Child start(const std::vector<std::string>& env, const std::string& cwd, const std::function<void()>& body)
{
    int out_pipe[2], err_pipe[2];
    Child child;
    if (pipe(out_pipe) != 0) return child;
    if (pipe(err_pipe) != 0) return child;
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // its own flush.
    fflush(stdout);
    fflush(stderr);
    child.pid = fork();
    if (child.pid == 0) {
        // The child leads a new group whose id is its pid, so run_program can kill it and its
        // descendants with kill(-pid).
        setpgid(0, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Only 1 and 2 may hold the pipes: a daemon the child leaves behind
        // inherits every other descriptor, and would keep the output from
        // ever ending.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        apply_env(env);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        body();
        fflush(stdout);
        fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the test process.
        _exit(0);
    }
    // While the parent held a write end, reading would never report the end of the stream.
    close(out_pipe[1]);
    close(err_pipe[1]);
    child.out_fd = out_pipe[0];
    child.err_fd = err_pipe[0];
    return child;
}

Child fork_child(const std::vector<std::string>& env, const std::function<void()>& body)
{
    return start(env, "", body);
}

void exec_program(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp returns only on failure, so the lines after it are the error path.
    execvp(args[0], args.data());
    fprintf(stderr, "cannot run %s\n", args[0]);
    _exit(127);
}

Child spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& cwd)
{
    return start(env, cwd, [&argv]() { exec_program(argv); });
}

// Takes at most 4096 bytes from each stream per call, so callers loop. poll skips a descriptor of
// -1, which lets one stream end before the other.
void read_child(Child* child, double timeout_s)
{
    pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&child->out, &child->err};
    int* owners[2] = {&child->out_fd, &child->err_fd};
    if (fds[0].fd < 0 && fds[1].fd < 0) {
        // With both streams ended there is nothing to poll; sleeping keeps a caller's loop from
        // spinning.
        usleep((useconds_t)(timeout_s * 1e6));
        return;
    }
    if (poll(fds, 2, (int)(timeout_s * 1000)) <= 0) return;
    for (int i = 0; i < 2; i++) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            // Data left in the pipe after the writer has gone still arrives here; the zero-byte
            // read comes after it.
            sinks[i]->append(buffer, (size_t)n);
        } else {
            close(fds[i].fd);
            *owners[i] = -1;
        }
    }
}

void read_child_err(Child* child, double timeout_s)
{
    if (child->err_fd < 0) {
        usleep((useconds_t)(timeout_s * 1e6));
        return;
    }
    pollfd ready = {child->err_fd, POLLIN, 0};
    if (poll(&ready, 1, (int)(timeout_s * 1000)) != 1) return;
    char buffer[4096];
    const ssize_t n = read(child->err_fd, buffer, sizeof buffer);
    if (n > 0) {
        child->err.append(buffer, (size_t)n);
    } else {
        close(child->err_fd);
        child->err_fd = -1;
    }
}

std::string wait_for_line(Child* child, const std::string& part, double timeout_s)
{
    const int64_t deadline = monotonic_ns() + (int64_t)(timeout_s * 1e9);
    for (;;) {
        size_t end;
        // Lines without the text are passed over for good, and an unfinished line waits for its
        // newline. With "a\nready 1\nre" and "ready", this returns "ready 1" and leaves out_seen
        // at 10, before "re".
        while ((end = child->out.find('\n', child->out_seen)) != std::string::npos) {
            const std::string line = child->out.substr(child->out_seen, end - child->out_seen);
            child->out_seen = end + 1;
            if (line.find(part) != std::string::npos) return line;
        }
        const int64_t left = deadline - monotonic_ns();
        if (left <= 0) return "";
        if (child->out_fd < 0 && child->err_fd < 0) return "";
        // Reading both streams keeps the child from blocking on a full standard error pipe.
        read_child(child, left * 1e-9 < 0.05 ? left * 1e-9 : 0.05);
    }
}

int wait_child(Child* child, double timeout_s)
{
    const int64_t deadline = monotonic_ns() + (int64_t)(timeout_s * 1e9);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child->pid, &status, WNOHANG);
        // Output is drained until both streams close before the status is returned; pid becomes
        // -1, so a later kill_child does nothing.
        if (done == child->pid) {
            while (child->out_fd >= 0 || child->err_fd >= 0) read_child(child, 0.2);
            child->pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (monotonic_ns() > deadline) return -1;
        // Reading between checks matters: a child stuck writing to a full pipe would never end.
        read_child(child, 0.02);
    }
}

// Signals the child alone, not its group. Unread output is dropped, but out and err keep what was
// read.
void kill_child(Child* child)
{
    if (child->pid <= 0) return;
    kill(child->pid, SIGKILL);
    int status;
    waitpid(child->pid, &status, 0);
    child->pid = -1;
    for (int* fd : {&child->out_fd, &child->err_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

bool still_running(Child* child)
{
    int status;
    return waitpid(child->pid, &status, WNOHANG) == 0;
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options)
{
    Child child = spawn_child(argv, options.env, options.cwd);
    if (child.pid < 0) throw std::runtime_error("could not start " + argv[0]);
    RunResult result{0, false, false, "", ""};
    const int64_t deadline = monotonic_ns() + (int64_t)(options.timeout_s * 1e9);
    // The loop runs until both streams end, not until the program exits, so a descendant holding
    // them open prolongs it up to the timeout.
    while (child.out_fd >= 0 || child.err_fd >= 0) {
        const int64_t left = deadline - monotonic_ns();
        if (left <= 0) {
            result.timed_out = true;
            kill(-child.pid, SIGKILL);
            break;
        }
        read_child(&child, left * 1e-9);
        if (!options.stop_on_output.empty() && !result.stopped &&
            child.out.find(options.stop_on_output) != std::string::npos) {
            // No break here: the loop goes on to collect what was written before the kill.
            result.stopped = true;
            kill(-child.pid, SIGKILL);
        }
    }
    for (int* fd : {&child.out_fd, &child.err_fd})
        if (*fd >= 0) close(*fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // A run ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = child.out;
    result.err = child.err;
    return result;
}

void run_or_fail(const std::vector<std::string>& argv)
{
    const RunResult r = run_program(argv);
    std::string command;
    for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
    // ASSERT_EQ returns from this function only; the calling test carries on.
    ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
}

std::string make_temp_dir(const std::string& tag)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelvora-" + tag + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    return name.data();
}

bool file_exists(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// A folder that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void copy_program(const std::string& exe, const std::string& dir)
{
    std::string assets = exe.substr(0, exe.rfind('/')) + "/assets";
    for (const std::vector<std::string>& argv : {std::vector<std::string>{"cp", exe, dir + "/"},
                                                 std::vector<std::string>{"cp", "-r", assets, dir + "/"}}) {
        const RunResult r = run_program(argv);
        // The second-to-last argument is the source in both commands.
        if (r.status != 0) throw std::runtime_error("could not copy " + argv[argv.size() - 2] + ": " + r.err);
    }
}

// Pixels are converted to four channels whatever the file holds. On failure rgba is left as it
// was.
bool load_png(const std::string& path, Picture* picture)
{
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &picture->width, &picture->height, &channels, 4);
    if (!data) return false;
    picture->rgba.assign(data, data + (size_t)picture->width * picture->height * 4);
    stbi_image_free(data);
    return true;
}

// An empty value counts as unset.
std::string env_path(const char* name)
{
    const char* value = getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string("environment variable not set: ") + name);
    return value;
}
