// Geometry for the asset generator: small vector maths, a growing triangle
// mesh record and the shapes the character and the props are built from.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct V2 { float x, y; };
struct V3 { double x, y, z; };
struct Quat { double x, y, z, w; };   // (x, y, z, w), Hamilton product
struct Rgba { uint8_t r, g, b, a; };

// Up to four joints with their weights; unused slots have weight 0.
struct Influence {
    std::array<uint8_t, 4> joints;
    std::array<float, 4> weights;
};

// One primitive's worth of vertices. Joints and weights stay empty for props.
struct Mesh {
    std::vector<V3> positions;
    std::vector<V3> normals;
    std::vector<V2> uvs;
    std::vector<Rgba> colors;
    std::vector<Influence> influences;
    std::vector<uint32_t> indices;
};

// A cross-section of a loft: a superellipse around centre in the plane
// spanned by u and v, with half-widths a (along u) and b (along v).
struct Ring {
    V3 center;
    V3 u, v;
    double a, b;
    double power;   // 2 is an ellipse; larger values square the corners
    Rgba color;
    Influence influence;
};

constexpr double PI = 3.14159265358979323846;

V3 v3(double x, double y, double z);
V3 add(V3 a, V3 b);
V3 sub(V3 a, V3 b);
V3 scale(V3 a, double s);
V3 lerp(V3 a, V3 b, double t);
double dot(V3 a, V3 b);
V3 cross(V3 a, V3 b);
double length(V3 a);
V3 normalize(V3 a);

Quat quat_identity();
Quat quat_axis_angle(V3 axis, double radians);
Quat quat_mul(Quat a, Quat b);
Quat quat_conjugate(Quat q);
Quat quat_normalize(Quat q);
V3 rotate(Quat q, V3 v);
// The rotation whose matrix has the columns x, y, z (an orthonormal basis).
Quat quat_from_basis(V3 x, V3 y, V3 z);

constexpr Rgba rgb(int r, int g, int b) { return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }
Rgba mix(Rgba a, Rgba b, double t);
Influence bone(int joint);
Influence blend(int joint_a, int joint_b, double t);   // t = 0 all a, 1 all b

// A small deterministic generator (splitmix64), so every run draws the same.
struct Random { uint64_t state; };
double random_unit(Random& random);                        // [0, 1)
double random_range(Random& random, double lo, double hi);

// Shapes append to a mesh. Every shape computes its own smooth normals;
// triangles wind counter-clockwise seen from outside.
void add_loft(Mesh& mesh, const std::vector<Ring>& rings, int segments,
              bool cap_start, bool cap_end);
void add_ellipsoid(Mesh& mesh, V3 center, V3 radii, int stacks, int slices,
                   Rgba color, Influence influence);
void add_box(Mesh& mesh, V3 center, V3 half, Quat rotation, Rgba color,
             Influence influence);
// A textured card: centre, its two half-axes, the texture rectangle it shows
// and the normal its vertices carry (cards often borrow a crown's normal).
void add_card(Mesh& mesh, V3 center, V3 half_u, V3 half_v, V2 uv_min, V2 uv_max,
              V3 normal, Rgba color);
void add_triangle(Mesh& mesh, V3 a, V3 b, V3 c, Rgba color_a, Rgba color_bc);

// Recomputes normals of the vertices from first on as the area-weighted mean
// of the faces from first_index on that use them.
void smooth_normals(Mesh& mesh, size_t first_vertex, size_t first_index);
// Moves every vertex from first on by rotation, then offset.
void transform_vertices(Mesh& mesh, size_t first_vertex, Quat rotation, V3 offset);
