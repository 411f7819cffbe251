// The writer: each stream's whole lines in a bounded queue, and a thread of
// the stream's own that alone waits for its reader to take them.
#include "output.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include <raylib.h>

// The most a writer takes at once, several lines together: what a pipe
// writes in one piece, so that none of them mixes with another writer's
// output in the same pipe. A longer line goes alone.
const size_t BATCH_BYTES = PIPE_BUF;
// How long one stream's writer holds a line back for older lines of the
// other stream while that stream's reader takes nothing.
const int64_t ORDER_WAIT_NS = 100000000;

struct QueuedLine {
    uint64_t start;  // in the queue's text, counted from the first byte ever queued
    uint32_t size;   // its newline included
    uint64_t order;  // its place among the lines of both streams
};

struct Batch {
    size_t size;
    uint64_t order;  // of its first line
    char bytes[OUTPUT_QUEUE_BYTES];
};

enum WriteEnd { WRITTEN, LOST, READER_GONE };

// One stream's lines and its writer, under output_lock (but for `moves`).
struct StreamQueue {
    char text[OUTPUT_QUEUE_BYTES];
    QueuedLine lines[OUTPUT_QUEUE_LINES];
    uint64_t first_line, end_line;  // the lines waiting: [first_line, end_line)
    uint64_t text_end;              // where the next line's text goes
    // Lines that gave way since the writer last took any, and the place of
    // the first of them: the writer puts a note in their place. (The first:
    // a stream's oldest line waiting moves on only when its writer writes.)
    uint64_t dropped, dropped_order;
    bool gone;  // its reader went: nothing more is written there
    bool writer_running;
    bool holding;  // the writer took a batch it has not written yet
    Batch batch;
    std::atomic<uint64_t> moves;  // the writer's writes that came back, however they ended
    uint64_t other_stuck_at;      // the other stream's moves when this writer last gave up waiting for it
    pthread_cond_t queued;
};

// Trivially destructible on purpose: a writer may still be inside a write
// while the process ends, so no destructor may run under it.
static StreamQueue queues[OUTPUT_STREAM_COUNT];
static uint64_t next_order;
static pthread_mutex_t output_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t output_moved = PTHREAD_COND_INITIALIZER;  // output_start makes it monotonic

static int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static timespec at_ns(int64_t ns) { return {(time_t)(ns / 1000000000), (long)(ns % 1000000000)}; }

static uint64_t text_begin(const StreamQueue& q)
{
    return q.first_line == q.end_line ? q.text_end : q.lines[q.first_line % OUTPUT_QUEUE_LINES].start;
}

static void copy_in(StreamQueue* q, uint64_t at, const char* bytes, size_t size)
{
    const size_t offset = at % OUTPUT_QUEUE_BYTES;
    const size_t first = size < OUTPUT_QUEUE_BYTES - offset ? size : OUTPUT_QUEUE_BYTES - offset;
    memcpy(q->text + offset, bytes, first);
    memcpy(q->text, bytes + first, size - first);
}

static void copy_out(const StreamQueue& q, uint64_t at, size_t size, char* bytes)
{
    const size_t offset = at % OUTPUT_QUEUE_BYTES;
    const size_t first = size < OUTPUT_QUEUE_BYTES - offset ? size : OUTPUT_QUEUE_BYTES - offset;
    memcpy(bytes, q.text + offset, first);
    memcpy(bytes + first, q.text, size - first);
}

static void count_dropped(StreamQueue* q, uint64_t order)
{
    if (q->dropped++ == 0) q->dropped_order = order;
}

// Under output_lock. The newest line is the one a reader that catches up
// wants (what face tracking sees now, why the program stopped): the oldest
// give way to it.
static void queue_line(StreamQueue* q, const char* text, size_t length)
{
    const uint64_t order = next_order++;
    if (q->gone) return;
    const size_t size = length + 1;
    while (q->first_line != q->end_line && (q->end_line - q->first_line == OUTPUT_QUEUE_LINES ||
                                             q->text_end - text_begin(*q) + size > OUTPUT_QUEUE_BYTES)) {
        count_dropped(q, q->lines[q->first_line % OUTPUT_QUEUE_LINES].order);
        q->first_line++;
    }
    if (size > OUTPUT_QUEUE_BYTES) {
        count_dropped(q, order);
        return;
    }
    copy_in(q, q->text_end, text, length);
    copy_in(q, q->text_end + length, "\n", 1);
    q->lines[q->end_line % OUTPUT_QUEUE_LINES] = {q->text_end, (uint32_t)size, order};
    q->end_line++;
    q->text_end += size;
}

