/*
 * Builds what the webcam tests run on: raw frames, buffers that describe them, and child processes
 * in a private PipeWire session. Frames come out of gst-launch through a temporary file and go
 * either to the converter in this process, by way of gst_blocks and convert, or to disk for the
 * virtual camera to play. plan_session makes the folder and environment that the daemon, the
 * cameras and stop_session share through Session, so it has to come first.
 */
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

#include <filesystem>
#include <sstream>
#include <system_error>

#include <spa/param/video/type-info.h>

// Runs the pipeline into a temporary file and returns the file's bytes. If gst-launch fails the
// result is empty, so a partly written frame does not reach a test.
static std::vector<uint8_t> run_gst(const std::string& pipeline_tail)
{
    char path[] = "/tmp/pelvora-gst.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    // mkstemp is used only to reserve a unique name; filesink opens the path itself.
    close(fd);
    // gst-launch takes the pipeline word by word: it would read one argument
    // holding all of it as a single element's name.
    std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
    // Splitting at white space means that no path or caps string in the pipeline may contain a
    // space.
    std::istringstream words(pipeline_tail + " ! filesink location=" + path);
    for (std::string word; words >> word;) argv.push_back(word);
    std::vector<uint8_t> bytes;
    if (run_program(argv).status == 0) {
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

// The square pixel aspect ratio makes videoscale add borders where the photo's shape differs from
// width x height; without it the scaler could stretch the picture and record that in the ratio.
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
    // A short write counts as a failure: rawvideoparse needs the whole frame, and the caller gets
    // an empty reference instead.
    const bool written = write(fd, frame.data(), frame.size()) == (ssize_t)frame.size();
    close(fd);
    // rawvideoparse names its formats in lower case, where caps use upper case: YUY2 becomes yuy2.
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

// The blocks point into `frame` and the buffer points into the set's own vector, so `frame` must
// outlive the set, and a copied set would still refer to the blocks of the first. `frame` must
// hold at least the layout's size in bytes; that is not checked here.
BlockSet gst_blocks(const std::vector<uint8_t>& frame, uint32_t format, int width, int height)
{
    const GstLayout l = gst_layout(format, width, height);
    BlockSet set;
    for (int32_t i = 0; i < l.plane_count; i++) {
        // A plane runs up to the start of the next one, the last up to the end of the frame. NV12
        // at 640x480 has its second plane at 307200 and a size of 460800, which gives blocks of
        // 307200 and 153600 bytes.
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

UnreadFormat unread_format(int n)
{
    for (const spa_type_info* t = spa_type_video_format; t->name; t++) {
        // The types up to ENCODED are not raw pictures. Neither these nor the formats in
        // FORMAT_NAMES use up a count of n, so n = 0 gives the first unread format.
        if (t->type <= SPA_VIDEO_FORMAT_ENCODED || find_format(t->type)) continue;
        // SPA's type names are paths separated by colons; the part after the last colon is the
        // short name.
        if (n-- == 0) return {strrchr(t->name, ':') + 1, t->type};
    }
    fprintf(stderr, "fixtures: SPA names too few raw formats that Pelvora does not read\n");
    abort();
}

std::vector<uint8_t> convert(const CameraBuffer& buffer, int32_t* out_height)
{
    PictureLayout layout;
    *out_height = 0;
    // The height stays 0 when the layout is refused, so callers can tell a dropped buffer by
    // either result.
    if (!layout_picture(buffer, &layout)) return {};
    std::vector<uint8_t> bgr((size_t)layout.out_height * PICTURE_ROW_BYTES);
    convert_picture(layout, bgr.data());
    *out_height = layout.out_height;
    return bgr;
}

bool press_escape()
{
    // One chained xdotool command: it waits for a visible window with exactly this title, then for
    // the focus to arrive, and only then sends the key, which goes to whichever window has the
    // focus.
    return run_program({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelvora$", "windowfocus", "--sync",
                        "key", "Escape"})
               .status == 0;
}

RunGuard::~RunGuard()
{
    // Clients go before the session, because stop_session takes down the daemon they are connected
    // to and deletes the folder they use.
    kill_child(&program);
    kill_child(&camera);
    stop_session(session);
}

static std::string scripts_dir() { return std::string(PELVORA_SOURCE_DIR) + "/scripts"; }

bool plan_session(Session* session)
{
    char dir[] = "/tmp/pelvora-session.XXXXXX";
    if (!mkdtemp(dir)) return false;
    session->dir = dir;
    session->env = {"PIPEWIRE_REMOTE=", "XDG_CONFIG_HOME=" + session->dir + "/config",
                    "XDG_STATE_HOME=" + session->dir + "/state", "XDG_RUNTIME_DIR=" + session->dir,
                    "PIPEWIRE_RUNTIME_DIR=" + session->dir};
    return true;
}

bool start_session(Session* session) { return plan_session(session) && start_daemon(session); }

bool kill_daemon(const Session& session)
{
    FILE* file = fopen((session.dir + "/pipewire.pid").c_str(), "r");
    int pid = 0;
    // The pid must be positive: kill would take 0 as the caller's own process group and -1 as
    // every process it may signal.
    const bool read = file && fscanf(file, "%d", &pid) == 1 && pid > 0;
    if (file) fclose(file);
    if (!read || kill(pid, SIGKILL) != 0) return false;
    // What is left (WirePlumber, the session bus) goes the usual way, so that
    // the daemon can be started again in the same folder.
    return run_program({scripts_dir() + "/pipewire-session.sh", "stop", session.dir}).status == 0;
}

bool start_daemon(Session* session)
{
    const RunResult started = run_program({scripts_dir() + "/pipewire-session.sh", "start", session->dir});
    fputs(started.err.c_str(), stderr);
    // Each non-empty line the script prints becomes one entry of the client environment. From
    // "A=1\n\nB=2" come A=1 and B=2: the blank line is skipped, and the last line counts even
    // without a newline.
    size_t start = 0;
    for (size_t end; (end = started.out.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) session->env.push_back(started.out.substr(start, end - start));
    if (start < started.out.size()) session->env.push_back(started.out.substr(start));
    return started.status == 0;
}

void stop_session(const Session& session)
{
    // An empty dir means no session was ever planned, as when a test ends early, so there is
    // nothing to stop.
    if (session.dir.empty()) return;
    const RunResult stopped = run_program({scripts_dir() + "/pipewire-session.sh", "stop", session.dir});
    std::error_code removed;
    // The folder is deleted only after a clean stop; otherwise it stays, and the message names it.
    // The error_code form keeps remove_all from throwing on a file system error, which matters
    // because ~RunGuard calls this.
    if (stopped.status == 0) std::filesystem::remove_all(session.dir, removed);
    if (stopped.status != 0 || removed)
        fprintf(stderr, "could not stop the session in %s\n%s", session.dir.c_str(), stopped.err.c_str());
}

std::vector<std::string> no_daemon_env()
{
    // A newly made directory has no PipeWire socket in it, so a client that looks there finds no
    // daemon even if the desktop runs one.
    char dir[] = "/tmp/pelvora-nodaemon.XXXXXX";
    if (!mkdtemp(dir)) return {};
    return {std::string("XDG_RUNTIME_DIR=") + dir, std::string("PIPEWIRE_RUNTIME_DIR=") + dir,
            "PIPEWIRE_REMOTE="};
}

Child start_camera_frame(const Session& session, const std::string& name,
                         const std::vector<std::vector<uint8_t>>& frames,
                         const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {VIRTUAL_CAMERA_EXE, "--name", name};
    argv.insert(argv.end(), options.begin(), options.end());
    for (size_t i = 0; i < frames.size(); i++) {
        // In the session's folder, which goes with the session.
        const std::string path = session.dir + "/frame-" + name + "-" + std::to_string(i) + ".raw";
        FILE* file = fopen(path.c_str(), "wb");
        const bool written = file && fwrite(frames[i].data(), 1, frames[i].size(), file) == frames[i].size();
        // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed
        // write too. Clearing the pointer sends both cases into the branch below.
        if (file && fclose(file) != 0) file = nullptr;
        if (!written || !file) {
            fprintf(stderr, "could not write %s\n", path.c_str());
            return {};
        }
        // Paths follow the options in the order of `frames`, which is the order the camera is
        // given them.
        argv.push_back(path);
    }
    return spawn_child(argv, session.env);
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
