// virtual-camera: a PipeWire camera node of our own that plays raw frames.
//
// The frames are files in the layout GStreamer's videoconvert writes for the
// format and size (scripts/virtual-camera.sh makes them from photos). The
// node sends the current frame at the frame rate with real strides; SIGUSR1
// or --switch moves on to the next frame, SIGUSR2 stops and restarts sending.
// With --offer-only it sends nothing: it offers one format, which may be one
// Pelvora does not read, and stays when a link to it fails, as a camera
// inside the daemon does.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>

#include "convert.h"
#include "format_names.h"

// Goes to stderr and leaves the exit to main, which returns 2 after it.
static void print_usage()
{
    fprintf(stderr,
            "usage: virtual-camera --name NAME [--format FORMAT] [--size WxH] [--rate FPS] [--pad BYTES]\n"
            "                      [--one-block] [--default-stride] [--switch SECONDS] FRAME...\n"
            "       virtual-camera --name NAME --offer-only [--format FORMAT|OTHER] [--size WxH] [--rate FPS]\n"
            "  FORMAT:");
    // The address test picks out the first table entry: it gets no comma before it and is marked
    // as the default, which holds as long as parse_command_line starts from FORMAT_NAMES[0].
    for (const FormatName& f : FORMAT_NAMES)
        fprintf(stderr, "%s %s%s", &f == FORMAT_NAMES ? "" : ",", f.name, &f == FORMAT_NAMES ? " (default)" : "");
    fprintf(stderr, "\n"
                    "  OTHER: MJPG, or any other raw format by its SPA name, offered only\n"
                    "  FRAME: a raw frame file as GStreamer's videoconvert writes it for FORMAT and WxH\n"
                    "  SIGUSR1 shows the next frame, SIGUSR2 stops or restarts sending\n");
}

// A format offered instead of one Pelvora reads, with --offer-only: MJPEG,
// or a raw format by its SPA name.
struct OtherFormat {
    uint32_t subtype;  // SPA_MEDIA_SUBTYPE_*
    uint32_t id;       // SPA_VIDEO_FORMAT_* of a raw subtype
};

// MJPG is checked first because it is a media subtype of its own and not an entry among the raw
// formats. On false, other is left untouched.
static bool find_other_format(const char* name, OtherFormat* other)
{
    if (strcmp(name, "MJPG") == 0) {
        *other = {SPA_MEDIA_SUBTYPE_mjpg, SPA_VIDEO_FORMAT_UNKNOWN};
        return true;
    }
    // The table ends at an entry with a null name. Its names are colon-separated paths, so for
    // "Spa:Enum:VideoFormat:RGB" the part after the last colon, "RGB", is what the user types.
    for (const spa_type_info* t = spa_type_video_format; t->name; t++) {
        const char* short_name = strrchr(t->name, ':');
        // Types up to SPA_VIDEO_FORMAT_ENCODED are the unknown and encoded markers, not pixel
        // layouts, so they can't be chosen by name.
        if (t->type > SPA_VIDEO_FORMAT_ENCODED && short_name && strcmp(short_name + 1, name) == 0) {
            *other = {SPA_MEDIA_SUBTYPE_raw, t->type};
            return true;
        }
    }
    return false;
}

struct Camera {
    std::string name;
    // Null when offers_other is set, so code that reads it must stay behind an offer_only or
    // offers_other test.
    const FormatName* format;
    bool offers_other;  // other instead of format, with --offer-only
    OtherFormat other;
    bool offer_only;
    int32_t width, height, rate;
    // Bytes added to the stride of each plane, not to row_bytes; ignored with default_stride.
    int32_t pad;
    bool one_block;
    bool default_stride;
    // Seconds between automatic frame changes; 0 means frames change on SIGUSR1 alone.
    double switch_s;
    std::vector<std::vector<uint8_t>> frames;
    // Zero-based index into frames, while the printed frame numbers start at 1.
    int32_t current;
    // What the user wants, toggled by SIGUSR2. It is separate from streaming, which follows the
    // stream's state; a frame goes out only when both are true.
    bool sending;
    bool streaming;
    DefaultLayout source;  // the frame files: GStreamer's default layout
    DefaultLayout output;  // the buffers sent, laid out as the options say
    pw_main_loop* main_loop;
    pw_stream* stream;
    spa_source* frame_timer;
    spa_source* switch_timer;
};

// The callbacks are registered with null user data and reach their state here. Static storage also
// zeroes it, so parse_command_line sets only the defaults that are not zero, false or empty.
static Camera camera;