// Under output_lock: the place of the stream's oldest line not written yet,
// or UINT64_MAX when its writer has none.
static uint64_t waiting_order(const StreamQueue& q)
{
    if (q.gone || !q.writer_running) return UINT64_MAX;
    if (q.holding) return q.batch.order;
    if (q.dropped > 0) return q.dropped_order;
    if (q.first_line != q.end_line) return q.lines[q.first_line % OUTPUT_QUEUE_LINES].order;
    return UINT64_MAX;
}

static StreamQueue& other_of(const StreamQueue* q)
{
    return queues[q == &queues[STANDARD_OUTPUT] ? STANDARD_ERROR : STANDARD_OUTPUT];
}

// Under output_lock: whether the other stream's reader held up this
// writer's last line and has taken nothing since.
static bool other_stuck(const StreamQueue* q) { return other_of(q).moves == q->other_stuck_at; }

// Under output_lock: the note in the place of lines that gave way, or else
// the oldest lines, as many as were said before the other stream's oldest
// line waiting. False when there is nothing to write.
static bool take_batch(StreamQueue* q)
{
    Batch& batch = q->batch;
    if (q->gone) {
        q->first_line = q->end_line;
        q->dropped = 0;
        return false;
    }
    if (q->dropped > 0) {
        const unsigned long long count = q->dropped;
        batch.order = q->dropped_order;
        batch.size = (size_t)snprintf(batch.bytes, sizeof batch.bytes,
                                      "output: %llu line%s dropped here, the reader fell behind\n", count,
                                      count == 1 ? "" : "s");
        q->dropped = 0;
        return true;
    }
    if (q->first_line == q->end_line) return false;
    const uint64_t other_first = other_stuck(q) ? UINT64_MAX : waiting_order(other_of(q));
    batch.order = q->lines[q->first_line % OUTPUT_QUEUE_LINES].order;
    batch.size = 0;
    while (q->first_line != q->end_line) {
        const QueuedLine& line = q->lines[q->first_line % OUTPUT_QUEUE_LINES];
        if (batch.size > 0 && (batch.size + line.size > BATCH_BYTES || line.order > other_first)) break;
        copy_out(*q, line.start, line.size, batch.bytes + batch.size);
        batch.size += line.size;
        q->first_line++;
    }
    return true;
}

// Waits as long as the reader takes nothing: only the stream's writer, or a
// caller where the stream has none, ever calls it.
static WriteEnd write_batch(StreamQueue* q)
{
    const int fd = q == &queues[STANDARD_OUTPUT] ? STDOUT_FILENO : STDERR_FILENO;
    size_t done = 0;
    while (done < q->batch.size) {
        const ssize_t n = write(fd, q->batch.bytes + done, q->batch.size - done);
        const int error = errno;
        q->moves++;
        pthread_cond_broadcast(&output_moved);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && error == EINTR) {
        } else if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            // Whoever started us made the stream non-blocking.
            pollfd ready = {fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            return n < 0 && error == EPIPE ? READER_GONE : LOST;
        }
    }
    return WRITTEN;
}

// Under output_lock, where the stream has no writer: what is queued, written
// at once.
static void write_queued(StreamQueue* q)
{
    while (take_batch(q))
        if (write_batch(q) == READER_GONE) q->gone = true;
}

// Under output_lock: the other stream's lines said before the batch go
// first, so that a reader of both (2>&1) gets them in the order they were
// said, unless that stream's reader holds them up.
static void wait_for_older_lines(StreamQueue* q)
{
    const StreamQueue& other = other_of(q);
    if (other_stuck(q)) return;
    uint64_t seen = other.moves;
    int64_t moved_at = now_ns();
    while (waiting_order(other) < q->batch.order) {
        const timespec deadline = at_ns(moved_at + ORDER_WAIT_NS);
        pthread_cond_timedwait(&output_moved, &output_lock, &deadline);
        if (waiting_order(other) > q->batch.order) break;
        if (other.moves != seen) {
            seen = other.moves;
            moved_at = now_ns();
        } else if (now_ns() - moved_at >= ORDER_WAIT_NS) {
            q->other_stuck_at = seen;
            return;
        }
    }
}

