// Helpers of the capture and watcher tests: raw frames made by GStreamer from
// real photos, and a private PipeWire session with a virtual camera in it
// (child processes come from process.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "convert.h"
#include "format_names.h"
#include "gst_layout.h"
#include "photo.h"  // FACE_PHOTO and NO_FACE_PHOTO
#include "process.h"

// One frame of `photo` in `format` at width x height, letterboxed, made by
// gst-launch's videoconvert and videoscale; empty on failure.
std::vector<uint8_t> gst_frame(const char* photo, const char* format, int width, int height);
// A raw frame converted by GStreamer's videoconvert to BGR and scaled by its
// videoscale to out_width x out_height: an independent reference for the
// conversion.
std::vector<uint8_t> gst_reference(const std::vector<uint8_t>& frame, const char* format, int width,
                                   int height, int out_width, int out_height);

// A buffer in GStreamer's layout, one block a plane, with the chunk strides given.
struct BlockSet {
    std::vector<DataBlock> blocks;
    CameraBuffer buffer;
};
BlockSet gst_blocks(const std::vector<uint8_t>& frame, uint32_t format, int width, int height);

// A raw format the capture does not read, for the cameras Pelvora cannot
// read: the n-th of SPA's raw video formats, in SPA's order, that no row of
// FORMAT_NAMES names. Its name is the one the virtual camera's --format takes.
struct UnreadFormat {
    std::string name;
    uint32_t id;
};
UnreadFormat unread_format(int n);

// Converts through the product's path; empty when the buffer is dropped.
std::vector<uint8_t> convert(const CameraBuffer& buffer, int32_t* out_height);

// Escape from the keyboard, as a user would press it in the Pelvora window;
// false when xdotool could not.
bool press_escape();

// A private pipewire + wireplumber through scripts/pipewire-session.sh.
struct Session {
    std::string dir;
    std::vector<std::string> env;  // what a client in it needs
};
bool start_session(Session* session);
void stop_session(const Session& session);
// A session's folder and client environment with no daemon in it yet, for a
// client started before PipeWire; start_daemon then starts it there.
bool plan_session(Session* session);
bool start_daemon(Session* session);
// The daemon killed (SIGKILL, as a crash), WirePlumber going with it; its
// clients, the cameras among them, lose their connection.
bool kill_daemon(const Session& session);

// Whatever assertion ends a test, its processes and its session go with it.
struct RunGuard {
    Session session;
    Child camera;
    Child program;
    ~RunGuard();
};

// A directory where no PipeWire daemon runs, for the "not running" cases.
std::vector<std::string> no_daemon_env();

// scripts/virtual-camera.sh playing `photos` as node `name`.
Child start_camera(const Session& session, const std::string& name,
                   const std::vector<std::string>& photos, const std::vector<std::string>& options);
// The virtual camera playing `frames`, raw bytes in the format and size that
// `options` give it (YUY2 640x480 without them), as node `name`: a test that
// compares what arrives with the frame converted directly gives both sides
// the same bytes, which two runs of GStreamer on one photo need not make.
Child start_camera_frame(const Session& session, const std::string& name,
                         const std::vector<std::vector<uint8_t>>& frames,
                         const std::vector<std::string>& options);
