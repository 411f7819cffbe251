#include "screenshot.h"

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <raylib.h>
#include <rlgl.h>

#include "fatal.h"

// The permissions a file made by this process gets, read while start-up is
// still single-threaded: umask can only be read by setting it, and other
// threads (Mesa's among them) may create files later.
static mode_t picture_mode = 0644;
// The folder as the command line gave it, for the pictures' names in
// messages, and the folder the program started in, before a relative one,
// for the files themselves ("" before an absolute one).
static const char* shots_folder = "";
static std::string started_in;

void screenshot_start(const char* shots_dir)
{
    signal(SIGXFSZ, SIG_IGN);
    const mode_t mask = umask(0);
    umask(mask);
    picture_mode = 0666 & ~mask;
    shots_folder = shots_dir;
    if (shots_dir[0] == '/') return;
    // Where the working folder has gone, a relative name is all there is:
    // the pictures then fail to save under it.
    std::vector<char> folder(4096);
    const char* found = nullptr;
    while ((found = getcwd(folder.data(), folder.size())) == nullptr && errno == ERANGE) folder.resize(2 * folder.size());
    if (found != nullptr) started_in = std::string(found) + "/";
}

static bool write_all(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes would only repeat for ever.
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Writes size bytes as the file path through a temporary file beside it,
// renamed onto path once written, synced to the disk and closed. False on
// any failure, with nothing left under path or under the temporary name.
static bool write_whole_file(const std::string& path, const unsigned char* data, size_t size)
{
    // Beside the final name, so that the rename stays within one file system;
    // hidden, so that nothing takes it for a picture while it is written.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;

    // mkstemp makes the file private; the picture gets the permissions any
    // newly created file of this process would.
    bool written = fchmod(fd, picture_mode) == 0 && write_all(fd, data, size) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(temp.data(), path.c_str()) == 0) return true;
    unlink(temp.data());
    return false;
}

void save_shot(int64_t frame_number, std::string* name)
{
    rlDrawRenderBatchActive();
    Image picture = LoadImageFromScreen();
    char number[32];
    snprintf(number, sizeof number, "/shot_%03lld.png", (long long)frame_number);
    *name = std::string(shots_folder) + number;

    // Encoded whole in memory first: raylib's own file export reports
    // success after a short write.
    int size = 0;
    unsigned char* png = ExportImageToMemory(picture, ".png", &size);
    if (png == nullptr || size <= 0 || !write_whole_file(started_in + *name, png, (size_t)size))
        fatal("could not save %s", name->c_str());
    MemFree(png);
    UnloadImage(picture);
    TraceLog(LOG_INFO, "FILEIO: [%s] Image exported successfully", name->c_str());
}