// The buffers we send: GStreamer's strides plus padding, or its default
// layout (the capture module's, which the frame files are in too) with no
// stride stated; one block a plane, or in one block either GStreamer's
// default layout or planes back to back strided by the luma.
static DefaultLayout output_layout(const Camera& c)
{
    DefaultLayout g;
    default_layout(c.format->id, c.width, c.height, &g);
    // Rows and row bytes are the same whatever the strides.
    DefaultLayout l = {};
    l.plane_count = g.plane_count;
    for (int32_t i = 0; i < l.plane_count; i++) {
        l.rows[i] = g.rows[i];
        l.row_bytes[i] = g.row_bytes[i];
        l.stride[i] = g.stride[i] + c.pad;
    }
    // This comes after the padding loop so that it overrides pad.
    if (c.default_stride) {
        // A chunk stride of 0 stands for GStreamer's own layout, in one
        // block just as GStreamer writes the frame.
        for (int32_t i = 0; i < l.plane_count; i++) l.stride[i] = g.stride[i];
        if (c.one_block) return g;
    }
    // Offsets depend on the strides set just before, and the size on both. With a luma stride of
    // 640, 480 luma rows, chroma_bytes 1 and 240 chroma rows, the chroma stride is 640 * 1 / 2 =
    // 320, the offsets are 307200 and 384000, and the size is 384000 + 320 * 240 = 460800. With
    // chroma_bytes 2 the chroma stride equals the luma's.
    if (c.one_block && l.plane_count > 1) {
        // V4L2's: a chroma row strided by the luma stride for every two chroma bytes.
        l.stride[1] = l.stride[2] = l.stride[0] * c.format->chroma_bytes / 2;
        l.offset[1] = l.stride[0] * l.rows[0];
        l.offset[2] = l.offset[1] + l.stride[1] * l.rows[1];
        l.size = l.offset[l.plane_count - 1] + l.stride[l.plane_count - 1] * l.rows[l.plane_count - 1];
    } else {
        // Each plane has a block to itself here, so offsets stay 0. The buffer parameters state
        // one size for all blocks, which therefore has to be that of the largest plane.
        for (int32_t i = 0; i < l.plane_count; i++) l.size = SPA_MAX(l.size, l.stride[i] * l.rows[i]);
    }
    return l;
}

// Copies row by row because the file and the buffer may have different strides and plane offsets;
// the bytes between row_bytes and the stride are not written.
static void fill_buffer(pw_buffer* held)
{
    const std::vector<uint8_t>& frame = camera.frames[camera.current];
    const DefaultLayout& in = camera.source;
    const DefaultLayout& out = camera.output;
    spa_buffer* buffer = held->buffer;
    // A format with a single plane has one block either way, so it takes the same path.
    const bool one_block = camera.one_block || out.plane_count == 1;
    for (int32_t i = 0; i < out.plane_count; i++) {
        spa_data& block = buffer->datas[one_block ? 0 : i];
        if (!block.data) return;
        uint8_t* start = (uint8_t*)block.data + (one_block ? out.offset[i] : 0);
        // The 64-bit row makes the products with the strides 64-bit too.
        for (int64_t row = 0; row < out.rows[i]; row++)
            memcpy(start + row * out.stride[i], frame.data() + in.offset[i] + row * in.stride[i],
                   out.row_bytes[i]);
        // In one block, plane 0 has already described the whole buffer in the chunk: full size and
        // luma stride. Later planes add only pixels and must not overwrite that.
        if (one_block && i > 0) continue;
        block.chunk->offset = 0;
        block.chunk->size = one_block ? out.size : out.stride[i] * out.rows[i];
        // The chunk states 0 even though the rows were copied with a real stride; the receiver has
        // to work out the default layout for itself.
        block.chunk->stride = camera.default_stride ? 0 : out.stride[i];
        block.chunk->flags = 0;
    }
}

// Reached through pw_stream_trigger_process in on_frame_timer. With no free buffer this frame is
// skipped; a dequeued buffer is queued again on either path, or the stream would run out of them.
static void on_process(void*)
{
    pw_buffer* held = pw_stream_dequeue_buffer(camera.stream);
    if (!held) return;
    if (!camera.offer_only) fill_buffer(held);
    pw_stream_queue_buffer(camera.stream, held);
}

// The timer keeps ticking while sending is stopped or no one is linked, so sending resumes on the
// next tick without rearming anything.
static void on_frame_timer(void*, uint64_t)
{
    if (camera.sending && camera.streaming) pw_stream_trigger_process(camera.stream);
}

// Wraps round: with three frames current goes 0, 1, 2, 0. Nothing is sent from here; the next
// fill_buffer picks up the new index. The flush lets a reader on a pipe see the line at once.
static void show_next_frame()
{
    camera.current = (camera.current + 1) % (int32_t)camera.frames.size();
    printf("virtual-camera: frame %d\n", camera.current + 1);
    fflush(stdout);
}

static void on_switch_timer(void*, uint64_t) { show_next_frame(); }

