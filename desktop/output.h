// The program's lines on standard output and standard error, raylib's log
// among them. Whoever reads them may be slow, or never read, or gone: a line
// is queued whole and written by a thread of its stream's own, so that no
// caller ever waits on a reader, and one stream's reader never holds up the
// other's for long. While a reader lags, the oldest lines queued for it give
// way to new ones, and a line in their place tells how many.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum OutputStream { STANDARD_OUTPUT, STANDARD_ERROR, OUTPUT_STREAM_COUNT };

// Room for the lines a stream's reader has not taken yet, newlines included.
const size_t OUTPUT_QUEUE_BYTES = 16384;
const size_t OUTPUT_QUEUE_LINES = 1024;
// How long the end of the run waits for readers that take nothing at all.
const int64_t OUTPUT_PATIENCE_NS = 1000000000;

// Once, first thing: a reader that has gone stops being a signal that ends
// the process, raylib's log comes through here, and the writers start.
// Until then (and for a stream whose writer cannot be made) each line is
// written at once by its caller.
void output_start();
// One line, without its newline.
void output_line(OutputStream stream, const char* text);
void output_format(OutputStream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void output_vformat(OutputStream stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
// Before the process ends: waits while the readers take what is queued, and
// gives up once neither has taken anything for OUTPUT_PATIENCE_NS.
void output_finish();
