// Capture over PipeWire. The stream runs on PipeWire's own thread; each
// picture is converted there at once and only the newest is kept for the
// watcher, which swaps it out under the lock.
//
// The connection to PipeWire is part of the session and may break: the
// daemon restarts, or a stream or its format fails. A broken connection is
// dropped whole (stream, registry watch, core) and made anew on the loop,
// after a wait that doubles with each try and starts again once pictures
// come; the context, and with it the loop, stays for the whole run.
#include "webcam.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include "convert.h"
#include "detect.h"
#include "format_names.h"
#include "offered_format.h"
#include "registry.h"

static void on_format(void* data, uint32_t id, const struct spa_pod* param);
static void on_picture(void* data);
static void on_stream_state(void* data, pw_stream_state old, pw_stream_state state, const char* error);
static void on_core_error(void* data, uint32_t id, int seq, int res, const char* message);
static void on_check(void* data, uint64_t expirations);
static void on_retry(void* data, uint64_t expirations);

// How often the stream looks at its links.
static const long CHECK_INTERVAL_NS = 200000000;
// The wait before a broken connection is made again: doubled with each try,
// back to the first once pictures come.
static const int64_t RETRY_WAIT_NS = 500000000;
static const int64_t RETRY_WAIT_MAX_NS = 8000000000;
// How long a stream connected afresh is left to the session manager to link
// before its silence counts: until then, the watcher is not told that no
// picture came, since the link may yet tell why (and a format refused on the
// connection before still stands).
static const int64_t LINK_GRACE_NS = 2000000000;
static const long GRACE_STEP_NS = 200000000;

// What the watcher takes, under the capture lock. The process ends with the
// PipeWire thread and the watcher still running: nothing here may have a
// destructor that runs under them, so the buffers are made once and never
// freed, and the lock needs no destruction.
struct Capture {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t arrived = {};  // made on first use, on the steady clock
    pthread_once_t arrived_once = PTHREAD_ONCE_INIT;
    bool fresh = false;
    std::vector<uint8_t>& latest = *new std::vector<uint8_t>();
    int32_t latest_height = 0;
    // What webcam_face answers when no picture comes.
    WebcamSituation silence = WEBCAM_NO_PIPEWIRE;
    bool settling = false;  // connected afresh, not linked yet: no answer yet
};

static Capture capture;

// The connection, PipeWire loop only (and webcam_open before the loop runs).
struct Connection {
    pw_thread_loop* loop;
    pw_context* context;
    pw_core* core;
    spa_hook core_listener;
    pw_stream* stream;
    spa_hook stream_listener;
    const char* target;  // the named camera, or null for any
    spa_video_info_raw format;
    uint8_t offered_buffer[1024];
    const spa_pod* offered;  // the EnumFormat parameter
    bool connected;          // the stream, as the named camera's rule leaves it
    int64_t connected_at;    // CLOCK_MONOTONIC nanoseconds
    bool broken;             // dropped at the next retry
    bool core_lost;          // broken with the core: PipeWire is away
    uint32_t sources_seen;   // the registry's count when it broke
    spa_source* retry_timer;
    int64_t retry_wait_ns;
    // Why the camera's last link failed (the link found no format, or we
    // refused the one it agreed), told while no picture comes even as the
    // connection is made again; WEBCAM_NO_PICTURE when it did not fail.
    WebcamSituation link_failure = WEBCAM_NO_PICTURE;
};

static Connection connection = {};

// The wait for a picture runs on the steady clock, not the wall clock.
static void make_arrived()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&capture.arrived, &attributes);
    pthread_condattr_destroy(&attributes);
}

static int64_t monotonic_now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// What a silence of the camera means: why its link failed, if it did, else
// whether PipeWire is there.
static void tell_watcher(WebcamSituation link_failure, bool settling)
{
    const WebcamSituation silence = link_failure != WEBCAM_NO_PICTURE ? link_failure
                                    : connection.core_lost             ? WEBCAM_NO_PIPEWIRE
                                                                       : WEBCAM_NO_PICTURE;
    pthread_mutex_lock(&capture.lock);
    capture.silence = silence;
    capture.settling = settling;
    pthread_mutex_unlock(&capture.lock);
}

