// Loading one glTF model with its bind-pose bounds.
#pragma once

#include <raylib.h>

struct Asset {
    Model model;
    BoundingBox bounds;
};

// Fatal stop "missing asset: %s" or "no meshes in %s" on failure.
Asset load_asset(const char* path);
