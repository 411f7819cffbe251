// Capture over PipeWire. The stream runs on PipeWire's own thread; each
// picture is converted there at once and only the newest is kept for the
// watcher, which swaps it out under the lock.
#include "webcam.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include "convert.h"
#include "detect.h"

static void on_format(void* data, uint32_t id, const struct spa_pod* param);
static void on_picture(void* data);

// The process ends with the PipeWire thread and the watcher still running:
// nothing here may have a destructor that runs under them, so the buffers are
// made once and never freed, and the lock needs no destruction.
static pw_thread_loop* loop = nullptr;
static pw_stream* stream = nullptr;
static spa_video_info_raw format = {};
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived;
static pthread_once_t arrived_once = PTHREAD_ONCE_INIT;
static bool fresh = false;
static std::vector<uint8_t>& latest = *new std::vector<uint8_t>();
static int32_t latest_height = 0;

// The wait for a picture runs on the steady clock, not the wall clock.
static void make_arrived()
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&arrived, &attributes);
    pthread_condattr_destroy(&attributes);
}

extern "C" const char* webcam_open(const char* name)
{
    static pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.param_changed = on_format;
    events.process = on_picture;
    pthread_once(&arrived_once, make_arrived);

    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("webcam", nullptr);
    if (!loop) return strerror(errno);

    pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Camera", nullptr);
    if (name) pw_properties_set(properties, PW_KEY_TARGET_OBJECT, name);

    stream = pw_stream_new_simple(pw_thread_loop_get_loop(loop), "tovelin", properties, &events,
                                  nullptr);
    if (!stream) return "PipeWire is not running";

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_rectangle default_size = SPA_RECTANGLE(640, 480);
    const spa_rectangle min_size = SPA_RECTANGLE(160, 120);
    const spa_rectangle max_size = SPA_RECTANGLE(4096, 4096);
    const spa_fraction default_rate = SPA_FRACTION(30, 1);
    const spa_fraction min_rate = SPA_FRACTION(0, 1);
    const spa_fraction max_rate = SPA_FRACTION(120, 1);
    const spa_pod* params[1];
    params[0] = (const spa_pod*)spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(10, SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_YUY2,
                               SPA_VIDEO_FORMAT_I420, SPA_VIDEO_FORMAT_NV12, SPA_VIDEO_FORMAT_RGB,
                               SPA_VIDEO_FORMAT_BGR, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&default_size, &min_size, &max_size),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&default_rate, &min_rate, &max_rate));

    const pw_stream_flags flags =
        (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    int r = pw_stream_connect(stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1);
    // Without a daemon this PipeWire makes the stream anyway and fails here
    // with "Host is down", which would tell the user nothing.
    if (r == -EHOSTDOWN) return "PipeWire is not running";
    if (r < 0) return strerror(-r);
    r = pw_thread_loop_start(loop);
    if (r < 0) return strerror(-r);
    return nullptr;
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
