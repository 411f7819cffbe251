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
// For each keyframe it samples, the loader searches every channel's keys from
// the first: a file whose keyframes times keys (over all animations) are more
// than this would keep it busy for seconds (about 30 ns a key here).
constexpr double MOST_KEY_STEPS = 1 << 28;

// Fatal stop "missing asset: %s" or "no meshes in %s" on failure, including
// a file whose animations are over MOST_KEYFRAME_BONES or MOST_KEY_STEPS or
// have a channel without keys, and one beyond any bound of model_limits.h
// (a texture larger than the driver's largest among them).
Asset load_asset(const char* path);
// The same for a model whose animations are loaded next, except that
// animations over those bounds only leave *animations_fit false: the caller
// must not hand the file to raylib's animation loader then.
Asset load_animated_asset(const char* path, bool* animations_fit);
