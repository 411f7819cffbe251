// How long the tests allow a camera's silence to take to show.
#pragma once

#include <stdint.h>

// The longest a camera's silence may take to show: the 1 s wait for a picture,
// plus the detection that may still be running on the last picture (timed here
// on bgr, in this very build and at the time of the call: a sanitizer build
// detects many times slower, a loaded machine too), with room for a busy
// machine. Call it right after the wait, so that the wait's load counts.
double silence_bound_s(unsigned char* bgr, int32_t height);
