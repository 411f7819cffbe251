// The generated model as plain records, and its conversion to glTF binary.
#pragma once
#include <string>
#include <vector>

#include "geometry.h"

// An RGBA picture, rows top to bottom, embedded in the file as PNG.
struct Texture {
    int width, height;
    std::vector<uint8_t> rgba;
};

struct Material {
    std::string name;
    double color[4];        // linear base colour factor, as glTF defines it
    int texture;            // index into the model's textures, or -1
    bool masked;            // alpha-tested cut-out (leaf cards, blades)
};

// One primitive: its triangles with one material.
struct Part {
    Mesh mesh;
    int material;
};

// A joint of the skin. Every joint's rest rotation is the identity, so a
// joint is fully described by where it sits in the model.
struct Joint {
    std::string name;
    int parent;             // index in the joint list, -1 for the root
    V3 position;            // rest position in model space
};

// One animation: per key, every joint's local rotation and the root's
// translation. Times are in seconds and strictly increasing.
struct Clip {
    std::string name;
    std::vector<float> times;
    std::vector<std::vector<Quat>> rotations;   // [key][joint]
    std::vector<V3> root_translations;          // [key]
};

struct Model3D {
    std::string name;
    std::vector<Part> parts;
    std::vector<Material> materials;
    std::vector<Texture> textures;
    std::vector<Joint> joints;   // empty for props; parents listed before children
    std::vector<Clip> clips;
};

// The whole .glb file. Same model in, same bytes out.
std::vector<unsigned char> encode_glb(const Model3D& model);
