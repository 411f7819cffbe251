// The EnumFormat parameter the capture stream connects with: raw video in
// every format of FORMAT_NAMES, the first the default, at any size and frame
// rate a camera is likely to have.
#pragma once

#include <spa/pod/builder.h>

// Null when the builder's buffer is too small (1024 bytes are plenty).
const spa_pod* build_offered_format(spa_pod_builder* builder);
