#include "fixtures.h"

#include <ctype.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <spa/param/video/raw.h>

const char* const FACE_PHOTO = "/usr/share/doc/facedetect/examples/grace_hopper_512x512.jpg";
const char* const NO_FACE_PHOTO = "/usr/share/doc/facedetect/examples/640px-IceBlockNearJoekullsarlon.jpg";

const FormatCase FORMAT_CASES[9] = {
    {"YUY2", SPA_VIDEO_FORMAT_YUY2}, {"I420", SPA_VIDEO_FORMAT_I420}, {"NV12", SPA_VIDEO_FORMAT_NV12},
    {"RGB", SPA_VIDEO_FORMAT_RGB},   {"BGR", SPA_VIDEO_FORMAT_BGR},   {"RGBx", SPA_VIDEO_FORMAT_RGBx},
    {"BGRx", SPA_VIDEO_FORMAT_BGRx}, {"RGBA", SPA_VIDEO_FORMAT_RGBA}, {"BGRA", SPA_VIDEO_FORMAT_BGRA},
};

static int64_t up2(int64_t n) { return (n + 1) / 2 * 2; }
static int64_t up4(int64_t n) { return (n + 3) / 4 * 4; }

GstLayout gst_layout(uint32_t format, int64_t w, int64_t h)
{
    GstLayout l = {};
    l.plane_count = 1;
    l.rows[0] = h;
    switch (format) {
    case SPA_VIDEO_FORMAT_YUY2: l.stride[0] = up4(2 * w); l.row_bytes[0] = 2 * up2(w); break;
    case SPA_VIDEO_FORMAT_RGB:
    case SPA_VIDEO_FORMAT_BGR: l.stride[0] = up4(3 * w); l.row_bytes[0] = 3 * w; break;
    case SPA_VIDEO_FORMAT_I420:
        l.plane_count = 3;
        l.stride[0] = up4(w);
        l.stride[1] = l.stride[2] = up4(up2(w) / 2);
        l.offset[1] = l.stride[0] * up2(h);
        l.offset[2] = l.offset[1] + l.stride[1] * (up2(h) / 2);
        l.row_bytes[0] = w;
        l.row_bytes[1] = l.row_bytes[2] = up2(w) / 2;
        l.rows[1] = l.rows[2] = up2(h) / 2;
        l.size = l.offset[2] + l.stride[2] * l.rows[2];
        return l;
    case SPA_VIDEO_FORMAT_NV12:
        l.plane_count = 2;
        l.stride[0] = l.stride[1] = up4(w);
        l.offset[1] = l.stride[0] * up2(h);
        l.row_bytes[0] = w;
        l.row_bytes[1] = up2(w);
        l.rows[1] = up2(h) / 2;
        l.size = l.offset[1] + l.stride[1] * l.rows[1];
        return l;
    default: l.stride[0] = 4 * w; l.row_bytes[0] = 4 * w; break;
    }
    l.size = l.stride[0] * h;
    return l;
}

static std::vector<uint8_t> run_gst(const std::string& pipeline_tail)
{
    char path[] = "/tmp/pelvora-gst.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    const std::string command = "gst-launch-1.0 -q " + pipeline_tail + " ! filesink location=" +
                                path + " >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (system(command.c_str()) == 0) {
        FILE* file = fopen(path, "rb");
        if (file) {
            uint8_t chunk[65536];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            fclose(file);
        }
    }
    unlink(path);
    return bytes;
}

static std::string decode_to(const char* photo, const char* format, int width, int height)
{
    return std::string("filesrc location=") + photo +
           " ! decodebin ! videoconvert ! videoscale ! video/x-raw,format=" + format +
           ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",pixel-aspect-ratio=1/1";
}

std::vector<uint8_t> gst_frame(const char* photo, const char* format, int width, int height)
{
    return run_gst(decode_to(photo, format, width, height));
}

std::vector<uint8_t> gst_reference(const std::vector<uint8_t>& frame, const char* format, int width,
                                   int height, int out_width, int out_height)
{
    char path[] = "/tmp/pelvora-frame.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, frame.data(), frame.size()) == (ssize_t)frame.size();
    close(fd);
    std::string lower = format;
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    std::vector<uint8_t> reference;
    if (written)
        reference = run_gst(std::string("filesrc location=") + path + " ! rawvideoparse format=" + lower +
                            " width=" + std::to_string(width) + " height=" + std::to_string(height) +
                            " framerate=1/1 ! videoconvert ! videoscale method=bilinear" +
                            " ! video/x-raw,format=BGR,width=" + std::to_string(out_width) +
                            ",height=" + std::to_string(out_height) + ",pixel-aspect-ratio=1/1");
    unlink(path);
    return reference;
}

BlockSet gst_blocks(const std::vector<uint8_t>& frame, uint32_t format, int width, int height)
{
    const GstLayout l = gst_layout(format, width, height);
    BlockSet set;
    for (int32_t i = 0; i < l.plane_count; i++) {
        const int64_t end = i + 1 < l.plane_count ? l.offset[i + 1] : l.size;
        DataBlock block = {};
        block.data = frame.data() + l.offset[i];
        block.max_size = (uint32_t)(end - l.offset[i]);
        block.size = block.max_size;
        block.stride = (int32_t)l.stride[i];
        set.blocks.push_back(block);
    }
    set.buffer = {format, (uint32_t)width, (uint32_t)height, (uint32_t)set.blocks.size(),
                  set.blocks.data()};
    return set;
}

