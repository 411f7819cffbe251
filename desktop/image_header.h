// The size of a picture as raylib's image decoders would make it, read from
// the picture's own header without decoding it.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Width, height, channels and bytes a channel of the decoded picture held in
// the size bytes at data; false when no decoder raylib has would take it.
int image_header(const unsigned char* data, size_t size, int* width, int* height, int* channels,
                 int* channel_bytes);

#ifdef __cplusplus
}
#endif
