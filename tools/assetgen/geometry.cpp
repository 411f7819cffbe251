/*
 * Builds triangle meshes from parametric shapes, on top of small vector and quaternion helpers
 * that work on plain values. Each shape function notes where the mesh currently ends, appends
 * vertices through push_vertex and offsets its indices by that start, so several shapes can share
 * one Mesh without disturbing earlier ones. The loft finishes by running smooth_normals over the
 * range it added, while the other shapes write their final normals directly. transform_vertices
 * also works from a given vertex to the end, so a caller must transform a shape before appending
 * anything that should stay put.
 */
#include "geometry.h"

#include <cmath>

V3 v3(double x, double y, double z) { return V3{x, y, z}; }
V3 add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 scale(V3 a, double s) { return V3{a.x * s, a.y * s, a.z * s}; }
// t is not clamped, so values outside 0 to 1 extrapolate past a or b.
V3 lerp(V3 a, V3 b, double t) { return add(a, scale(sub(b, a), t)); }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalize(V3 a)
{
    double l = length(a);
    // A zero vector has no direction; +Y stands in for it, which avoids the division by zero and
    // also covers zero axes and degenerate faces further down.
    return l > 0.0 ? scale(a, 1.0 / l) : V3{0.0, 1.0, 0.0};
}

Quat quat_identity() { return Quat{0.0, 0.0, 0.0, 1.0}; }

Quat quat_axis_angle(V3 axis, double radians)
{
    // The axis may have any length. A quaternion stores the half angle: 90 degrees about +Y gives
    // (0, 0.7071, 0, 0.7071).
    V3 n = normalize(axis);
    double s = std::sin(radians * 0.5);
    return Quat{n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5)};
}