std::vector<uint8_t> convert(const CameraBuffer& buffer, int32_t* out_height)
{
    PictureLayout layout;
    *out_height = 0;
    if (!layout_picture(buffer, &layout)) return {};
    std::vector<uint8_t> bgr((size_t)layout.out_height * PICTURE_ROW_BYTES);
    convert_picture(layout, bgr.data());
    *out_height = layout.out_height;
    return bgr;
}

int64_t monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void apply_env(const std::vector<std::string>& env)
{
    for (const std::string& entry : env) {
        const size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        const std::string value = entry.substr(eq + 1);
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
    }
}

static Child start(const std::vector<std::string>& env, const std::function<void()>& body)
{
    int out_pipe[2], err_pipe[2];
    Child child;
    if (pipe(out_pipe) != 0) return child;
    if (pipe(err_pipe) != 0) return child;
    fflush(stdout);
    fflush(stderr);
    child.pid = fork();
    if (child.pid == 0) {
        setpgid(0, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        apply_env(env);
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    child.out_fd = out_pipe[0];
    child.err_fd = err_pipe[0];
    return child;
}

Child fork_child(const std::vector<std::string>& env, const std::function<void()>& body)
{
    return start(env, body);
}

Child spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    return start(env, [&argv]() {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    });
}

void read_child(Child* child, double timeout_s)
{
    pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&child->out, &child->err};
    int* owners[2] = {&child->out_fd, &child->err_fd};
    if (fds[0].fd < 0 && fds[1].fd < 0) {
        usleep((useconds_t)(timeout_s * 1e6));
        return;
    }
    if (poll(fds, 2, (int)(timeout_s * 1000)) <= 0) return;
    for (int i = 0; i < 2; i++) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, (size_t)n);
        } else {
            close(fds[i].fd);
            *owners[i] = -1;
        }
    }
}

std::string wait_for_line(Child* child, const std::string& part, double timeout_s)
{
    const int64_t deadline = monotonic_ns() + (int64_t)(timeout_s * 1e9);
    for (;;) {
        size_t end;
        while ((end = child->out.find('\n', child->out_seen)) != std::string::npos) {
            const std::string line = child->out.substr(child->out_seen, end - child->out_seen);
            child->out_seen = end + 1;
            if (line.find(part) != std::string::npos) return line;
        }
        const int64_t left = deadline - monotonic_ns();
        if (left <= 0) return "";
        if (child->out_fd < 0 && child->err_fd < 0) return "";
        read_child(child, left * 1e-9 < 0.05 ? left * 1e-9 : 0.05);
    }
}

int wait_child(Child* child, double timeout_s)
{
    const int64_t deadline = monotonic_ns() + (int64_t)(timeout_s * 1e9);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid) {
            while (child->out_fd >= 0 || child->err_fd >= 0) read_child(child, 0.2);
            child->pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (monotonic_ns() > deadline) return -1;
        read_child(child, 0.02);
    }
}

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

bool press_escape()
{
    return system("xdotool search --sync --onlyvisible --name '^Pelvora$' windowfocus --sync key Escape"
                  " >/dev/null 2>&1") == 0;
}

RunGuard::~RunGuard()
{
    kill_child(&program);
    kill_child(&camera);
    stop_session(session);
}

static std::string scripts_dir() { return std::string(PELVORA_SOURCE_DIR) + "/scripts"; }

bool start_session(Session* session)
{
    char dir[] = "/tmp/pelvora-session.XXXXXX";
    if (!mkdtemp(dir)) return false;
    session->dir = dir;
    const std::string command = scripts_dir() + "/pipewire-session.sh start " + dir;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    char line[1024];
    session->env = {"PIPEWIRE_REMOTE=", "XDG_CONFIG_HOME=" + session->dir + "/config",
                    "XDG_STATE_HOME=" + session->dir + "/state"};
    while (fgets(line, sizeof line, out)) {
        std::string entry = line;
        while (!entry.empty() && entry.back() == '\n') entry.pop_back();
        if (!entry.empty()) session->env.push_back(entry);
    }
    return pclose(out) == 0;
}

void stop_session(const Session& session)
{
    if (session.dir.empty()) return;
    const std::string command = scripts_dir() + "/pipewire-session.sh stop " + session.dir +
                                " && rm -rf " + session.dir;
    if (system(command.c_str()) != 0) fprintf(stderr, "could not stop the session in %s\n", session.dir.c_str());
}

std::vector<std::string> no_daemon_env()
{
    char dir[] = "/tmp/pelvora-nodaemon.XXXXXX";
    if (!mkdtemp(dir)) return {};
    return {std::string("XDG_RUNTIME_DIR=") + dir, std::string("PIPEWIRE_RUNTIME_DIR=") + dir,
            "PIPEWIRE_REMOTE="};
}

Child start_camera(const Session& session, const std::string& name,
                   const std::vector<std::string>& photos, const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {scripts_dir() + "/virtual-camera.sh", "--tool",
                                     VIRTUAL_CAMERA_EXE, "--name", name};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), photos.begin(), photos.end());
    return spawn_child(argv, session.env);
}
