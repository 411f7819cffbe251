#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal(const char* format, ...)
{
    // Informational lines printed just before (the bone list) must not be lost
    // with the unflushed buffer, since _Exit skips the usual clean-up.
    fflush(stdout);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fflush(stderr);
    _Exit(1);
}
