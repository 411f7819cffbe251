#include "fatal.h"

#include <cstdarg>
#include <cstdlib>

#include "output.h"

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    output_vformat(STANDARD_ERROR, format, args);
    va_end(args);
    // The lines before it (the bone list) go first, as far as a reader takes
    // them: _Exit skips every other clean-up.
    output_finish();
    _Exit(1);
}
