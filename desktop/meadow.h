// The meadow: prop kinds, the seeded layout and the ground plane.
#pragma once

#include <cstdint>
#include <vector>

#include <raylib.h>

#include "assets.h"
#include "props.h"
#include "scene.h"

// The kinds in the order of the list of props, props.h.
#define PROP_KIND(kind, name) kind,
enum Kind { PELVORA_PROPS(PROP_KIND) KIND_COUNT };
#undef PROP_KIND
// The trees lead the list, Tree1 to Tree4: the ring of trees cycles through
// them in that order.
constexpr int TREE_KINDS = Tree4 + 1;
static_assert(Tree1 == 0, "the trees lead the list of props");
constexpr bool is_tree(Kind kind) { return kind < TREE_KINDS; }

extern const char* const KIND_FILES[KIND_COUNT];

constexpr uint64_t LAYOUT_SEED = 7;
constexpr float SINK = 0.02f;

// A prop placed by hand: where it stands, its turn about +Y in degrees and
// the height it is grounded to.
struct HandPlaced {
    Kind kind;
    float x, z, yaw, height;
};

// After the fence, build_meadow places this many props of each part, in this
// order: the hand-placed trees (a row each of HAND_TREES), the seeded ring of
// trees, the hand-placed rocks and bushes (ROCKS_AND_BUSHES), the seeded
// tufts of grass and flowers.
extern const HandPlaced HAND_TREES[];
extern const int HAND_TREE_COUNT;
extern const int RING_TREE_COUNT;
extern const HandPlaced ROCKS_AND_BUSHES[];
extern const int ROCK_AND_BUSH_COUNT;
extern const int TUFT_COUNT;

// Loads the prop models in Kind order.
void load_prop_assets(Asset prop_assets[KIND_COUNT]);
// Places every prop; uses only the assets' bounds. A fence model so short
// for its height that a side would take 256 segments or more is the fatal
// stop "implausible fence size in assets/nature/fence.glb".
std::vector<DrawnModel> build_meadow(const Asset prop_assets[KIND_COUNT]);
Model make_ground();
void draw_ground(const Model& ground, Shader lit, int ground_loc, int fade_loc);