static void build_offered()
{
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(connection.offered_buffer, sizeof connection.offered_buffer);
    connection.offered = build_offered_format(&builder);
}

static int connect_stream()
{
    const pw_stream_flags flags =
        (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    connection.connected = true;
    connection.connected_at = monotonic_now_ns();
    return pw_stream_connect(connection.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, &connection.offered, 1);
}

// Core, stream and registry watch; null, or why not.
static const char* make_connection()
{
    static const pw_core_events CORE_EVENTS = [] {
        pw_core_events events = {};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = on_core_error;
        return events;
    }();
    static const pw_stream_events STREAM_EVENTS = [] {
        pw_stream_events events = {};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = on_stream_state;
        events.param_changed = on_format;
        events.process = on_picture;
        return events;
    }();

    // A connection of our own, which outlives the named camera's stream
    // reconnections and keeps the registry in view while it is disconnected.
    connection.core = pw_context_connect(connection.context, nullptr, 0);
    if (!connection.core) return "PipeWire is not running";
    pw_core_add_listener(connection.core, &connection.core_listener, &CORE_EVENTS, nullptr);

    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_NODE_NAME, "Pelvora", PW_KEY_NODE_DESCRIPTION, "Pelvora", nullptr);
    if (connection.target) pw_properties_set(properties, PW_KEY_TARGET_OBJECT, connection.target);
    connection.stream = pw_stream_new(connection.core, "tovelin", properties);
    if (!connection.stream) return "PipeWire is not running";
    pw_stream_add_listener(connection.stream, &connection.stream_listener, &STREAM_EVENTS, nullptr);
    connection.format = {};

    if (!registry_watch(connection.core, connection.stream, connection.target)) return strerror(errno);
    const int r = connect_stream();
    if (r == -EHOSTDOWN) return "PipeWire is not running";
    if (r < 0) return strerror(-r);
    return nullptr;
}

static void drop_connection()
{
    registry_drop();
    if (connection.stream) pw_stream_destroy(connection.stream);
    connection.stream = nullptr;
    connection.connected = false;
    if (connection.core) {
        spa_hook_remove(&connection.core_listener);
        pw_core_disconnect(connection.core);
    }
    connection.core = nullptr;
}

static void arm_retry()
{
    timespec wait = {(time_t)(connection.retry_wait_ns / 1000000000), (long)(connection.retry_wait_ns % 1000000000)};
    pw_loop_update_timer(pw_thread_loop_get_loop(connection.loop), connection.retry_timer, &wait, nullptr, false);
    connection.retry_wait_ns =
        connection.retry_wait_ns * 2 < RETRY_WAIT_MAX_NS ? connection.retry_wait_ns * 2 : RETRY_WAIT_MAX_NS;
}

// Called from the core's and the stream's own events, which must not destroy
// them: the retry drops the connection. A stream that fails on a connection
// still alive (the session manager has no camera for it, or its format was
// refused) leaves PipeWire reached.
static void break_connection(bool core_lost)
{
    connection.core_lost = connection.core_lost || core_lost;
    if (connection.broken) {
        if (core_lost) tell_watcher(connection.link_failure, false);
        return;
    }
    connection.broken = true;
    connection.sources_seen = registry_sources_seen();
    tell_watcher(connection.link_failure, false);
    arm_retry();
}

static void on_retry(void*, uint64_t)
{
    drop_connection();
    if (make_connection()) {
        drop_connection();
        connection.core_lost = true;
        tell_watcher(connection.link_failure, false);
        arm_retry();
        return;
    }
    connection.broken = false;
    connection.core_lost = false;
    tell_watcher(connection.link_failure, true);
}

static void on_core_error(void*, uint32_t id, int, int res, const char*)
{
    // Errors of single requests come here too, some on the core itself: a
    // link bound as the session manager destroys it and then let go is
    // "unknown resource" to the daemon. Only a closed socket ends the
    // connection, as in PipeWire's own clients.
    if (id == PW_ID_CORE && res == -EPIPE) break_connection(true);
}

