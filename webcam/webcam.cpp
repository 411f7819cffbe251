// Capture over PipeWire. The stream runs on PipeWire's own thread; each
// picture is converted there at once and only the newest is kept for the
// watcher, which swaps it out under the lock.
//
// A named camera is held to by watching the registry. The session manager
// links a stream whose target is missing to the default camera instead, and
// once a stream sits on the default it lets it follow the default. So
// pictures count only while every link into the stream comes from the named
// node; the stream lets go of any other camera, and connects afresh (a new
// node, with no history for the session manager) while the named camera is
// there but not linked.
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
#include <spa/utils/string.h>

#include "convert.h"
#include "detect.h"
#include "offered_format.h"

static void on_format(void* data, uint32_t id, const struct spa_pod* param);
static void on_picture(void* data);
static void on_global(void* data, uint32_t id, uint32_t permissions, const char* type,
                      uint32_t version, const struct spa_dict* props);
static void on_global_remove(void* data, uint32_t id);
static void on_check(void* data, uint64_t expirations);

// What the registry tells of nodes and links, kept only for a named camera.
struct NodeEntry {
    uint32_t id;
    std::string name;    // node.name
    std::string serial;  // object.serial
    bool source;         // a camera or another stream of pictures
};

struct LinkEntry {
    uint32_t id;
    uint32_t output_node;
    uint32_t input_node;
};

// How often a named camera's stream looks whether it is linked right.
static const long CHECK_INTERVAL_NS = 200000000;
// How long a fresh connection is left to the session manager to link
// before the stream connects once more; doubled after each try that brings
// no link (a node of that name that is no camera would otherwise have the
// stream reconnect twice a second for ever), back to the first when the
// named camera is linked or a node of its name appears.
static const int64_t LINK_WAIT_NS = 500000000;
static const int64_t LINK_WAIT_MAX_NS = 8000000000;

// The process ends with the PipeWire thread and the watcher still running:
// nothing here may have a destructor that runs under them, so the buffers and
// tables are made once and never freed, and the lock needs no destruction.
static pw_thread_loop* loop = nullptr;
static pw_stream* stream = nullptr;
static spa_hook stream_listener;
static spa_video_info_raw format = {};
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived;
static pthread_once_t arrived_once = PTHREAD_ONCE_INIT;
static bool fresh = false;
static std::vector<uint8_t>& latest = *new std::vector<uint8_t>();
static int32_t latest_height = 0;

// Loop thread only, past webcam_open.
static uint8_t offered_buffer[1024];
static const spa_pod* offered = nullptr;  // the EnumFormat parameter
static std::string& target = *new std::string();  // node.name or object.serial; empty: any
static pw_registry* registry = nullptr;
static spa_hook registry_listener;
static std::vector<NodeEntry>& nodes = *new std::vector<NodeEntry>();
static std::vector<LinkEntry>& links = *new std::vector<LinkEntry>();
static bool connected = false;
static int64_t connected_at = 0;  // CLOCK_MONOTONIC nanoseconds
static int64_t link_wait_ns = LINK_WAIT_NS;

// The wait for a picture runs on the steady clock, not the wall clock.
static void make_arrived()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&arrived, &attributes);
    pthread_condattr_destroy(&attributes);
}

static int64_t monotonic_now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int connect_stream()
{
    const pw_stream_flags flags =
        (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    connected = true;
    connected_at = monotonic_now_ns();
    return pw_stream_connect(stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, &offered, 1);
}

extern "C" const char* webcam_open(const char* name)
{
    static pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.param_changed = on_format;
    events.process = on_picture;
    static pw_registry_events registry_events = {};
    registry_events.version = PW_VERSION_REGISTRY_EVENTS;
    registry_events.global = on_global;
    registry_events.global_remove = on_global_remove;
    pthread_once(&arrived_once, make_arrived);

    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("webcam", nullptr);
    if (!loop) return strerror(errno);
    pw_loop* thread_loop = pw_thread_loop_get_loop(loop);

    // A connection of our own, which outlives the stream's reconnections and
    // keeps the registry in view while the stream is disconnected.
    pw_context* context = pw_context_new(thread_loop, nullptr, 0);
    if (!context) return strerror(errno);
    pw_core* core = pw_context_connect(context, nullptr, 0);
    if (!core) return "PipeWire is not running";

    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_NODE_NAME, "Pelvora", PW_KEY_NODE_DESCRIPTION, "Pelvora", nullptr);
    if (name) {
        target = name;
        pw_properties_set(properties, PW_KEY_TARGET_OBJECT, name);
    }
    stream = pw_stream_new(core, "tovelin", properties);
    if (!stream) return "PipeWire is not running";
    pw_stream_add_listener(stream, &stream_listener, &events, nullptr);

    spa_pod_builder builder = SPA_POD_BUILDER_INIT(offered_buffer, sizeof offered_buffer);
    offered = build_offered_format(&builder);

    if (!target.empty()) {
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        if (!registry) return strerror(errno);
        pw_registry_add_listener(registry, &registry_listener, &registry_events, nullptr);
        spa_source* check_timer = pw_loop_add_timer(thread_loop, on_check, nullptr);
        if (!check_timer) return strerror(errno);
        timespec interval = {0, CHECK_INTERVAL_NS};
        pw_loop_update_timer(thread_loop, check_timer, &interval, &interval, false);
    }

    int r = connect_stream();
    if (r == -EHOSTDOWN) return "PipeWire is not running";
    if (r < 0) return strerror(-r);
    r = pw_thread_loop_start(loop);
    if (r < 0) return strerror(-r);
    return nullptr;
}

