// Loading one glTF model with its bind-pose bounds.
#pragma once

#include <raylib.h>

struct Asset {
    Model model;
    BoundingBox bounds;
};

// raylib's animation loader allocates every keyframe of every animation at
// once, one Transform (40 bytes) per bone in each: a file asking for more
// than this many in all (160 MiB of them) is refused before raylib sees it.
constexpr double MOST_KEYFRAME_BONES = 1 << 22;

// Fatal stop "missing asset: %s" or "no meshes in %s" on failure, including
// a file whose animations are over MOST_KEYFRAME_BONES.
Asset load_asset(const char* path);
// The same for a model whose animations are loaded next, except that
// animations over MOST_KEYFRAME_BONES only leave *animations_fit false: the
// caller must not hand the file to raylib's animation loader then.
Asset load_animated_asset(const char* path, bool* animations_fit);