static void on_stream_state(void*, pw_stream_state, pw_stream_state state, const char* error)
{
    if (state != PW_STREAM_STATE_ERROR && !(state == PW_STREAM_STATE_UNCONNECTED && error)) return;
    // PipeWire 1.4 fails the stream too when its link finds no format, once
    // the session manager has destroyed the link: the stream was linked,
    // and no format came.
    if (connection.format.format == SPA_VIDEO_FORMAT_UNKNOWN &&
        registry_was_linked(pw_stream_get_node_id(connection.stream)))
        connection.link_failure = WEBCAM_UNREADABLE;
    break_connection(false);
}

extern "C" const char* webcam_open(const char* name, bool* retrying)
{
    *retrying = false;
    pthread_once(&capture.arrived_once, make_arrived);
    pw_init(nullptr, nullptr);
    connection.loop = pw_thread_loop_new("webcam", nullptr);
    if (!connection.loop) return strerror(errno);
    pw_loop* thread_loop = pw_thread_loop_get_loop(connection.loop);
    connection.context = pw_context_new(thread_loop, nullptr, 0);
    if (!connection.context) return strerror(errno);
    // Kept for the whole run, whatever becomes of the caller's string.
    connection.target = name ? strdup(name) : nullptr;
    connection.retry_wait_ns = RETRY_WAIT_NS;
    build_offered();

    connection.retry_timer = pw_loop_add_timer(thread_loop, on_retry, nullptr);
    if (!connection.retry_timer) return strerror(errno);
    spa_source* check_timer = pw_loop_add_timer(thread_loop, on_check, nullptr);
    if (!check_timer) return strerror(errno);
    timespec interval = {0, CHECK_INTERVAL_NS};
    pw_loop_update_timer(thread_loop, check_timer, &interval, &interval, false);

    const char* message = make_connection();
    if (message) {
        drop_connection();
        connection.broken = true;
        connection.core_lost = true;
        arm_retry();
    } else {
        tell_watcher(WEBCAM_NO_PICTURE, true);
    }
    const int r = pw_thread_loop_start(connection.loop);
    if (r < 0) return strerror(-r);
    *retrying = message != nullptr;
    return message;
}

// Tells the watcher whether a camera linked offers nothing we read, and
// keeps a named camera's stream on that camera.
static void on_check(void*, uint64_t)
{
    if (connection.broken) {
        // A camera plugged in while the stream waits to be made again is
        // taken up at once.
        if (!connection.core_lost && registry_sources_seen() != connection.sources_seen) {
            connection.sources_seen = registry_sources_seen();
            connection.retry_wait_ns = RETRY_WAIT_NS;
            timespec now = {0, 1};
            pw_loop_update_timer(pw_thread_loop_get_loop(connection.loop), connection.retry_timer, &now, nullptr, false);
        }
        return;
    }
    // A disconnected stream's old node id may already be another node's.
    const uint32_t own = connection.connected ? pw_stream_get_node_id(connection.stream) : SPA_ID_INVALID;
    const bool settling = connection.connected && !registry_linked(own) &&
                          monotonic_now_ns() - connection.connected_at < LINK_GRACE_NS;
    if (!registry_linked(own) && !settling) connection.link_failure = WEBCAM_NO_PICTURE;
    WebcamSituation failure = connection.link_failure;
    if (failure == WEBCAM_NO_PICTURE && registry_link_failed(own)) failure = WEBCAM_UNREADABLE;
    tell_watcher(failure, settling);
    if (!connection.target) return;

    const LinkAction action = registry_named_action(own, connection.connected, connection.connected_at,
                                                    monotonic_now_ns());
    if (action == LINK_KEEP) return;
    if (connection.connected) pw_stream_disconnect(connection.stream);
    connection.connected = false;
    if (action == LINK_CONNECT) connect_stream();
}

