// The CNN face detector's one call, as libfacedetection declares it. Fills
// result_buffer with an int32 count and then sixteen int16 values per face;
// returns a pointer to the count, or null when result_buffer is null.
#pragma once

int* facedetect_cnn(unsigned char* result_buffer, unsigned char* rgb_image_data, int width,
                    int height, int step);