// Called by the PipeWire loop as an ordinary event, not in signal context, so printf and changes
// to camera are fine here. SIGINT and SIGTERM take the last branch and end the loop.
static void on_signal(void*, int signal_number)
{
    if (signal_number == SIGUSR1) {
        show_next_frame();
    } else if (signal_number == SIGUSR2) {
        camera.sending = !camera.sending;
        printf("virtual-camera: %s\n", camera.sending ? "sending" : "stopped sending");
        fflush(stdout);
    } else {
        pw_main_loop_quit(camera.main_loop);
    }
}

static void on_state(void*, pw_stream_state, pw_stream_state state, const char* error)
{
    // Set before the early returns, so an error also stops on_frame_timer from triggering.
    camera.streaming = state == PW_STREAM_STATE_STREAMING;
    if (state == PW_STREAM_STATE_ERROR && camera.offer_only) {
        printf("virtual-camera: %s link failed: %s\n", camera.name.c_str(), error ? error : "stream error");
        fflush(stdout);
        return;
    }
    if (state == PW_STREAM_STATE_ERROR) {
        fprintf(stderr, "virtual-camera: %s\n", error ? error : "stream error");
        pw_main_loop_quit(camera.main_loop);
        return;
    }
    // A paused stream prints "ready", both when it first gets there and when it falls back from
    // streaming.
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
        printf("virtual-camera: %s %s node %u\n", camera.name.c_str(),
               camera.streaming ? "streaming" : "ready", pw_stream_get_node_id(camera.stream));
        fflush(stdout);
    }
}

// Runs when a format is agreed or cleared; a null param means cleared and needs no buffers. The
// answer states the buffers that fill_buffer will write, so block count, size and stride come from
// the same output layout.
static void on_param_changed(void*, uint32_t id, const spa_pod* param)
{
    if (id != SPA_PARAM_Format || !param || camera.offer_only) return;
    const DefaultLayout& out = camera.output;
    const int32_t blocks = camera.one_block ? 1 : out.plane_count;
    uint8_t pod_buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod_buffer, sizeof pod_buffer);
    const spa_pod* params[1];
    // Asks for 4 buffers and accepts 2 to 8. The size is per block: the whole frame with one
    // block, the largest plane otherwise. Either plain memory or a memfd will do.
    params[0] = (const spa_pod*)spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
        SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(blocks),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int((int32_t)out.size),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int((int32_t)out.stride[0]),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
    pw_stream_update_params(camera.stream, params, 1);
}

// Appends to bytes and does not judge the length; main compares it with the layout once all
// options are known.
static bool read_file(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    fclose(file);
    return true;
}

// False leads to the usage text and exit code 2, while an unreadable frame file exits with 1
// straight away. Options may come in any order, since the checks on their combination wait until
// the end.
static bool parse_command_line(int argc, char** argv, Camera* c)
{
    c->format = &FORMAT_NAMES[0];
    c->width = 640;
    c->height = 480;
    c->rate = 30;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--name" && has_value) {
            c->name = argv[++i];
        } else if (arg == "--format" && has_value) {
            const char* name = argv[++i];
            c->format = find_format_named(name);
            // A format from FORMAT_NAMES wins over the wider SPA list. A repeated --format
            // recomputes both fields, so the last one counts.
            c->offers_other = c->format == nullptr && find_other_format(name, &c->other);
            if (c->format == nullptr && !c->offers_other) return false;
        } else if (arg == "--offer-only") {
            c->offer_only = true;
        } else if (arg == "--size" && has_value) {
            if (sscanf(argv[++i], "%dx%d", &c->width, &c->height) != 2) return false;
        } else if (arg == "--rate" && has_value) {
            c->rate = atoi(argv[++i]);
        } else if (arg == "--pad" && has_value) {
            c->pad = atoi(argv[++i]);
        } else if (arg == "--switch" && has_value) {
            c->switch_s = atof(argv[++i]);
        } else if (arg == "--one-block") {
            c->one_block = true;
        } else if (arg == "--default-stride") {
            c->default_stride = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            std::vector<uint8_t> frame;
            if (!read_file(argv[i], &frame)) {
                fprintf(stderr, "virtual-camera: cannot read %s\n", argv[i]);
                exit(1);
            }
            c->frames.push_back(frame);
        }
    }
    // Offering alone takes no frames and accepts a format that is not in FORMAT_NAMES; sending
    // needs a known format and at least one frame.
    if (c->offer_only)
        return !c->name.empty() && c->frames.empty() && c->width > 0 && c->height > 0 && c->rate > 0;
    return !c->name.empty() && c->format && !c->frames.empty() && c->width > 1 && c->height > 1 && c->rate > 0 &&
           c->pad >= 0 && c->switch_s >= 0;
}