// A format is taken only if the conversion reads it; a refused one fails
// the stream with the reason, as PipeWire's own clients do, and the
// connection is made again after the retry's wait.
static void on_format(void*, uint32_t id, const struct spa_pod* param)
{
    if (id != SPA_PARAM_Format || param == nullptr) return;
    connection.format = {};
    const char* refusal = nullptr;
    if (!spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Format) ||
        spa_format_video_raw_parse(param, &connection.format) < 0) {
        refusal = "a format that does not parse";
    } else {
        if (!find_format(connection.format.format)) refusal = "a picture format the conversion does not read";
        else if (connection.format.size.width <= 1 || connection.format.size.height <= 1)
            refusal = "a picture size the conversion does not read";
    }
    if (refusal) {
        connection.format = {};
        connection.link_failure = WEBCAM_UNREADABLE;
        tell_watcher(connection.link_failure, false);
        pw_stream_set_error(connection.stream, -EINVAL, "%s", refusal);
        return;
    }
    connection.link_failure = WEBCAM_NO_PICTURE;

    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1];
    params[0] = (const spa_pod*)spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
    pw_stream_update_params(connection.stream, params, 1);
}

// Converts the buffer into the latest picture, unless it is to be dropped.
static void take_picture(const spa_buffer* source)
{
    // Another camera than the named one is never examined.
    if (connection.target && !registry_linked_to_target(pw_stream_get_node_id(connection.stream))) return;

    // At most three blocks are ever read, one a plane.
    const uint32_t block_count = source->n_datas < 3 ? source->n_datas : 3;
    DataBlock blocks[3] = {};
    for (uint32_t i = 0; i < block_count; i++) {
        const spa_data& d = source->datas[i];
        blocks[i].data = (const uint8_t*)d.data;
        blocks[i].max_size = d.maxsize;
        blocks[i].offset = d.chunk->offset;
        blocks[i].size = d.chunk->size;
        blocks[i].stride = d.chunk->stride;
        blocks[i].flags = d.chunk->flags;
    }
    CameraBuffer picture;
    picture.format = connection.format.format;
    picture.width = connection.format.size.width;
    picture.height = connection.format.size.height;
    picture.block_count = block_count;
    picture.blocks = blocks;
    PictureLayout layout;
    if (!layout_picture(picture, &layout)) return;
    // Pictures come: the connection works.
    connection.retry_wait_ns = RETRY_WAIT_NS;

    pthread_mutex_lock(&capture.lock);
    capture.latest.resize((size_t)layout.out_height * PICTURE_ROW_BYTES);
    convert_picture(layout, capture.latest.data());
    capture.latest_height = layout.out_height;
    capture.fresh = true;
    pthread_cond_signal(&capture.arrived);
    pthread_mutex_unlock(&capture.lock);
}

// Only the newest buffer is read; the older ones go back at once.
static void on_picture(void*)
{
    pw_stream* stream = connection.stream;
    pw_buffer* held = pw_stream_dequeue_buffer(stream);
    if (!held) return;
    while (pw_buffer* newer = pw_stream_dequeue_buffer(stream)) {
        pw_stream_queue_buffer(stream, held);
        held = newer;
    }
    take_picture(held->buffer);
    pw_stream_queue_buffer(stream, held);
}

extern "C" WebcamSituation webcam_face(float* turn, float* up)
{
    static std::vector<uint8_t>& bgr = *new std::vector<uint8_t>();
    pthread_once(&capture.arrived_once, make_arrived);

    pthread_mutex_lock(&capture.lock);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    while (!capture.fresh) {
        pthread_cond_timedwait(&capture.arrived, &capture.lock, &deadline);
        if (capture.fresh) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            if (capture.settling) {
                deadline.tv_nsec += GRACE_STEP_NS;
                if (deadline.tv_nsec >= 1000000000) {
                    deadline.tv_sec++;
                    deadline.tv_nsec -= 1000000000;
                }
                continue;
            }
            const WebcamSituation why = capture.silence;
            pthread_mutex_unlock(&capture.lock);
            return why;
        }
    }
    capture.latest.swap(bgr);
    const int32_t height = capture.latest_height;
    capture.fresh = false;
    pthread_mutex_unlock(&capture.lock);

    return face_detect(bgr.data(), PICTURE_WIDTH, height, turn, up) == 1 ? WEBCAM_FACE : WEBCAM_NO_FACE;
}