static bool is_target(const NodeEntry& node) { return node.name == target || node.serial == target; }

static const NodeEntry* find_node(uint32_t id)
{
    for (const NodeEntry& node : nodes)
        if (node.id == id) return &node;
    return nullptr;
}

// Whether the stream is linked, and from the named camera alone. While the
// session manager moves the stream, the old link and the new one can both be
// there for a moment: one link from elsewhere is enough to refuse.
static bool linked_to_target(uint32_t own, bool* linked_elsewhere)
{
    bool linked = false;
    *linked_elsewhere = false;
    if (own == SPA_ID_INVALID) return false;
    for (const LinkEntry& link : links) {
        if (link.input_node != own) continue;
        const NodeEntry* source = find_node(link.output_node);
        if (source && is_target(*source)) linked = true;
        else *linked_elsewhere = true;
    }
    return linked && !*linked_elsewhere;
}

static void on_global(void*, uint32_t id, uint32_t, const char* type, uint32_t,
                      const struct spa_dict* props)
{
    if (!props) return;
    if (spa_streq(type, PW_TYPE_INTERFACE_Node)) {
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        const char* serial = spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL);
        const char* media_class = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
        const bool source = spa_strstartswith(media_class, "Video/Source") ||
                            spa_streq(media_class, "Stream/Output/Video");
        nodes.push_back({id, name ? name : "", serial ? serial : "", source});
        if (is_target(nodes.back())) link_wait_ns = LINK_WAIT_NS;
    } else if (spa_streq(type, PW_TYPE_INTERFACE_Link)) {
        LinkEntry link = {id, 0, 0};
        if (spa_atou32(spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE), &link.output_node, 10) &&
            spa_atou32(spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE), &link.input_node, 10))
            links.push_back(link);
    }
}

static void on_global_remove(void*, uint32_t id)
{
    for (size_t i = nodes.size(); i-- > 0;)
        if (nodes[i].id == id) nodes.erase(nodes.begin() + (ptrdiff_t)i);
    for (size_t i = links.size(); i-- > 0;)
        if (links[i].id == id) links.erase(links.begin() + (ptrdiff_t)i);
}

// Lets go of any camera but the named one, and connects again while the
// named one is there and not linked (the session manager may have passed the
// stream over, or put it on another camera, before the camera was ready).
// Only a source of pictures counts as there: a stream cannot be linked to
// anything else, and would be connected again and again in vain.
static void on_check(void*, uint64_t)
{
    // A disconnected stream's old node id may already be another node's.
    const uint32_t own = connected ? pw_stream_get_node_id(stream) : SPA_ID_INVALID;
    bool linked_elsewhere = false;
    if (linked_to_target(own, &linked_elsewhere)) {
        link_wait_ns = LINK_WAIT_NS;
        return;
    }
    if (connected && linked_elsewhere) {
        pw_stream_disconnect(stream);
        connected = false;
    }
    bool present = false;
    for (const NodeEntry& node : nodes)
        if (node.source && node.id != own && is_target(node)) present = true;
    if (!present || monotonic_now_ns() - connected_at < link_wait_ns) return;
    if (connected) pw_stream_disconnect(stream);
    connect_stream();
    link_wait_ns = link_wait_ns * 2 < LINK_WAIT_MAX_NS ? link_wait_ns * 2 : LINK_WAIT_MAX_NS;
}

static void on_format(void*, uint32_t id, const struct spa_pod* param)
{
    if (id != SPA_PARAM_Format || param == nullptr) return;
    format = {};
    if (!spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Format)) return;
    if (spa_format_video_raw_parse(param, &format) < 0) {
        format = {};
        return;
    }

    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1];
    params[0] = (const spa_pod*)spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
    pw_stream_update_params(stream, params, 1);
}

static void on_picture(void*)
{
    pw_buffer* held = pw_stream_dequeue_buffer(stream);
    if (!held) return;
    while (pw_buffer* newer = pw_stream_dequeue_buffer(stream)) {
        pw_stream_queue_buffer(stream, held);
        held = newer;
    }
    // Another camera than the named one is never examined.
    bool linked_elsewhere = false;
    if (!target.empty() && !linked_to_target(pw_stream_get_node_id(stream), &linked_elsewhere)) {
        pw_stream_queue_buffer(stream, held);
        return;
    }

    // At most three blocks are ever read, one a plane.
    const spa_buffer* source = held->buffer;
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
    const CameraBuffer picture = {format.format, format.size.width, format.size.height,
                                  block_count, blocks};
    PictureLayout layout;
    if (!layout_picture(picture, &layout)) {
        pw_stream_queue_buffer(stream, held);
        return;
    }

    pthread_mutex_lock(&lock);
    latest.resize((size_t)layout.out_height * PICTURE_ROW_BYTES);
    convert_picture(layout, latest.data());
    latest_height = layout.out_height;
    fresh = true;
    pthread_cond_signal(&arrived);
    pthread_mutex_unlock(&lock);

    pw_stream_queue_buffer(stream, held);
}

extern "C" int32_t webcam_face(float* turn, float* up)
{
    static std::vector<uint8_t>& bgr = *new std::vector<uint8_t>();
    pthread_once(&arrived_once, make_arrived);

    pthread_mutex_lock(&lock);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    while (!fresh) {
        pthread_cond_timedwait(&arrived, &lock, &deadline);
        if (fresh) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            pthread_mutex_unlock(&lock);
            return -1;
        }
    }
    bgr.swap(latest);
    const int32_t height = latest_height;
    fresh = false;
    pthread_mutex_unlock(&lock);

    return face_detect(bgr.data(), PICTURE_WIDTH, height, turn, up);
}
