// The adventurer's three parts and what they share: the rig
// (character_rig.cpp: the skeleton, the idle clip and the walk cycle), the
// mesh (character_mesh.cpp) and its painted texture (character_texture.cpp).
// character.cpp puts them together into the model.
#pragma once
#include <cstddef>

#include "glb.h"

enum JointId {
    HIPS, TORSO, CHEST, NECK, HEAD,
    UPPER_ARM_L, FORE_ARM_L, HAND_L, UPPER_ARM_R, FORE_ARM_R, HAND_R,
    THIGH_L, SHIN_L, FOOT_L, TOE_L, THIGH_R, SHIN_R, FOOT_R, TOE_R,
    JOINT_COUNT
};

// The joints in their rest pose, parents first.
extern const Joint SKELETON[JOINT_COUNT];
V3 position_of(int joint);

// Display colours: the scene shader uses vertex colours and texels as they are.
constexpr Rgba WHITE = rgb(255, 255, 255);
constexpr Rgba SKIN = rgb(226, 178, 140);
constexpr Rgba SHIRT = rgb(52, 98, 128);
constexpr Rgba SHIRT_SEAM = rgb(40, 78, 104);
constexpr Rgba CUFF = rgb(38, 72, 96);
constexpr Rgba BUTTON = rgb(222, 212, 186);
constexpr Rgba BUTTON_RIM = rgb(150, 140, 120);
constexpr Rgba TROUSERS = rgb(150, 124, 84);
constexpr Rgba TROUSERS_SEAM = rgb(118, 96, 62);
constexpr Rgba BELT = rgb(58, 38, 24);
constexpr Rgba BELT_STITCH = rgb(118, 86, 54);
constexpr Rgba BELT_HOLE = rgb(26, 18, 12);
constexpr Rgba BUCKLE = rgb(206, 172, 76);
constexpr Rgba BOOT = rgb(88, 56, 34);
constexpr Rgba BOOT_SEAM = rgb(56, 34, 20);
constexpr Rgba SOLE = rgb(38, 28, 22);
constexpr Rgba HAT = rgb(128, 88, 50);
constexpr Rgba HAT_BAND = rgb(56, 36, 24);
constexpr Rgba HAIR = rgb(72, 44, 24);
constexpr Rgba HAIR_STREAK = rgb(58, 34, 18);
constexpr Rgba PACK = rgb(140, 94, 52);
constexpr Rgba PACK_DARK = rgb(102, 66, 38);
constexpr Rgba STRAP_SHADE = rgb(78, 50, 28);
constexpr Rgba STITCH = rgb(160, 122, 80);
constexpr Rgba BEDROLL = rgb(150, 54, 42);
constexpr Rgba SCARF = rgb(184, 52, 38);
constexpr Rgba SCARF_HEM = rgb(140, 34, 26);
constexpr Rgba SCARF_FOLD = rgb(160, 42, 32);
constexpr Rgba SCARF_KNOT = rgb(164, 44, 32);
constexpr Rgba SCARF_LIGHT = rgb(208, 78, 58);
constexpr Rgba CHEEK = rgb(232, 146, 124);
constexpr Rgba EYE_WHITE = rgb(244, 242, 236);
constexpr Rgba IRIS = rgb(128, 88, 52);
constexpr Rgba IRIS_RIM = rgb(90, 60, 36);
constexpr Rgba PUPIL = rgb(16, 12, 10);
constexpr Rgba GLINT = rgb(252, 252, 250);
constexpr Rgba LID = rgb(74, 46, 32);
constexpr Rgba BROW = rgb(62, 40, 24);
constexpr Rgba UPPER_LIP = rgb(172, 92, 82);
constexpr Rgba LOWER_LIP = rgb(190, 106, 94);
constexpr Rgba MOUTH_LINE = rgb(110, 48, 42);

inline double smoothstep(double x)
{
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return x * x * (3.0 - 2.0 * x);
}

// The torso and the head as the mesh is lofted on them and the texture is
// painted over them, so the two agree on where every point of the skin is.
constexpr double TORSO_POWER = 2.3;
// The torso's loft, bottom to top.
struct TorsoRing { double y, a, b, dz; };
constexpr TorsoRing TORSO_RINGS[] = {
    {0.835, 0.060, 0.050, 0.0}, {0.86, 0.130, 0.090, 0.0},
    {0.90, 0.165, 0.105, -0.004}, {0.95, 0.172, 0.110, -0.008},
    {0.996, 0.166, 0.106, -0.004}, {1.000, 0.168, 0.108, -0.004},
    {1.040, 0.162, 0.104, -0.002}, {1.044, 0.160, 0.102, -0.002},
    {1.10, 0.152, 0.099, 0.0}, {1.18, 0.158, 0.105, 0.004},
    {1.26, 0.170, 0.114, 0.008}, {1.34, 0.177, 0.114, 0.008},
    {1.40, 0.178, 0.104, 0.002}, {1.44, 0.160, 0.090, -0.004},
    {1.468, 0.100, 0.072, -0.006}, {1.495, 0.074, 0.068, -0.004},
    {1.515, 0.060, 0.056, -0.002}, {1.525, 0.052, 0.051, 0.0},
    {1.585, 0.049, 0.050, 0.004}, {1.70, 0.046, 0.047, 0.010},   // hidden in the head
};
constexpr V3 HEAD_CENTER = {0.0, 1.665, 0.012};
constexpr V3 HEAD_RADII = {0.092, 0.115, 0.104};

// ---- the texture (character_texture.cpp)

// The two bands of the texture: the torso's and the head's.
enum Band { TORSO_BAND, HEAD_BAND };
// Wraps the vertices from first on, and the triangles from first_index on,
// in a band of the texture, white so that the texture shows as painted.
void wrap_band(Mesh& mesh, Band band, size_t first, size_t first_index);
// The vertices from first on show their vertex colours.
void plain(Mesh& mesh, size_t first);
// The texture, the face painted with its eyes at height eye_y.
Texture paint_texture(double eye_y);

// ---- the mesh (character_mesh.cpp)

struct Body {
    Mesh mesh;
    double eye_y;    // the eyes' centres: where the program's look aims from
    double height;   // lowest vertex to highest
};
// The whole skinned body in its rest pose, wrapped in the texture's bands.
Body make_body();

// ---- the rig's clips (character_rig.cpp)

Clip make_idle();
// The walk cycle of a model model_height tall, its stride paced for the
// program's walk speed once the model is scaled to 1.75 m.
Clip make_walk(double model_height);
