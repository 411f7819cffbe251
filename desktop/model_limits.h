// The bounds a model file is held to before raylib or cgltf's own parser sees
// it: each one far above what a real model here needs, and each one low
// enough that loading a file within it costs well under a second and a small
// part of the memory a run has.
#pragma once

#include <cstddef>

#include <cgltf.h>

// The generated models' JSON is 1 KB (a prop) to 13 KB (the character):
// 8 MiB is six hundred times the largest, and the most cgltf's tokens for it
// can take, 24 bytes to every two bytes of JSON, is about 100 MiB.
constexpr size_t MOST_JSON_BYTES = 8u << 20;
// Every real model nests six deep, and glTF's own schema a few more with
// extensions. cgltf finds the end of a value by counting brackets from its
// start, over and over for nested ones: a depth of 10^5 takes it seconds, 64
// is nothing.
constexpr int MOST_JSON_DEPTH = 64;
// The character has 21 nodes, a prop one; a detailed rig with every finger
// has a few hundred.
constexpr size_t MOST_NODES = 4096;
// The character's deepest chain of nodes, hips to toe, is 7; a rig with
// fingers is about 20. cgltf's validation and raylib's bone set-up walk each
// node's chain to the root: nodes times depth steps.
constexpr int MOST_NODE_DEPTH = 128;
// An accessor with no buffer view is zeros that raylib and cgltf still
// allocate for: no real model has one, and this is a mesh of 10^7 vertices.
constexpr double MOST_VIEWLESS_ACCESSOR_BYTES = 1 << 27;
// raylib loads a node's mesh once for every node that places it, with some
// hundred bytes a vertex on the CPU and the GPU. The character places 26,325
// vertices, a prop at most 3,400: a million is forty times the character, and
// about 150 MiB.
constexpr double MOST_PLACED_VERTICES = 1 << 20;
// Four bytes an index, twice over: 32 MiB.
constexpr double MOST_PLACED_INDICES = 1 << 22;
// The images raylib decodes, once for every material that uses one: the
// character's one 1024 x 1024 RGBA texture is 4 MiB, a prop's 256 x 256 one
// 256 KiB. 64 MiB is sixteen times the character's, a 4096 x 4096 texture.
constexpr double MOST_IMAGE_BYTES = 1 << 26;

// Whether the JSON of the file's bytes (a binary glTF's JSON chunk, or the
// whole of a text glTF) is within MOST_JSON_BYTES and MOST_JSON_DEPTH: one
// pass over it, before cgltf parses it.
bool json_within_bounds(const unsigned char* file, size_t size);
// Whether the parsed file's nodes are within MOST_NODES and MOST_NODE_DEPTH
// (a cycle is beyond any depth). Before cgltf_validate.
bool nodes_within_bounds(const cgltf_data* data);
// Whether every buffer view lies within its buffer and every accessor,
// sparse parts too, within its buffer view, computed without wrapping; an
// accessor with no view within MOST_VIEWLESS_ACCESSOR_BYTES. Before
// cgltf_validate, which reads indices within extents it lets wrap.
bool accessors_within_bounds(const cgltf_data* data);
// Whether the vertices and indices of the meshes placed by nodes, once for
// each node, are within MOST_PLACED_VERTICES and MOST_PLACED_INDICES.
bool meshes_within_bounds(const cgltf_data* data);
// Whether the images raylib would decode for the file's materials, from the
// file itself or beside it at path, come to at most MOST_IMAGE_BYTES, and
// each is at most most_texture_size wide and high (no bound when it is 0).
bool images_within_budget(const cgltf_data* data, const char* path, int most_texture_size);