// Order matters: rotating by the product applies b first and then a.
Quat quat_mul(Quat a, Quat b)
{
    return Quat{
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
}

// For a unit quaternion this is the inverse rotation.
Quat quat_conjugate(Quat q) { return Quat{-q.x, -q.y, -q.z, q.w}; }

Quat quat_normalize(Quat q)
{
    // q must not be all zeros, since there is no fallback direction here as there is in normalize.
    double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat{q.x / l, q.y / l, q.z / l, q.w / l};
}

V3 rotate(Quat q, V3 v)
{
    V3 u{q.x, q.y, q.z};
    // Expands q * v * conjugate(q) into two cross products. This form holds only for unit
    // quaternions; another length would distort the vector.
    V3 t = scale(cross(u, v), 2.0);
    return add(add(v, scale(t, q.w)), cross(u, t));
}

Quat quat_from_basis(V3 x, V3 y, V3 z)
{
    // Shepperd's method on the matrix with columns x, y, z.
    double m00 = x.x, m11 = y.y, m22 = z.z;
    // Each branch divides by s, four times the component it solves for, so the case is chosen to
    // keep that component large. The identity has trace 3, giving s = 4 and w = 1; a half turn
    // about X has trace -1 and takes the m00 branch, giving x = 1 and w = 0.
    double trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q = Quat{(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25 * s};
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        q = Quat{0.25 * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        q = Quat{(y.x + x.y) / s, 0.25 * s, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        q = Quat{(z.x + x.z) / s, (z.y + y.z) / s, 0.25 * s, (x.y - y.x) / s};
    }
    // Removes the length error left by rounding or by a basis that is not quite orthonormal.
    q = quat_normalize(q);
    // One sign for every rotation keeps animation keys on the short arc.
    if (q.w < 0.0) q = Quat{-q.x, -q.y, -q.z, -q.w};
    return q;
}

Rgba mix(Rgba a, Rgba b, double t)
{
    // The operands promote to int, so q - p may be negative: 200 to 100 at t = 0.25 gives 175. t
    // must stay within 0 to 1, or the result can leave the byte range and wrap.
    auto channel = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (q - p) * t)); };
    return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// The joint number is stored in a byte, so it must lie in 0 to 255.
Influence bone(int joint) { return Influence{{uint8_t(joint), 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}}; }

Influence blend(int joint_a, int joint_b, double t)
{
    // The ends collapse to a single joint, so t is effectively clamped and one joint never fills
    // two slots. In between, t = 0.25 yields weights 0.75 and 0.25.
    if (t <= 0.0 || joint_a == joint_b) return bone(joint_a);
    if (t >= 1.0) return bone(joint_b);
    float wb = float(t);
    return Influence{{uint8_t(joint_a), uint8_t(joint_b), 0, 0}, {1.0f - wb, wb, 0.0f, 0.0f}};
}

double random_unit(Random& random)
{
    // Each draw advances the state, so adding or reordering draws changes every later value from
    // the same generator.
    random.state += 0x9E3779B97F4A7C15ull;
    uint64_t z = random.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
    // result is therefore just below 1.
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

double random_range(Random& random, double lo, double hi) { return lo + (hi - lo) * random_unit(random); }

// Keeps the five vertex arrays the same length, so one index addresses them all. Influences are
// pushed even for shapes that no joint moves.
static void push_vertex(Mesh& mesh, V3 p, V3 n, V2 uv, Rgba c, Influence w)
{
    mesh.positions.push_back(p);
    mesh.normals.push_back(n);
    mesh.uvs.push_back(uv);
    mesh.colors.push_back(c);
    mesh.influences.push_back(w);
}

// The indices count from the start of the whole mesh, not of the current shape.
static void push_triangle(Mesh& mesh, size_t a, size_t b, size_t c)
{
    mesh.indices.push_back(uint32_t(a));
    mesh.indices.push_back(uint32_t(b));
    mesh.indices.push_back(uint32_t(c));
}

// Raises the cosine's size to 2 / power and puts its sign back, since pow cannot take a negative
// base here. Power 2 leaves the cosine as it is; power 4 lifts 0.707 at 45 degrees to 0.841,
// pushing the corner outward.
static double super_cos(double angle, double power)
{
    double c = std::cos(angle);
    return std::copysign(std::pow(std::fabs(c), 2.0 / power), c);
}

void add_loft(Mesh& mesh, const std::vector<Ring>& rings, int segments, bool cap_start, bool cap_end)
{
    size_t first_vertex = mesh.positions.size();
    size_t first_index = mesh.indices.size();
    // At least two rings are needed: the texture coordinate divides by n - 1 and the loft
    // direction comes from the first and last centres.
    size_t n = rings.size();
    for (size_t i = 0; i < n; i++) {
        const Ring& r = rings[i];
        for (int j = 0; j < segments; j++) {
            double angle = 2.0 * PI * j / segments;
            double x = r.a * super_cos(angle, r.power);
            // Shifting by a quarter turn turns the cosine into a sine. The normal pushed below is
            // provisional; smooth_normals replaces it wherever the faces give a direction.
            double y = r.b * super_cos(angle - PI * 0.5, r.power);
            V3 p = add(r.center, add(scale(r.u, x), scale(r.v, y)));
            push_vertex(mesh, p, r.u, V2{float(j) / segments, float(i) / float(n - 1)}, r.color, r.influence);
        }
    }
    // The winding follows from the frame: outward when u x v runs along the loft.
    V3 along = sub(rings[n - 1].center, rings[0].center);
    // One decision serves the whole loft, so every ring's frame should have the same handedness
    // relative to the direction of travel as the first one.
    bool flip = dot(cross(rings[0].u, rings[0].v), along) < 0.0;
    for (size_t i = 0; i + 1 < n; i++) {
        for (int j = 0; j < segments; j++) {
            size_t a = first_vertex + i * segments + j;
            // The modulo joins the last segment to the first. With 8 segments, j = 7 connects to
            // vertex 0 of the same ring.
            size_t b = first_vertex + i * segments + (j + 1) % segments;
            size_t c = b + segments;
            size_t d = a + segments;
            if (flip) {
                push_triangle(mesh, a, c, b);
                push_triangle(mesh, a, d, c);
            } else {
                push_triangle(mesh, a, b, c);
                push_triangle(mesh, a, c, d);
            }
        }
    }
    if (cap_start) {
        size_t pole = mesh.positions.size();
        push_vertex(mesh, rings[0].center, scale(normalize(along), -1.0), V2{0.5f, 0.0f}, rings[0].color, rings[0].influence);
        for (int j = 0; j < segments; j++) {
            // The cap fan reuses the wall's ring vertices, so smoothing rounds the shading over
            // the rim instead of leaving a hard edge.
            size_t a = first_vertex + j;
            size_t b = first_vertex + (j + 1) % segments;
            if (flip) push_triangle(mesh, pole, a, b);
            else push_triangle(mesh, pole, b, a);
        }
    }
    if (cap_end) {
        size_t pole = mesh.positions.size();
        push_vertex(mesh, rings[n - 1].center, normalize(along), V2{0.5f, 1.0f}, rings[n - 1].color, rings[n - 1].influence);
        size_t base = first_vertex + (n - 1) * segments;
        for (int j = 0; j < segments; j++) {
            size_t a = base + j;
            size_t b = base + (j + 1) % segments;
            if (flip) push_triangle(mesh, pole, b, a);
            else push_triangle(mesh, pole, a, b);
        }
    }
    smooth_normals(mesh, first_vertex, first_index);
}

void add_ellipsoid(Mesh& mesh, V3 center, V3 radii, int stacks, int slices, Rgba color, Influence influence)
{
    size_t first = mesh.positions.size();
    // The normal of an ellipsoid is the unit-sphere direction divided by the radii, not
    // multiplied, so flat shapes shade correctly. All radii must be nonzero.
    auto surface_normal = [radii](V3 d) {
        return normalize(V3{d.x / radii.x, d.y / radii.y, d.z / radii.z});
    };
    push_vertex(mesh, add(center, V3{0.0, radii.y, 0.0}), V3{0.0, 1.0, 0.0}, V2{0.5f, 0.0f}, color, influence);
    // Only the inner rings are made here, as each pole is a single vertex. 4 stacks and 8 slices
    // give 3 rings and 26 vertices; stacks must be at least 2.
    for (int k = 1; k < stacks; k++) {
        double phi = PI * k / stacks;
        for (int j = 0; j < slices; j++) {
            double theta = 2.0 * PI * j / slices;
            V3 d{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            push_vertex(mesh, add(center, V3{d.x * radii.x, d.y * radii.y, d.z * radii.z}), surface_normal(d),
                        V2{float(j) / slices, float(k) / stacks}, color, influence);
        }
    }
    size_t bottom = mesh.positions.size();
    push_vertex(mesh, add(center, V3{0.0, -radii.y, 0.0}), V3{0.0, -1.0, 0.0}, V2{0.5f, 1.0f}, color, influence);
    for (int j = 0; j < slices; j++) push_triangle(mesh, first, first + 1 + (j + 1) % slices, first + 1 + j);
    // Joins neighbouring rings, one pass fewer than there are rings. With 2 stacks there is one
    // ring and the loop does nothing.
    for (int k = 0; k + 2 < stacks; k++) {
        size_t ring = first + 1 + size_t(k) * slices;
        for (int j = 0; j < slices; j++) {
            size_t a = ring + j, b = ring + (j + 1) % slices;
            push_triangle(mesh, a, b, b + slices);
            push_triangle(mesh, a, b + slices, a + slices);
        }
    }
    size_t last = first + 1 + size_t(stacks - 2) * slices;
    for (int j = 0; j < slices; j++) push_triangle(mesh, bottom, last + j, last + (j + 1) % slices);
}

void add_box(Mesh& mesh, V3 center, V3 half, Quat rotation, Rgba color, Influence influence)
{
    for (int f = 0; f < 6; f++) {
        double sign = (f % 2 == 0) ? 1.0 : -1.0;
        double n3[3] = {0.0, 0.0, 0.0}, u3[3] = {0.0, 0.0, 0.0}, w3[3] = {0.0, 0.0, 0.0};
        const double h3[3] = {half.x, half.y, half.z};
        int axis = f / 2;
        // Taking the next two axes cyclically makes u cross w point along the positive axis.
        // Negating w on negative faces keeps the winding outward: face 3 has normal -Y, u along +Z
        // and w along -X.
        int ua = (axis + 1) % 3, wa = (axis + 2) % 3;
        n3[axis] = sign;
        u3[ua] = h3[ua];
        w3[wa] = h3[wa] * sign;
        V3 n{n3[0], n3[1], n3[2]};
        V3 u{u3[0], u3[1], u3[2]};
        V3 w{w3[0], w3[1], w3[2]};
        V3 c = scale(n, h3[axis]);
        // Each face gets its own four vertices, 24 per box, so the normals stay flat across the
        // edges.
        size_t base = mesh.positions.size();
        V3 corners[4] = {sub(sub(c, u), w), sub(add(c, u), w), add(add(c, u), w), add(sub(c, u), w)};
        for (int k = 0; k < 4; k++) {
            push_vertex(mesh, add(center, rotate(rotation, corners[k])), rotate(rotation, n),
                        V2{float(k == 1 || k == 2), float(k >= 2)}, color, influence);
        }
        push_triangle(mesh, base, base + 1, base + 2);
        push_triangle(mesh, base, base + 2, base + 3);
    }
}

void add_card(Mesh& mesh, V3 center, V3 half_u, V3 half_v, V2 uv_min, V2 uv_max, V3 normal, Rgba color)
{
    size_t base = mesh.positions.size();
    // Joint 0 only fills the slot to keep the vertex arrays aligned.
    Influence none = bone(0);
    V3 n = normalize(normal);
    // The lower edge takes uv_max.y, so the top of the texture rectangle lands on the +half_v
    // side. The winding follows half_u cross half_v, whatever normal was passed in.
    push_vertex(mesh, sub(sub(center, half_u), half_v), n, V2{uv_min.x, uv_max.y}, color, none);
    push_vertex(mesh, sub(add(center, half_u), half_v), n, V2{uv_max.x, uv_max.y}, color, none);
    push_vertex(mesh, add(add(center, half_u), half_v), n, V2{uv_max.x, uv_min.y}, color, none);
    push_vertex(mesh, add(sub(center, half_u), half_v), n, V2{uv_min.x, uv_min.y}, color, none);
    push_triangle(mesh, base, base + 1, base + 2);
    push_triangle(mesh, base, base + 2, base + 3);
}

void add_triangle(Mesh& mesh, V3 a, V3 b, V3 c, Rgba color_a, Rgba color_bc)
{
    size_t base = mesh.positions.size();
    V3 n = normalize(cross(sub(b, a), sub(c, a)));
    Influence none = bone(0);
    push_vertex(mesh, a, n, V2{0.5f, 1.0f}, color_a, none);
    push_vertex(mesh, b, n, V2{0.0f, 0.0f}, color_bc, none);
    push_vertex(mesh, c, n, V2{1.0f, 0.0f}, color_bc, none);
    push_triangle(mesh, base, base + 1, base + 2);
}

void smooth_normals(Mesh& mesh, size_t first_vertex, size_t first_index)
{
    // Faces from first_index on must use only vertices from first_vertex on, because the
    // subtraction below would otherwise wrap around.
    std::vector<V3> sum(mesh.positions.size() - first_vertex, V3{0.0, 0.0, 0.0});
    for (size_t i = first_index; i + 2 < mesh.indices.size(); i += 3) {
        uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        // Left unnormalized on purpose: its length is twice the face's area, which gives larger
        // faces more weight.
        V3 n = cross(sub(mesh.positions[b], mesh.positions[a]), sub(mesh.positions[c], mesh.positions[a]));
        sum[a - first_vertex] = add(sum[a - first_vertex], n);
        sum[b - first_vertex] = add(sum[b - first_vertex], n);
        sum[c - first_vertex] = add(sum[c - first_vertex], n);
    }
    for (size_t v = first_vertex; v < mesh.positions.size(); v++) {
        V3 s = sum[v - first_vertex];
        // Vertices without faces, or whose faces cancel out, keep the normal they already had.
        if (length(s) > 1e-12) mesh.normals[v] = normalize(s);
    }
}

void transform_vertices(Mesh& mesh, size_t first_vertex, Quat rotation, V3 offset)
{
    for (size_t v = first_vertex; v < mesh.positions.size(); v++) {
        // Rotation is about the origin, not the shape's centre, and must be a unit quaternion to
        // keep sizes and normals intact.
        mesh.positions[v] = add(rotate(rotation, mesh.positions[v]), offset);
        mesh.normals[v] = rotate(rotation, mesh.normals[v]);
    }
}
