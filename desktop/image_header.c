/* stb_image decides by a picture's content, not its name, which of its
   decoders takes it: raylib hands it every PNG, JPEG, GIF, BMP, ... it loads,
   and stb's own header reader says what decoding would make of it. Its code
   is compiled here for that reader alone, file-local, beside raylib's copy. */
#include "image_header.h"

#include <stdint.h>
#include <string.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>

static uint32_t big_endian_32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static uint32_t little_endian_32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int clamped(uint32_t value)
{
    return value > (uint32_t)INT32_MAX ? INT32_MAX : (int)value;
}

int image_header(const unsigned char* data, size_t size, int* width, int* height, int* channels,
                 int* channel_bytes)
{
    *width = *height = *channels = *channel_bytes = 0;
    /* raylib's own decoders, chosen by the file's name: QOI and DDS. Taken
       by their signatures, whatever the name, so none escapes the count. */
    if (size >= 14 && memcmp(data, "qoif", 4) == 0) {
        *width = clamped(big_endian_32(data + 4));
        *height = clamped(big_endian_32(data + 8));
        *channels = data[12] == 3 ? 3 : 4;
        *channel_bytes = 1;
        return 1;
    }
    if (size >= 20 && memcmp(data, "DDS ", 4) == 0) {
        *height = clamped(little_endian_32(data + 12));
        *width = clamped(little_endian_32(data + 16));
        *channels = 4; /* at most 8 bits to each of four channels, as raylib loads them */
        *channel_bytes = 1;
        return 1;
    }
    if (size > (size_t)INT32_MAX) return 0;
    if (!stbi_info_from_memory(data, (int)size, width, height, channels)) return 0;
    *channel_bytes = stbi_is_hdr_from_memory(data, (int)size)     ? 4
                     : stbi_is_16_bit_from_memory(data, (int)size) ? 2
                                                                   : 1;
    return 1;
}