// Splits off whole seconds and turns the rest into nanoseconds: 2.5 gives 2 s and 500000000 ns,
// and 1.0 / 30 gives 0 s and about 33333333 ns.
static timespec seconds_to_timespec(double s)
{
    timespec t;
    t.tv_sec = (time_t)s;
    t.tv_nsec = (long)((s - (double)t.tv_sec) * 1e9);
    return t;
}

int main(int argc, char** argv)
{
    if (!parse_command_line(argc, argv, &camera)) {
        print_usage();
        return 2;
    }
    // format may be null when only offering, so no layout is computed then; the frame check below
    // has no frames to look at in that case.
    if (!camera.offer_only) {
        default_layout(camera.format->id, camera.width, camera.height, &camera.source);
        camera.output = output_layout(camera);
    }
    // fill_buffer reads the frames without bounds checks and relies on each one being exactly
    // source.size bytes.
    for (size_t i = 0; i < camera.frames.size(); i++) {
        if ((int64_t)camera.frames[i].size() != camera.source.size) {
            fprintf(stderr, "virtual-camera: frame %zu has %zu bytes, %dx%d needs %lld\n", i + 1,
                    camera.frames[i].size(), camera.width, camera.height,
                    (long long)camera.source.size);
            return 1;
        }
    }
    camera.sending = true;

    pw_init(&argc, &argv);
    camera.main_loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(camera.main_loop);
    pw_loop_add_signal(loop, SIGINT, on_signal, nullptr);
    pw_loop_add_signal(loop, SIGTERM, on_signal, nullptr);
    pw_loop_add_signal(loop, SIGUSR1, on_signal, nullptr);
    pw_loop_add_signal(loop, SIGUSR2, on_signal, nullptr);

    static pw_stream_events events = {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state;
    events.param_changed = on_param_changed;
    events.process = on_process;
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME,
        camera.name.c_str(), PW_KEY_NODE_DESCRIPTION, "Pelvora virtual camera", nullptr);
    // The stream takes ownership of properties, so they are not freed here.
    camera.stream = pw_stream_new_simple(loop, camera.name.c_str(), properties, &events, nullptr);
    if (!camera.stream) {
        fprintf(stderr, "virtual-camera: PipeWire is not running\n");
        return 1;
    }

    uint8_t pod_buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod_buffer, sizeof pod_buffer);
    const spa_rectangle size = SPA_RECTANGLE((uint32_t)camera.width, (uint32_t)camera.height);
    const spa_fraction rate = SPA_FRACTION((uint32_t)camera.rate, 1);
    const spa_pod* params[1];
    const uint32_t subtype = camera.offers_other ? camera.other.subtype : (uint32_t)SPA_MEDIA_SUBTYPE_raw;
    const uint32_t format_id = camera.offers_other ? camera.other.id : (uint32_t)camera.format->id;
    spa_pod_frame object;
    // Each property has one fixed value and no choice, so a consumer must take exactly this
    // format, size and rate or the link fails.
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(subtype), 0);
    // MJPEG has no raw pixel format, so the property is left out for it.
    if (subtype == SPA_MEDIA_SUBTYPE_raw)
        spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_format, SPA_POD_Id(format_id), 0);
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate), 0);
    params[0] = (const spa_pod*)spa_pod_builder_pop(&builder, &object);
    // As a driver the node starts graph cycles itself, which is what on_frame_timer does. Mapped
    // buffers give fill_buffer a data pointer even for memfd memory. Without the realtime process
    // flag, on_process runs on the main loop like the timers and signals, so camera needs no lock.
    const pw_stream_flags flags = (pw_stream_flags)(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
    int r = pw_stream_connect(camera.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
    if (r < 0) {
        fprintf(stderr, "virtual-camera: %s\n", r == -EHOSTDOWN ? "PipeWire is not running" : strerror(-r));
        return 1;
    }

    camera.frame_timer = pw_loop_add_timer(loop, on_frame_timer, nullptr);
    timespec frame_interval = seconds_to_timespec(1.0 / camera.rate);
    // The same value serves as first delay and as period, relative to now. When only offering, the
    // timer stays unarmed and nothing is triggered.
    if (!camera.offer_only) pw_loop_update_timer(loop, camera.frame_timer, &frame_interval, &frame_interval, false);
    // With a single frame there is nothing to switch to, so no timer is made.
    if (camera.switch_s > 0 && camera.frames.size() > 1) {
        camera.switch_timer = pw_loop_add_timer(loop, on_switch_timer, nullptr);
        timespec interval = seconds_to_timespec(camera.switch_s);
        pw_loop_update_timer(loop, camera.switch_timer, &interval, &interval, false);
    }

    // Blocks until on_signal or on_state quits the loop. The stream is destroyed before the loop
    // it runs on, and pw_deinit comes last.
    pw_main_loop_run(camera.main_loop);
    pw_stream_destroy(camera.stream);
    pw_main_loop_destroy(camera.main_loop);
    pw_deinit();
    return 0;
}
