// The conversion written out sample by sample, exactly as the capture rules
// read: the yardstick that the fast conversion must match byte for byte.
#pragma once

#include <stdint.h>

#include "convert.h"

// Writes layout.out_height rows of PICTURE_ROW_BYTES bytes into bgr.
void reference_convert(const PictureLayout& layout, uint8_t* bgr);