static void* run_writer(void* queue)
{
    StreamQueue* q = (StreamQueue*)queue;
    pthread_mutex_lock(&output_lock);
    for (;;) {
        if (!take_batch(q)) {
            pthread_cond_broadcast(&output_moved);
            pthread_cond_wait(&q->queued, &output_lock);
            continue;
        }
        q->holding = true;
        wait_for_older_lines(q);
        pthread_mutex_unlock(&output_lock);
        const WriteEnd end = write_batch(q);
        pthread_mutex_lock(&output_lock);
        if (end == READER_GONE) q->gone = true;
        q->holding = false;
        pthread_cond_broadcast(&output_moved);
    }
    return nullptr;
}

static void add_line(OutputStream stream, const char* text, size_t length)
{
    StreamQueue* q = &queues[stream];
    pthread_mutex_lock(&output_lock);
    queue_line(q, text, length);
    if (q->writer_running) pthread_cond_signal(&q->queued);
    else write_queued(q);
    pthread_mutex_unlock(&output_lock);
}

void output_line(OutputStream stream, const char* text) { add_line(stream, text, strlen(text)); }

void output_vformat(OutputStream stream, const char* format, va_list args)
{
    char text[1024];
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(text, sizeof text, format, args);
    if (length >= 0 && (size_t)length < sizeof text) {
        add_line(stream, text, (size_t)length);
    } else if (length >= 0) {
        char* long_text = (char*)malloc((size_t)length + 1);
        if (long_text) {
            vsnprintf(long_text, (size_t)length + 1, format, again);
            add_line(stream, long_text, (size_t)length);
            free(long_text);
        }
    }
    va_end(again);
}

void output_format(OutputStream stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output_vformat(stream, format, args);
    va_end(args);
}

// raylib's own form of its log lines (its utils.c): the level's word, then
// the format cut where raylib cuts it, 12 short of MAX_TRACELOG_MSG_LENGTH.
// raylib has already left out the levels below its threshold.
static const int RAYLIB_FORMAT_MOST = 256 - 12;

static void take_raylib_line(int level, const char* format, va_list args)
{
    static const char* const LEVEL_WORDS[] = {"", "TRACE: ", "DEBUG: ", "INFO: ", "WARNING: ", "ERROR: ", "FATAL: ", ""};
    const char* word = level >= LOG_ALL && level <= LOG_NONE ? LEVEL_WORDS[level] : "";
    char line_format[256];
    snprintf(line_format, sizeof line_format, "%s%.*s", word, RAYLIB_FORMAT_MOST, format);
    output_vformat(STANDARD_OUTPUT, line_format, args);
    // raylib ends the process after a fatal line only when it writes the line itself.
    if (level == LOG_FATAL) {
        output_finish();
        _Exit(EXIT_FAILURE);
    }
}

void output_start()
{
    // A reader that has gone now makes the write fail with EPIPE, which ends
    // the writes to that stream alone. PipeWire's socket writes are unchanged:
    // they pass MSG_NOSIGNAL and see EPIPE either way.
    signal(SIGPIPE, SIG_IGN);
    SetTraceLogCallback(take_raylib_line);

    pthread_condattr_t monotonic;
    pthread_condattr_init(&monotonic);
    pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&output_moved, &monotonic);
    pthread_condattr_destroy(&monotonic);

    // The signals the program expects stay the main thread's.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (int s = 0; s < OUTPUT_STREAM_COUNT; s++) {
        StreamQueue* q = &queues[s];
        q->other_stuck_at = UINT64_MAX;
        pthread_cond_init(&q->queued, nullptr);
        pthread_t writer;
        if (pthread_create(&writer, nullptr, run_writer, q) != 0) continue;
        pthread_detach(writer);
        pthread_mutex_lock(&output_lock);
        q->writer_running = true;
        pthread_mutex_unlock(&output_lock);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

static uint64_t all_moves() { return queues[STANDARD_OUTPUT].moves + queues[STANDARD_ERROR].moves; }

static bool all_written()
{
    for (const StreamQueue& q : queues)
        if (waiting_order(q) != UINT64_MAX) return false;
    return true;
}

void output_finish()
{
    pthread_mutex_lock(&output_lock);
    uint64_t seen = all_moves();
    int64_t moved_at = now_ns();
    while (!all_written()) {
        const timespec deadline = at_ns(moved_at + OUTPUT_PATIENCE_NS);
        pthread_cond_timedwait(&output_moved, &output_lock, &deadline);
        if (all_moves() != seen) {
            seen = all_moves();
            moved_at = now_ns();
        } else if (now_ns() - moved_at >= OUTPUT_PATIENCE_NS) {
            break;
        }
    }
    pthread_mutex_unlock(&output_lock);
}
