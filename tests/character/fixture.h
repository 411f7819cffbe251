// Small skinned glTF characters written on the spot, for runs of the real
// executable that must stop at one particular check of the character file.
#pragma once

#include <string>
#include <vector>

struct FixtureBone {
    std::string name;
    int parent;        // index in the bone list, -1 for a root
    float x, y, z;     // rest position in model space
};

// Keys of one bone's translation relative to its parent.
struct FixtureTrack {
    int bone;
    std::vector<float> times;  // seconds
    std::vector<float> xyz;    // three per key
};

struct FixtureAnimation {
    std::string name;
    std::vector<FixtureTrack> tracks;
};

struct Fixture {
    std::vector<FixtureBone> bones;
    std::vector<FixtureAnimation> animations;
    float height;  // of the one box-shaped mesh, from y = 0
    std::vector<float> colour;  // RGBA base colour of its material; empty for none
    int texture_width = 0;      // a checkered base colour texture of this size; 0 for none
    int texture_height = 0;
};

// A 1.75 m character facing +Z with Foot.L, Foot.R, Torso, Neck and Head
// whose "Armature|Walk" plants Foot.L for half a second at 1.2 m/s.
Fixture walking_fixture();
// The walk track of Foot.L with keys at every 1/60 s: planted for keyframes
// 0..30 moving by -step per keyframe, then lifted and carried forward.
FixtureTrack foot_track(int bone, float step);
int fixture_bone(const Fixture& fixture, const std::string& name);

// Writes fixture as a binary glTF file; false when it cannot be written.
bool write_fixture(const Fixture& fixture, const std::string& path);
