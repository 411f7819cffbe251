// A condition the program cannot run past: one line on standard error, then
// the process ends at once with a non-zero status, releasing nothing.
#pragma once

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
