// The adventurer: a skinned walker in boots, hat and backpack, 1.75 m-ish
// tall in its rest pose, facing +Z with its left side toward +X, with an
// idle clip and the walk cycle the program measures its ground speed from.
// Its clothes and face are painted into one texture by the code below.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assetgen.h"

namespace {

enum JointId {
    HIPS, TORSO, CHEST, NECK, HEAD,
    UPPER_ARM_L, FORE_ARM_L, HAND_L, UPPER_ARM_R, FORE_ARM_R, HAND_R,
    THIGH_L, SHIN_L, FOOT_L, TOE_L, THIGH_R, SHIN_R, FOOT_R, TOE_R,
    JOINT_COUNT
};

// Rest pose, parents first. Joints on the left have x > 0.
const Joint SKELETON[JOINT_COUNT] = {
    {"Hips", -1, {0.0, 0.96, 0.0}},
    {"Torso", HIPS, {0.0, 1.06, -0.005}},
    {"Chest", TORSO, {0.0, 1.26, -0.01}},
    {"Neck", CHEST, {0.0, 1.47, -0.01}},
    {"Head", NECK, {0.0, 1.56, 0.0}},
    {"UpperArm.L", CHEST, {0.185, 1.425, -0.015}},
    {"ForeArm.L", UPPER_ARM_L, {0.225, 1.14, -0.02}},
    {"Hand.L", FORE_ARM_L, {0.262, 0.884, -0.005}},
    {"UpperArm.R", CHEST, {-0.185, 1.425, -0.015}},
    {"ForeArm.R", UPPER_ARM_R, {-0.225, 1.14, -0.02}},
    {"Hand.R", FORE_ARM_R, {-0.262, 0.884, -0.005}},
    {"Thigh.L", HIPS, {0.09, 0.93, 0.0}},
    {"Shin.L", THIGH_L, {0.095, 0.50, 0.01}},
    {"Foot.L", SHIN_L, {0.10, 0.08, -0.01}},
    {"Toe.L", FOOT_L, {0.10, 0.03, 0.11}},
    {"Thigh.R", HIPS, {-0.09, 0.93, 0.0}},
    {"Shin.R", THIGH_R, {-0.095, 0.50, 0.01}},
    {"Foot.R", SHIN_R, {-0.10, 0.08, -0.01}},
    {"Toe.R", FOOT_R, {-0.10, 0.03, 0.11}},
};

// Display colours: the scene shader uses vertex colours and texels as they are.
const Rgba WHITE = rgb(255, 255, 255);
const Rgba SKIN = rgb(226, 178, 140);
const Rgba SHIRT = rgb(52, 98, 128);
const Rgba SHIRT_SEAM = rgb(40, 78, 104);
const Rgba CUFF = rgb(38, 72, 96);
const Rgba BUTTON = rgb(222, 212, 186);
const Rgba BUTTON_RIM = rgb(150, 140, 120);
const Rgba TROUSERS = rgb(150, 124, 84);
const Rgba TROUSERS_SEAM = rgb(118, 96, 62);
const Rgba BELT = rgb(58, 38, 24);
const Rgba BELT_STITCH = rgb(118, 86, 54);
const Rgba BELT_HOLE = rgb(26, 18, 12);
const Rgba BUCKLE = rgb(206, 172, 76);
const Rgba BOOT = rgb(88, 56, 34);
const Rgba BOOT_SEAM = rgb(56, 34, 20);
const Rgba SOLE = rgb(38, 28, 22);
const Rgba HAT = rgb(128, 88, 50);
const Rgba HAT_BAND = rgb(56, 36, 24);
const Rgba HAIR = rgb(72, 44, 24);
const Rgba HAIR_STREAK = rgb(58, 34, 18);
const Rgba PACK = rgb(140, 94, 52);
const Rgba PACK_DARK = rgb(102, 66, 38);
const Rgba STRAP_SHADE = rgb(78, 50, 28);
const Rgba STITCH = rgb(160, 122, 80);
const Rgba BEDROLL = rgb(150, 54, 42);
const Rgba SCARF = rgb(184, 52, 38);
const Rgba SCARF_HEM = rgb(140, 34, 26);
const Rgba SCARF_FOLD = rgb(160, 42, 32);
const Rgba SCARF_KNOT = rgb(164, 44, 32);
const Rgba SCARF_LIGHT = rgb(208, 78, 58);
const Rgba CHEEK = rgb(232, 146, 124);
const Rgba EYE_WHITE = rgb(244, 242, 236);
const Rgba IRIS = rgb(128, 88, 52);
const Rgba IRIS_RIM = rgb(90, 60, 36);
const Rgba PUPIL = rgb(16, 12, 10);
const Rgba GLINT = rgb(252, 252, 250);
const Rgba LID = rgb(74, 46, 32);
const Rgba BROW = rgb(62, 40, 24);
const Rgba UPPER_LIP = rgb(172, 92, 82);
const Rgba LOWER_LIP = rgb(190, 106, 94);
const Rgba MOUTH_LINE = rgb(110, 48, 42);

// A joint that owns the skin from a distance s along a limb on.
struct Control {
    double s;
    int joint;
};

double smoothstep(double x)
{
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return x * x * (3.0 - 2.0 * x);
}

double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// Weights blend smoothly between neighbouring controls, so joints bend
// the skin over a span instead of creasing it.
Influence influence_at(const std::vector<Control>& controls, double s)
{
    if (s <= controls.front().s) return bone(controls.front().joint);
    for (size_t i = 0; i + 1 < controls.size(); i++) {
        const Control& a = controls[i];
        const Control& b = controls[i + 1];
        if (s <= b.s) return blend(a.joint, b.joint, smoothstep((s - a.s) / (b.s - a.s)));
    }
    return bone(controls.back().joint);
}

// Heights on the body where the collar's skin starts to follow the neck and
// the head, and where it follows them fully. The look turn gives the neck and
// the head most of a large turn and the head alone a large nod, so both blends
// run over the whole collar, scarf and neck, overlapping, instead of creasing
// the neckerchief; the head's blend ends inside the skull, out of sight.
constexpr double NECK_FROM_Y = 1.36, NECK_FULL_Y = 1.54;
constexpr double HEAD_FROM_Y = 1.46, HEAD_FULL_Y = 1.70;

// Chest, neck and head shares of the skin at height y of the torso.
Influence collar_influence(double y)
{
    double neck_on = smoothstep((y - NECK_FROM_Y) / (NECK_FULL_Y - NECK_FROM_Y));
    double head_on = std::fmin(smoothstep((y - HEAD_FROM_Y) / (HEAD_FULL_Y - HEAD_FROM_Y)), neck_on);
    float chest = float(1.0 - neck_on), head = float(head_on);
    float neck = 1.0f - chest - head;
    Influence influence = {{0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f}};
    int n = 0;
    const int JOINTS[3] = {CHEST, NECK, HEAD};
    const float WEIGHTS[3] = {chest, neck, head};
    for (int k = 0; k < 3; k++) {
        if (WEIGHTS[k] <= 0.0f) continue;
        influence.joints[n] = uint8_t(JOINTS[k]);
        influence.weights[n] = WEIGHTS[k];
        n++;
    }
    return influence;
}

V3 position_of(int joint) { return SKELETON[joint].position; }

// Point at height y on the polyline hip, knee, ankle (rest pose).
V3 leg_point(int thigh, double y)
{
    V3 hip = position_of(thigh), knee = position_of(thigh + 1), ankle = position_of(thigh + 2);
    if (y >= knee.y) return lerp(knee, hip, (y - knee.y) / (hip.y - knee.y));
    return lerp(ankle, knee, (y - ankle.y) / (knee.y - ankle.y));
}

void add_leg(Mesh& mesh, int thigh)
{
    const double sgn = position_of(thigh).x > 0.0 ? 1.0 : -1.0;
    struct LegRing { double y, a, b, dz; Rgba color; };
    const LegRing RINGS[] = {
        {0.97, 0.098, 0.104, 0.0, TROUSERS}, {0.90, 0.093, 0.100, 0.0, TROUSERS},
        {0.82, 0.086, 0.092, 0.004, TROUSERS}, {0.70, 0.075, 0.080, 0.006, TROUSERS},
        {0.58, 0.063, 0.068, 0.006, TROUSERS}, {0.50, 0.058, 0.063, 0.010, TROUSERS},
        {0.42, 0.058, 0.065, -0.002, TROUSERS}, {0.34, 0.058, 0.066, -0.008, TROUSERS},
        {0.27, 0.052, 0.058, -0.004, TROUSERS}, {0.252, 0.050, 0.056, -0.003, TROUSERS},
        {0.248, 0.061, 0.067, -0.003, BOOT}, {0.232, 0.0606, 0.0665, -0.0025, BOOT},
        {0.230, 0.0606, 0.0665, -0.0025, BOOT_SEAM}, {0.226, 0.0605, 0.0664, -0.0024, BOOT_SEAM},
        {0.224, 0.0605, 0.0664, -0.0024, BOOT}, {0.215, 0.060, 0.066, -0.002, BOOT},
        {0.15, 0.052, 0.058, 0.0, BOOT}, {0.10, 0.050, 0.058, 0.0, BOOT},
        {0.07, 0.048, 0.056, 0.0, BOOT},
    };
    const std::vector<Control> controls = {
        {-0.95, HIPS}, {-0.80, thigh}, {-0.56, thigh}, {-0.45, thigh + 1}, {-0.16, thigh + 1}, {-0.085, thigh + 2},
    };
    std::vector<Ring> rings;
    for (const LegRing& r : RINGS) {
        V3 c = leg_point(thigh, r.y);
        c.z += r.dz;
        c.x += sgn * 0.004;
        rings.push_back(Ring{c, v3(1, 0, 0), v3(0, 0, 1), r.a, r.b, 2.2, r.color, influence_at(controls, -r.y)});
    }
    add_loft(mesh, rings, 16, false, true);
}

void add_boot(Mesh& mesh, int foot)
{
    V3 ankle = position_of(foot);
    struct BootRing { double z, y, a, b; };
    const BootRing RINGS[] = {
        {-0.075, 0.040, 0.036, 0.036}, {-0.060, 0.048, 0.046, 0.046}, {-0.020, 0.058, 0.050, 0.056},
        {0.030, 0.055, 0.052, 0.053}, {0.080, 0.045, 0.053, 0.043}, {0.120, 0.038, 0.050, 0.036},
        {0.160, 0.033, 0.045, 0.031}, {0.190, 0.028, 0.032, 0.024}, {0.203, 0.027, 0.012, 0.012},
    };
    const std::vector<Control> controls = {{0.075, foot}, {0.13, foot + 1}};
    size_t first = mesh.positions.size();
    std::vector<Ring> rings;
    for (const BootRing& r : RINGS) {
        V3 c = v3(ankle.x, r.y, ankle.z + r.z);
        rings.push_back(Ring{c, v3(1, 0, 0), v3(0, 1, 0), r.a, r.b, 2.6, BOOT, influence_at(controls, r.z)});
    }
    add_loft(mesh, rings, 16, true, true);
    for (size_t i = first; i < mesh.positions.size(); i++) {
        if (mesh.positions[i].y < 0.014) mesh.colors[i] = SOLE;
    }
}

void add_arm(Mesh& mesh, int upper)
{
    V3 shoulder = position_of(upper), elbow = position_of(upper + 1), wrist = position_of(upper + 2);
    V3 d1 = normalize(sub(elbow, shoulder)), d2 = normalize(sub(wrist, elbow));
    double l1 = length(sub(elbow, shoulder));
    struct ArmRing { double s, a, b; Rgba color; };
    const ArmRing RINGS[] = {
        {-0.040, 0.030, 0.034, SHIRT}, {-0.022, 0.048, 0.053, SHIRT}, {0.010, 0.056, 0.060, SHIRT},
        {0.060, 0.055, 0.059, SHIRT}, {0.130, 0.051, 0.054, SHIRT}, {0.200, 0.047, 0.050, SHIRT},
        {0.270, 0.044, 0.046, SHIRT}, {0.300, 0.046, 0.047, CUFF}, {0.335, 0.046, 0.047, CUFF},
        {0.338, 0.037, 0.039, SKIN}, {0.420, 0.036, 0.037, SKIN}, {0.500, 0.030, 0.031, SKIN},
        {0.545, 0.027, 0.029, SKIN}, {0.570, 0.026, 0.027, SKIN},
    };
    const std::vector<Control> controls = {
        {-0.03, CHEST}, {0.05, upper}, {0.25, upper}, {0.33, upper + 1}, {0.52, upper + 1}, {0.56, upper + 2},
    };
    std::vector<Ring> rings;
    for (const ArmRing& r : RINGS) {
        V3 dir = r.s < l1 ? d1 : d2;
        V3 c = r.s < l1 ? add(shoulder, scale(d1, r.s)) : add(elbow, scale(d2, r.s - l1));
        V3 u = normalize(cross(dir, v3(0, 0, 1)));
        V3 v = cross(dir, u);
        rings.push_back(Ring{c, u, v, r.a, r.b, 2.0, r.color, influence_at(controls, r.s)});
    }
    add_loft(mesh, rings, 12, true, true);

    // A mitten of a hand with a thumb, hanging along the forearm.
    V3 up = scale(d2, -1.0);
    V3 x = normalize(cross(up, v3(0, 0, 1)));
    V3 z = cross(x, up);
    Quat q = quat_from_basis(x, up, z);
    size_t first = mesh.positions.size();
    add_ellipsoid(mesh, v3(0, 0, 0), v3(0.024, 0.068, 0.043), 8, 12, SKIN, bone(upper + 2));
    transform_vertices(mesh, first, q, add(wrist, scale(d2, 0.07)));
    first = mesh.positions.size();
    add_ellipsoid(mesh, v3(0, 0, 0), v3(0.015, 0.032, 0.015), 6, 8, SKIN, bone(upper + 2));
    transform_vertices(mesh, first, q, add(add(wrist, scale(d2, 0.045)), scale(z, 0.036)));
}

constexpr int TORSO_SEGMENTS = 24;
constexpr double TORSO_POWER = 2.3;
// The torso's loft, bottom to top.
struct TorsoRing { double y, a, b, dz; };
const TorsoRing TORSO_RINGS[] = {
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

// ------------------------------------------------------------ the texture

// The torso and the head take their colours from one painted texture, so the
// edges of the clothes and the features of the face are as sharp as its
// texels. Each is wrapped in a band of it by the angle about its upright
// axis and the height; every other part shows its vertex colour through a
// white texel below the bands.
constexpr int TEX_SIZE = 1024;
constexpr int TEX_SAMPLES = 3;                // per texel and axis, for smooth edges
constexpr double WRAP_MARGIN = PI / 6.0;      // angle painted past the seam at the back, either side

enum Band { TORSO_BAND, HEAD_BAND };
struct BandLayout {
    int row, rows;             // texel rows of the band, top first
    double y_top, y_bottom;    // the heights they cover
};
const BandLayout BANDS[] = {{0, 672, 1.71, 0.83}, {672, 336, 1.785, 1.545}};
// The white texel, in the rows below the bands.
const V2 PLAIN_UV = {8.5f / TEX_SIZE, 1016.5f / TEX_SIZE};

const V3 HEAD_CENTER = {0.0, 1.665, 0.012};
const V3 HEAD_RADII = {0.092, 0.115, 0.104};

double square(double x) { return x * x; }

// The torso's cross-section at height y, between the rings of its loft.
TorsoRing torso_section(double y)
{
    const size_t n = sizeof(TORSO_RINGS) / sizeof(TORSO_RINGS[0]);
    if (y <= TORSO_RINGS[0].y) return TORSO_RINGS[0];
    for (size_t i = 0; i + 1 < n; i++) {
        const TorsoRing& r = TORSO_RINGS[i];
        const TorsoRing& s = TORSO_RINGS[i + 1];
        if (y > s.y) continue;
        double t = (y - r.y) / (s.y - r.y);
        return TorsoRing{y, r.a + (s.a - r.a) * t, r.b + (s.b - r.b) * t, r.dz + (s.dz - r.dz) * t};
    }
    return TORSO_RINGS[n - 1];
}

// The band's upright axis at height y.
V3 band_axis(Band band, double y)
{
    return band == TORSO_BAND ? v3(0.0, y, torso_section(y).dz) : v3(HEAD_CENTER.x, y, HEAD_CENTER.z);
}

// The band's surface at an angle about its axis (0 in front, positive toward
// the left side, +X) and a height.
V3 band_surface(Band band, double angle, double y)
{
    double s = std::sin(angle), c = std::cos(angle), r = 0.0;
    if (band == TORSO_BAND) {
        TorsoRing q = torso_section(y);
        r = std::pow(std::pow(std::fabs(s) / q.a, TORSO_POWER) + std::pow(std::fabs(c) / q.b, TORSO_POWER), -1.0 / TORSO_POWER);
    } else {
        double k = std::sqrt(std::fmax(1.0 - square((y - HEAD_CENTER.y) / HEAD_RADII.y), 0.0));
        if (k > 1e-9) r = 1.0 / std::sqrt(square(s / (HEAD_RADII.x * k)) + square(c / (HEAD_RADII.z * k)));
    }
    V3 axis = band_axis(band, y);
    return v3(axis.x + r * s, y, axis.z + r * c);
}

V2 band_uv(Band band, double angle, double y)
{
    const BandLayout& b = BANDS[band];
    double u = (angle + PI + WRAP_MARGIN) / (2.0 * PI + 2.0 * WRAP_MARGIN);
    double row = b.row + (b.y_top - y) / (b.y_top - b.y_bottom) * b.rows;
    return V2{float(u), float(row / TEX_SIZE)};
}

size_t copy_vertex(Mesh& mesh, size_t v)
{
    mesh.positions.push_back(mesh.positions[v]);
    mesh.normals.push_back(mesh.normals[v]);
    mesh.uvs.push_back(mesh.uvs[v]);
    mesh.colors.push_back(mesh.colors[v]);
    mesh.influences.push_back(mesh.influences[v]);
    return mesh.positions.size() - 1;
}

// Wraps the vertices from first on, and the triangles from first_index on,
// in a band of the texture, white so that the texture shows as painted.
// Where the angle jumps from pi to -pi at the back, and at poles on the axis
// where it has no value, triangles get vertices of their own, so that none
// of them stretches across the whole band.
void wrap_band(Mesh& mesh, Band band, size_t first, size_t first_index)
{
    const size_t end = mesh.positions.size();
    std::vector<double> angle(end - first);
    std::vector<bool> on_axis(end - first);
    for (size_t v = first; v < end; v++) {
        V3 p = mesh.positions[v];
        V3 d = sub(p, band_axis(band, p.y));
        on_axis[v - first] = std::hypot(d.x, d.z) < 1e-7;
        angle[v - first] = std::atan2(d.x, d.z);
        mesh.uvs[v] = band_uv(band, angle[v - first], p.y);
        mesh.colors[v] = WHITE;
    }
    std::vector<size_t> past_seam(end - first, 0);   // the copy beyond +pi, once made
    for (size_t i = first_index; i + 2 < mesh.indices.size(); i += 3) {
        double a[3];
        double lo = 1e9, hi = -1e9;
        for (int k = 0; k < 3; k++) {
            size_t v = mesh.indices[i + k] - first;
            a[k] = angle[v];
            if (on_axis[v]) continue;
            lo = std::fmin(lo, a[k]);
            hi = std::fmax(hi, a[k]);
        }
        const bool seam = hi - lo > PI;
        double sum = 0.0;
        int off_axis = 0;
        for (int k = 0; k < 3; k++) {
            size_t v = mesh.indices[i + k] - first;
            if (on_axis[v]) continue;
            if (seam && a[k] < 0.0) {
                a[k] += 2.0 * PI;
                if (!past_seam[v]) {
                    past_seam[v] = copy_vertex(mesh, v + first);
                    mesh.uvs[past_seam[v]] = band_uv(band, a[k], mesh.positions[v + first].y);
                }
                mesh.indices[i + k] = uint32_t(past_seam[v]);
            }
            sum += a[k];
            off_axis++;
        }
        for (int k = 0; k < 3; k++) {
            size_t v = mesh.indices[i + k];
            if (v >= end || !on_axis[v - first] || off_axis == 0) continue;
            size_t pole = copy_vertex(mesh, v);
            mesh.uvs[pole] = band_uv(band, sum / off_axis, mesh.positions[v].y);
            mesh.indices[i + k] = uint32_t(pole);
        }
    }
}

// The vertices from first on show their vertex colours.
void plain(Mesh& mesh, size_t first)
{
    for (size_t v = first; v < mesh.uvs.size(); v++) mesh.uvs[v] = PLAIN_UV;
}

// ---- what the clothes show

// The neckerchief: a band round the neck down to SCARF_BAND_Y, its point
// hanging down the chest to SCARF_POINT_Y, knotted in front.
constexpr double SCARF_TOP = 1.52;
constexpr double SCARF_BAND_Y = 1.47;
constexpr double SCARF_POINT_Y = 1.372;
constexpr double SCARF_SLOPE = 1.3;          // of the point's sides
constexpr double HEM_WIDTH = 0.0016;
constexpr double BELT_BOTTOM = 0.998, BELT_TOP = 1.042;
constexpr double STRAP_X = 0.088, STRAP_HALF = 0.016;
const double BUTTON_Y[] = {1.095, 1.165, 1.235, 1.305};

Rgba neckerchief_colour(V3 p, double inside)
{
    const double x = p.x, ax = std::fabs(p.x), y = p.y;
    const bool front = p.z > 0.0;
    Rgba c = inside < HEM_WIDTH ? SCARF_HEM : SCARF;
    if (!front) return c;
    // Folds fanning down the point from the knot.
    if (y < SCARF_BAND_Y && std::fabs(ax - (0.004 + (1.452 - y) * 0.28)) < 0.0009 && inside > 0.004) c = SCARF_FOLD;
    // The two ends under the knot, and the knot.
    for (int side = -1; side <= 1; side += 2) {
        double dx = x - side * 0.011, dy = y - 1.447;
        double cs = std::cos(side * 0.4), sn = std::sin(side * 0.4);
        double u = (dx * cs + dy * sn) / 0.0095, v = (-dx * sn + dy * cs) / 0.016;
        double d = u * u + v * v;
        if (d < 1.0) c = d > 0.84 ? SCARF_HEM : SCARF_KNOT;
    }
    double kx = x / 0.021, ky = (y - 1.473) / 0.015;
    double k = kx * kx + ky * ky;
    if (k < 1.0) {
        c = k > 0.86 ? SCARF_HEM : SCARF_KNOT;
        if (square(kx + 0.3) + square(ky - 0.35) < 0.1) c = SCARF_LIGHT;
        if (std::fabs(std::fabs(kx) - 0.5) < 0.05 && k < 0.8) c = SCARF_HEM;
    }
    return c;
}

Rgba strap_colour(double off, double y)
{
    // A slider on each strap, and stitching down both edges.
    if (std::fabs(off) < 0.019 && std::fabs(y - 1.27) < 0.008)
        return std::fabs(off) < 0.0135 && std::fabs(y - 1.27) < 0.0042 ? STRAP_SHADE : BUCKLE;
    if (std::fabs(std::fabs(off) - 0.0115) < 0.0008 && std::fmod(y * 1000.0, 6.0) < 3.8) return STITCH;
    if (std::fabs(off) > STRAP_HALF - 0.0012) return STRAP_SHADE;
    return PACK_DARK;
}

Rgba shirt_colour(V3 p)
{
    const double ax = std::fabs(p.x), y = p.y;
    if (p.z <= 0.0) return SHIRT;
    for (double by : BUTTON_Y) {
        double d = std::hypot(p.x, y - by);
        if (d < 0.0058) {
            if (std::hypot(ax - 0.0017, y - by) < 0.0009) return BUTTON_RIM;
            return d > 0.0046 ? BUTTON_RIM : BUTTON;
        }
    }
    // The placket's seams, and a pocket with a buttoned flap either side.
    if (std::fabs(ax - 0.011) < 0.0008) return SHIRT_SEAM;
    double px = ax - 0.048;
    if (std::fabs(px) < 0.021 && y > 1.252 && y < 1.33) {
        if (std::hypot(px, y - 1.315) < 0.0035) return BUTTON;
        if (y > 1.309) return y < 1.3105 || std::fabs(px) > 0.0195 ? SHIRT_SEAM : CUFF;
        if (std::fabs(px) > 0.0195 || y < 1.2535) return SHIRT_SEAM;
    }
    return SHIRT;
}

Rgba belt_colour(V3 p)
{
    const double ax = std::fabs(p.x), y = p.y;
    double around = std::atan2(ax, p.z);   // 0 in front, pi behind
    for (double loop : {0.55, 1.6, 2.6}) {
        if (std::fabs(around - loop) < 0.05) return std::fabs(around - loop) > 0.04 ? TROUSERS_SEAM : TROUSERS;
    }
    // The belt's end beyond the buckle, with its holes.
    if (p.z > 0.0 && p.x < 0.0) {
        for (double hole : {-0.034, -0.044, -0.054}) {
            if (std::hypot(p.x - hole, y - 1.02) < 0.0016) return BELT_HOLE;
        }
    }
    bool stitch_row = std::fabs(y - (BELT_BOTTOM + 0.004)) < 0.0007 || std::fabs(y - (BELT_TOP - 0.004)) < 0.0007;
    if (stitch_row && std::fmod(around * 1000.0, 9.0) < 5.5) return BELT_STITCH;
    return BELT;
}

Rgba trousers_colour(V3 p)
{
    if (p.z > 0.0 && p.y > 0.9 && (std::fabs(p.x) < 0.0008 || (std::fabs(p.x - 0.013) < 0.0008 && p.y > 0.925)))
        return TROUSERS_SEAM;
    return TROUSERS;
}

// Colour of the torso at surface point p (model space).
Rgba clothes_colour(V3 p)
{
    const double ax = std::fabs(p.x), y = p.y;
    const bool front = p.z > 0.0;
    if (y >= SCARF_TOP) return SKIN;
    double band = y - SCARF_BAND_Y;
    double point = front ? (y - SCARF_POINT_Y - SCARF_SLOPE * ax) / std::sqrt(1.0 + SCARF_SLOPE * SCARF_SLOPE) : -1.0;
    double inside = std::fmax(band, point);
    if (inside >= 0.0) return neckerchief_colour(p, inside);
    // The pack's straps run down the front and curve out under the arms.
    double strap_x = STRAP_X + std::fmax(0.0, 1.22 - y) * 0.9;
    if (front && y > 1.12 && std::fabs(ax - strap_x) < STRAP_HALF) return strap_colour(ax - strap_x, y);
    if (y >= BELT_TOP) return shirt_colour(p);
    if (y >= BELT_BOTTOM) return belt_colour(p);
    return trousers_colour(p);
}

// ---- what the face shows

constexpr double EYE_X = 0.034;
constexpr double NOSE_BELOW_EYES = 0.02;

// Colour of the head at surface point p, the eyes' centres at height eye_y.
Rgba face_colour(V3 p, double eye_y)
{
    const double x = p.x, ax = std::fabs(x), y = p.y;
    const double side = x < 0.0 ? -1.0 : 1.0;
    // Hair under the hat's brim, parted on the left and combed across.
    double hairline = eye_y + 0.047 - 0.012 * std::exp(-square((ax - 0.07) / 0.03)) + 0.004 * std::sin(x * 90.0 + 1.0);
    if (y > hairline) return std::fmod((x + 0.6 * (y - hairline)) * 1000.0 + 100.0, 7.0) < 1.2 ? HAIR_STREAK : HAIR;
    Rgba c = SKIN;
    if (p.z <= HEAD_CENTER.z) return c;
    // A hint of colour on the cheeks.
    double cheek = square((ax - 0.05) / 0.024) + square((y - (eye_y - 0.03)) / 0.017);
    if (cheek < 1.0) c = mix(c, CHEEK, 0.45 * square(1.0 - cheek));
    // Brows, thinning toward the temples.
    double bx = (ax - EYE_X - 0.001) / 0.019;
    if (std::fabs(bx) < 1.0) {
        double by = eye_y + 0.0195 + 0.0035 * (1.0 - bx * bx) - 0.001 * bx;
        if (std::fabs(y - by) < 0.0028 * (1.0 - 0.4 * bx) * std::sqrt(1.0 - bx * bx) + 0.0005) c = BROW;
    }
    // The eyes: whites, an iris with a darker rim, the pupil and a glint,
    // lashes along the upper lid.
    double ex = ax - EYE_X, ey = y - eye_y;
    double d = square(ex / 0.016) + square(ey / 0.0095);
    if (d < 1.0) {
        c = EYE_WHITE;
        double iris = std::hypot(ex, ey + 0.0004);
        if (iris < 0.0066) c = iris > 0.0056 ? IRIS_RIM : IRIS;
        if (iris < 0.0033) c = PUPIL;
        if (std::hypot(x - side * EYE_X + 0.0027, ey - 0.0027) < 0.0011) c = GLINT;
        if (d > 0.82 && ey > 0.0) c = LID;
    } else if (ey > 0.0 && d < 1.5) {
        c = LID;
    } else if (d < 1.15) {
        c = mix(c, LID, 0.3);
    }
    // The mouth, its corners a little up: the upper lip with its dip, the
    // fuller lower lip and the line between them.
    double mx = x / 0.02;
    if (std::fabs(mx) < 1.0) {
        double w = 1.0 - mx * mx;
        double m = eye_y - 0.05 + 0.0035 * mx * mx;
        double upper = 0.0042 * w * (1.0 - 0.35 * std::exp(-square(x / 0.004)));
        if (std::fabs(y - m) < 0.0008) c = MOUTH_LINE;
        else if (y > m && y < m + upper) c = UPPER_LIP;
        else if (y < m && y > m - 0.0058 * w) c = LOWER_LIP;
    }
    return c;
}

// The texture, the face painted with its eyes at height eye_y.
Texture paint_texture(double eye_y)
{
    Texture t{TEX_SIZE, TEX_SIZE, std::vector<uint8_t>(size_t(TEX_SIZE) * TEX_SIZE * 4, 255)};
    const double span = 2.0 * PI + 2.0 * WRAP_MARGIN;
    for (Band band : {TORSO_BAND, HEAD_BAND}) {
        const BandLayout& b = BANDS[band];
        for (int row = b.row; row < b.row + b.rows; row++) {
            for (int col = 0; col < TEX_SIZE; col++) {
                int sum[3] = {0, 0, 0};
                for (int sy = 0; sy < TEX_SAMPLES; sy++) {
                    double y = b.y_top - (row - b.row + (sy + 0.5) / TEX_SAMPLES) / b.rows * (b.y_top - b.y_bottom);
                    for (int sx = 0; sx < TEX_SAMPLES; sx++) {
                        double angle = (col + (sx + 0.5) / TEX_SAMPLES) / TEX_SIZE * span - PI - WRAP_MARGIN;
                        V3 p = band_surface(band, angle, y);
                        Rgba c = band == TORSO_BAND ? clothes_colour(p) : face_colour(p, eye_y);
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                    }
                }
                uint8_t* texel = &t.rgba[(size_t(row) * TEX_SIZE + col) * 4];
                const int n = TEX_SAMPLES * TEX_SAMPLES;
                for (int k = 0; k < 3; k++) texel[k] = uint8_t((sum[k] + n / 2) / n);
            }
        }
    }
    return t;
}

// ---------------------------------------------------------------- the body

// From here up the torso is cut into bands about FINE_STEP high.
constexpr double FINE_FROM_Y = 1.34;
constexpr double FINE_STEP = 0.01;

void add_torso(Mesh& mesh)
{
    // Up to the chest; collar_influence takes over from there.
    const std::vector<Control> controls = {{0.97, HIPS}, {1.10, TORSO}, {1.24, CHEST}};
    std::vector<Ring> rings;
    for (const TorsoRing& r : TORSO_RINGS) {
        V3 c = v3(0.0, r.y, r.dz);
        rings.push_back(Ring{c, v3(1, 0, 0), v3(0, 0, -1), r.a, r.b, TORSO_POWER, WHITE, Influence{}});
    }
    Mesh coarse;
    add_loft(coarse, rings, TORSO_SEGMENTS, true, true);

    // The collar takes the look turn over many short bands, so it is cut
    // finer there; the extra rings lie on the coarse loft's straight spans
    // and take its normals, so the body looks the same.
    std::vector<Ring> fine;
    std::vector<double> coarse_at;   // fine ring k sits at coarse ring coarse_at[k]
    for (size_t i = 0; i < rings.size(); i++) {
        int pieces = 1;
        if (i + 1 < rings.size() && rings[i].center.y >= FINE_FROM_Y)
            pieces = std::max(1, int(std::lround((rings[i + 1].center.y - rings[i].center.y) / FINE_STEP)));
        for (int k = 0; k < pieces; k++) {
            double t = double(k) / pieces;
            Ring r = rings[i];
            if (k > 0) {
                const Ring& next = rings[i + 1];
                r.center = lerp(r.center, next.center, t);
                r.a += (next.a - r.a) * t;
                r.b += (next.b - r.b) * t;
            }
            r.influence = r.center.y < controls.back().s ? influence_at(controls, r.center.y) : collar_influence(r.center.y);
            fine.push_back(r);
            coarse_at.push_back(double(i) + t);
        }
    }
    size_t first = mesh.positions.size();
    size_t first_index = mesh.indices.size();
    add_loft(mesh, fine, TORSO_SEGMENTS, true, true);
    for (size_t k = 0; k < fine.size(); k++) {
        size_t lo = size_t(coarse_at[k]);
        double t = coarse_at[k] - double(lo);
        size_t hi = std::min(lo + 1, rings.size() - 1);
        for (int j = 0; j < TORSO_SEGMENTS; j++) {
            size_t v = first + k * TORSO_SEGMENTS + j;
            size_t a = lo * TORSO_SEGMENTS + j, b = hi * TORSO_SEGMENTS + j;
            mesh.normals[v] = t == 0.0 ? coarse.normals[a] : normalize(lerp(coarse.normals[a], coarse.normals[b], t));
        }
    }
    // The centres of the two caps follow the rings.
    for (size_t c = 0; c < 2; c++) {
        size_t v = first + fine.size() * TORSO_SEGMENTS + c, a = rings.size() * TORSO_SEGMENTS + c;
        mesh.normals[v] = coarse.normals[a];
    }
    for (size_t i = first; i < mesh.positions.size(); i++) {
        V3 p = mesh.positions[i];
        // The seat of the trousers follows the thighs a little, so the
        // crotch does not tear open when the legs swing.
        if (p.y < 0.95) {
            double t = clamp01((0.95 - p.y) / 0.1) * 0.6 * clamp01(std::fabs(p.x) / 0.07);
            mesh.influences[i] = blend(HIPS, p.x > 0.0 ? THIGH_L : THIGH_R, t);
        }
    }
    wrap_band(mesh, TORSO_BAND, first, first_index);
    first = mesh.positions.size();
    add_box(mesh, v3(0.0, 1.02, 0.108), v3(0.024, 0.019, 0.006), quat_identity(), BUCKLE, bone(HIPS));
    plain(mesh, first);
}

// The head, its face painted on; the nose comes with the face (add_nose).
void add_head(Mesh& mesh)
{
    Influence head = bone(HEAD);
    size_t first = mesh.positions.size(), first_index = mesh.indices.size();
    add_ellipsoid(mesh, HEAD_CENTER, HEAD_RADII, 24, 36, SKIN, head);
    wrap_band(mesh, HEAD_BAND, first, first_index);
    first = mesh.positions.size();
    for (int side = -1; side <= 1; side += 2) {
        add_ellipsoid(mesh, v3(side * 0.092, 1.652, 0.004), v3(0.014, 0.028, 0.020), 6, 8, SKIN, head);
    }

    // Hair: a shell around the skull with the face cut out of it.
    size_t hair_index = mesh.indices.size();
    V3 center = v3(0.0, 1.672, 0.0), radii = v3(0.099, 0.120, 0.111);
    add_ellipsoid(mesh, center, radii, 20, 32, HAIR, head);
    std::vector<uint32_t> kept(mesh.indices.begin(), mesh.indices.begin() + long(hair_index));
    for (size_t i = hair_index; i < mesh.indices.size(); i += 3) {
        V3 c = scale(add(add(mesh.positions[mesh.indices[i]], mesh.positions[mesh.indices[i + 1]]), mesh.positions[mesh.indices[i + 2]]), 1.0 / 3.0);
        V3 d = sub(c, center);
        d = normalize(v3(d.x / radii.x, d.y / radii.y, d.z / radii.z));
        bool face = d.z > 0.2 && d.y < 0.62;
        bool below = d.y < -0.5 || (d.y < -0.1 && d.z > -0.3);
        if (face || below) continue;
        kept.insert(kept.end(), mesh.indices.begin() + long(i), mesh.indices.begin() + long(i) + 3);
    }
    mesh.indices = kept;

    // A wide-brimmed felt hat with a dark band.
    const double CROWN[][3] = {{1.712, 0.112, 0.122}, {1.742, 0.110, 0.120}, {1.746, 0.109, 0.119},
                               {1.785, 0.103, 0.113}, {1.815, 0.090, 0.100}, {1.828, 0.060, 0.070}};
    std::vector<Ring> crown;
    for (int i = 0; i < 6; i++) {
        Rgba c = i < 2 ? HAT_BAND : HAT;
        crown.push_back(Ring{v3(0.0, CROWN[i][0], -0.004), v3(1, 0, 0), v3(0, 0, -1), CROWN[i][1], CROWN[i][2], 2.2, c, head});
    }
    add_loft(mesh, crown, 22, false, true);
    std::vector<Ring> brim = {
        Ring{v3(0.0, 1.708, 0.0), v3(1, 0, 0), v3(0, 0, -1), 0.198, 0.216, 2.0, HAT, head},
        Ring{v3(0.0, 1.714, 0.0), v3(1, 0, 0), v3(0, 0, -1), 0.206, 0.224, 2.0, HAT, head},
        Ring{v3(0.0, 1.720, 0.0), v3(1, 0, 0), v3(0, 0, -1), 0.198, 0.216, 2.0, HAT, head},
    };
    add_loft(mesh, brim, 28, true, true);
    plain(mesh, first);
}

// The nose, just under the eyes at height eye_y.
void add_nose(Mesh& mesh, double eye_y)
{
    size_t first = mesh.positions.size();
    add_ellipsoid(mesh, v3(0.0, eye_y - NOSE_BELOW_EYES, 0.104), v3(0.0125, 0.02, 0.018), 8, 10, SKIN, bone(HEAD));
    plain(mesh, first);
}

void add_backpack(Mesh& mesh)
{
    Influence chest = bone(CHEST);
    const double PACK_RINGS[][3] = {{1.06, 0.12, 0.05}, {1.08, 0.145, 0.07}, {1.38, 0.145, 0.07}, {1.40, 0.13, 0.06}, {1.415, 0.11, 0.045}};
    std::vector<Ring> rings;
    for (int i = 0; i < 5; i++) {
        Rgba c = i >= 3 ? PACK_DARK : PACK;
        rings.push_back(Ring{v3(0.0, PACK_RINGS[i][0], -0.198), v3(1, 0, 0), v3(0, 0, -1), PACK_RINGS[i][1], PACK_RINGS[i][2], 4.0, c, chest});
    }
    add_loft(mesh, rings, 24, true, true);
    add_box(mesh, v3(0.0, 1.17, -0.272), v3(0.09, 0.07, 0.012), quat_identity(), PACK_DARK, chest);
    // A rolled blanket strapped across the top.
    std::vector<Ring> roll;
    const double ROLL[][2] = {{-0.175, 0.045}, {-0.168, 0.056}, {-0.11, 0.056}, {-0.105, 0.058}, {-0.095, 0.058}, {-0.09, 0.056},
                              {0.09, 0.056}, {0.095, 0.058}, {0.105, 0.058}, {0.11, 0.056}, {0.168, 0.056}, {0.175, 0.045}};
    for (int i = 0; i < 12; i++) {
        Rgba c = (i >= 3 && i <= 4) || (i >= 7 && i <= 8) ? PACK_DARK : BEDROLL;
        roll.push_back(Ring{v3(ROLL[i][0], 1.465, -0.19), v3(0, 1, 0), v3(0, 0, 1), ROLL[i][1], ROLL[i][1], 2.0, c, chest});
    }
    add_loft(mesh, roll, 14, true, true);
}

// ---------------------------------------------------------------- the walk

struct Pose {
    V3 position[JOINT_COUNT];
    Quat rotation[JOINT_COUNT];   // model space
};

// Walk cycle: WALK_KEYS intervals at 60 keyframes per second, a foot on the
// ground for STANCE of the cycle, rolling over the heel at the start and the
// ball of the foot at the end.
constexpr int WALK_KEYS = 56;
constexpr double WALK_SPEED = 1.2;     // m/s at the program's 1.75 m height
constexpr double STANCE = 0.57;
constexpr double HEEL_ROLL = 0.07;      // fraction of the cycle on the heel
constexpr double TOE_ROLL = 0.16;       // fraction of the cycle on the ball
constexpr double HEEL_ANGLE = 0.24;     // toe lifted at heel strike, radians
constexpr double TOE_ANGLE = 0.62;      // heel lifted at toe-off, radians
constexpr double STEP_LIFT = 0.07;
constexpr double REACH = 0.985;         // of the leg's length, knee never locks
constexpr double ANKLE_Y = 0.08;
const V3 HEEL_OFFSET = {0.0, -0.08, -0.065};   // ankle to the heel's contact point
const V3 BALL_OFFSET = {0.0, -0.05, 0.12};      // ankle to the toe joint

double hermite(double p0, double p1, double m0, double m1, double s)
{
    double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

struct FootPlace {
    V3 ankle;
    double pitch;      // about +X; positive lifts the heel
    double toe_pitch;  // toe joint relative to the foot
};

// Where a foot is at phase phi of its own cycle (0 = heel strike).
FootPlace place_foot(double phi, double x, double stride)
{
    double cycle = WALK_KEYS / 60.0;
    double v = stride / (STANCE * cycle);   // model units per second
    if (phi < STANCE) {
        double z = stride * 0.5 - stride * phi / STANCE + 0.03;
        V3 flat = v3(x, ANKLE_Y, z);
        // While rolling over the heel or the ball the ankle keeps sliding
        // back at the planted rate; only its height and the foot's pitch
        // change, the pitch keeping the heel (or the toe joint) on the ground.
        if (phi < HEEL_ROLL) {
            double a = -HEEL_ANGLE * (1.0 - smoothstep(phi / HEEL_ROLL));
            double y = -HEEL_OFFSET.y * std::cos(a) + HEEL_OFFSET.z * std::sin(a);
            return FootPlace{v3(x, y, z), a, 0.0};
        }
        if (phi > STANCE - TOE_ROLL) {
            double t = (phi - (STANCE - TOE_ROLL)) / TOE_ROLL;
            double a = TOE_ANGLE * std::sqrt(t) * (1.5 - 0.5 * t);
            double y = ANKLE_Y + BALL_OFFSET.y - BALL_OFFSET.y * std::cos(a) + BALL_OFFSET.z * std::sin(a);
            return FootPlace{v3(x, y, z), a, -a};
        }
        return FootPlace{flat, 0.0, 0.0};
    }
    double s = (phi - STANCE) / (1.0 - STANCE);
    FootPlace from = place_foot(STANCE - 1e-9, x, stride);
    FootPlace to = place_foot(0.0, x, stride);
    double swing_time = (1.0 - STANCE) * cycle;
    double m = -v * swing_time;
    double z = hermite(from.ankle.z, to.ankle.z, m, m, s);
    double y = from.ankle.y + (to.ankle.y - from.ankle.y) * smoothstep(s) + STEP_LIFT * std::pow(std::sin(PI * s), 1.3);
    double pitch = from.pitch + (to.pitch - from.pitch) * smoothstep(s);
    double toe = from.toe_pitch * (1.0 - smoothstep(s / 0.4));
    // Keep the boot clear of the ground while it swings through.
    Quat rf = quat_axis_angle(v3(1, 0, 0), pitch);
    Quat rt = quat_mul(rf, quat_axis_angle(v3(1, 0, 0), toe));
    double low = std::fmin(rotate(rf, HEEL_OFFSET).y, rotate(rf, BALL_OFFSET).y - 0.028);
    low = std::fmin(low, rotate(rf, BALL_OFFSET).y + rotate(rt, v3(0, -0.02, 0.085)).y);
    double clearance = 0.02 * std::sin(PI * s);
    double lowest = y + low;
    if (lowest < clearance) y += clearance - lowest;
    return FootPlace{v3(x, y, z), pitch, toe};
}

// The knee of a two-bone leg reaching from hip to target, bending toward pole.
V3 solve_knee(V3 hip, V3 target, double l1, double l2, V3 pole)
{
    V3 d = sub(target, hip);
    double dist = length(d);
    double max_reach = (l1 + l2) * 0.99999;
    if (dist > max_reach) dist = max_reach;
    V3 e = normalize(d);
    V3 p = normalize(sub(pole, scale(e, dot(pole, e))));
    double a = (l1 * l1 - l2 * l2 + dist * dist) / (2.0 * dist);
    double h = std::sqrt(std::fmax(l1 * l1 - a * a, 0.0));
    return add(add(hip, scale(e, a)), scale(p, h));
}

// The rotation turning a rest bone (pointing along rest_dir, facing +Z) to
// point along dir with its front toward forward.
Quat aim(V3 rest_dir, V3 dir, V3 forward)
{
    auto basis = [](V3 along, V3 front) {
        V3 y = scale(normalize(along), -1.0);
        V3 z = normalize(sub(front, scale(y, dot(front, y))));
        V3 x = cross(y, z);
        return quat_from_basis(x, y, z);
    };
    return quat_mul(basis(dir, forward), quat_conjugate(basis(rest_dir, v3(0, 0, 1))));
}

// Every joint's model-space position from the parents' rotations.
void place_children(Pose& pose, int first)
{
    for (int j = first; j < JOINT_COUNT; j++) {
        int p = SKELETON[j].parent;
        if (p < 0) continue;
        pose.position[j] = add(pose.position[p], rotate(pose.rotation[p], sub(SKELETON[j].position, SKELETON[p].position)));
    }
}

Pose rest_pose()
{
    Pose pose;
    for (int j = 0; j < JOINT_COUNT; j++) {
        pose.position[j] = SKELETON[j].position;
        pose.rotation[j] = quat_identity();
    }
    return pose;
}

double leg_length(int thigh)
{
    return length(sub(position_of(thigh + 1), position_of(thigh))) + length(sub(position_of(thigh + 2), position_of(thigh + 1)));
}

struct WalkFrame {
    double hips_x, yaw;
    FootPlace feet[2];   // left, right
};

WalkFrame walk_frame(double phi, double stride)
{
    WalkFrame f;
    f.yaw = -0.10 * std::cos(2.0 * PI * phi);
    f.hips_x = 0.022 * std::sin(2.0 * PI * (phi + 0.25 - STANCE * 0.5));
    f.feet[0] = place_foot(phi, position_of(FOOT_L).x, stride);
    f.feet[1] = place_foot(std::fmod(phi + 0.5, 1.0), position_of(FOOT_R).x, stride);
    return f;
}

Quat yaw_pitch(double yaw, double pitch)
{
    return quat_mul(quat_axis_angle(v3(0, 1, 0), yaw), quat_axis_angle(v3(1, 0, 0), pitch));
}

Pose walk_pose(const WalkFrame& f, double phi, double hips_y)
{
    Pose pose = rest_pose();
    pose.position[HIPS] = v3(f.hips_x, hips_y, 0.0);
    pose.rotation[HIPS] = quat_axis_angle(v3(0, 1, 0), f.yaw);
    double bob = std::cos(4.0 * PI * phi);
    pose.rotation[TORSO] = yaw_pitch(0.1 * f.yaw, 0.05);
    pose.rotation[CHEST] = yaw_pitch(-0.7 * f.yaw, 0.07);
    pose.rotation[NECK] = yaw_pitch(-0.3 * f.yaw, -0.02);
    pose.rotation[HEAD] = yaw_pitch(0.0, -0.05 + 0.015 * bob);
    place_children(pose, TORSO);

    // Legs by inverse kinematics onto the placed feet.
    for (int side = 0; side < 2; side++) {
        int thigh = side == 0 ? THIGH_L : THIGH_R;
        const FootPlace& foot = f.feet[side];
        V3 hip = pose.position[thigh];
        V3 rest_knee = position_of(thigh + 1), rest_ankle = position_of(thigh + 2);
        double l1 = length(sub(rest_knee, position_of(thigh)));
        double l2 = length(sub(rest_ankle, rest_knee));
        V3 pole = rotate(pose.rotation[HIPS], v3(0.0, 0.0, 1.0));
        V3 knee = solve_knee(hip, foot.ankle, l1, l2, pole);
        pose.rotation[thigh] = aim(sub(rest_knee, position_of(thigh)), sub(knee, hip), pole);
        pose.position[thigh + 1] = add(hip, rotate(pose.rotation[thigh], sub(rest_knee, position_of(thigh))));
        V3 ankle_dir = sub(foot.ankle, pose.position[thigh + 1]);
        pose.rotation[thigh + 1] = aim(sub(rest_ankle, rest_knee), ankle_dir, pole);
        pose.position[thigh + 2] = add(pose.position[thigh + 1], rotate(pose.rotation[thigh + 1], sub(rest_ankle, rest_knee)));
        pose.rotation[thigh + 2] = quat_axis_angle(v3(1, 0, 0), foot.pitch);
        pose.rotation[thigh + 3] = quat_mul(pose.rotation[thigh + 2], quat_axis_angle(v3(1, 0, 0), foot.toe_pitch));
    }

    // Arms swing against the legs: the left arm leads when the right foot does.
    for (int side = 0; side < 2; side++) {
        int upper = side == 0 ? UPPER_ARM_L : UPPER_ARM_R;
        double own = side == 0 ? phi : std::fmod(phi + 0.5, 1.0);
        double swing = -std::cos(2.0 * PI * (own - 0.04));      // -1 back, +1 forward
        double forward = 0.06 + 0.34 * swing;
        double bend = 0.22 + 0.22 * (swing + 1.0) * 0.5;
        Quat chest = pose.rotation[CHEST];
        double out = (side == 0 ? 1.0 : -1.0) * 0.05;
        pose.rotation[upper] = quat_mul(chest, quat_mul(quat_axis_angle(v3(0, 0, 1), out), quat_axis_angle(v3(1, 0, 0), -forward)));
        pose.rotation[upper + 1] = quat_mul(pose.rotation[upper], quat_axis_angle(v3(1, 0, 0), -bend));
        pose.rotation[upper + 2] = quat_mul(pose.rotation[upper + 1], quat_axis_angle(v3(1, 0, 0), -0.1));
    }
    place_children(pose, UPPER_ARM_L);
    return pose;
}

// Highest hips that let every foot reach its place with the knee unlocked.
double hips_ceiling(const WalkFrame& f)
{
    double ceiling = 10.0;
    Quat q = quat_axis_angle(v3(0, 1, 0), f.yaw);
    for (int side = 0; side < 2; side++) {
        int thigh = side == 0 ? THIGH_L : THIGH_R;
        V3 offset = rotate(q, sub(position_of(thigh), position_of(HIPS)));
        V3 hip = v3(f.hips_x + offset.x, 0.0, offset.z);
        V3 ankle = f.feet[side].ankle;
        double reach = REACH * leg_length(thigh);
        double dx = ankle.x - hip.x, dz = ankle.z - hip.z;
        double h = ankle.y + std::sqrt(std::fmax(reach * reach - dx * dx - dz * dz, 0.0)) - offset.y;
        ceiling = std::fmin(ceiling, h);
    }
    return ceiling;
}

// Times of keyframes 0 .. keys at exactly the single-precision instants the
// loader samples (k / 60.0f), plus half a frame more: the loader counts
// (int)(last time * 60) + 1 keyframes, so keys + 1 of them, and its last
// keyframe then falls inside the final interval instead of past its end.
std::vector<float> key_times(int keys)
{
    std::vector<float> times;
    for (int k = 0; k <= keys; k++) times.push_back(float(k) / 60.0f);
    times.push_back(float((keys + 0.5) / 60.0));
    return times;
}

void store_pose(Clip& clip, const Pose& pose)
{
    std::vector<Quat> local(JOINT_COUNT);
    for (int j = 0; j < JOINT_COUNT; j++) {
        int p = SKELETON[j].parent;
        local[j] = p < 0 ? pose.rotation[j] : quat_mul(quat_conjugate(pose.rotation[p]), pose.rotation[j]);
        local[j] = quat_normalize(local[j]);
        if (local[j].w < 0.0) local[j] = Quat{-local[j].x, -local[j].y, -local[j].z, -local[j].w};
    }
    clip.rotations.push_back(local);
    clip.root_translations.push_back(pose.position[HIPS]);
}

Clip make_walk(double model_height)
{
    // The stride that gives WALK_SPEED once the model is scaled to 1.75 m.
    double cycle = WALK_KEYS / 60.0;
    double stride = WALK_SPEED * model_height / 1.75 * STANCE * cycle;

    std::vector<WalkFrame> frames;
    std::vector<double> ceiling;
    for (int k = 0; k <= WALK_KEYS + 1; k++) {
        double phi = std::fmod(double(k) / WALK_KEYS, 1.0);
        frames.push_back(walk_frame(phi, stride));
        ceiling.push_back(hips_ceiling(frames.back()));
    }
    // The hips ride a smooth wave, lowest in double support, under the ceiling.
    const double BOB = 0.035;
    double support = (STANCE - 0.5) * 0.5;
    double top = 10.0;
    for (int k = 0; k < WALK_KEYS; k++) {
        double phi = double(k) / WALK_KEYS;
        double w = (1.0 + std::cos(4.0 * PI * (phi - support))) * 0.5;
        top = std::fmin(top, ceiling[k] - 0.004 + BOB * w);
    }
    Clip clip;
    clip.name = "Armature|Walk";
    clip.times = key_times(WALK_KEYS);
    for (int k = 0; k <= WALK_KEYS + 1; k++) {
        double phi = std::fmod(k / double(WALK_KEYS), 1.0);
        if (k == WALK_KEYS + 1) phi = 0.5 / WALK_KEYS;   // the extra half frame
        WalkFrame f = k == WALK_KEYS + 1 ? walk_frame(phi, stride) : frames[k];
        double w = (1.0 + std::cos(4.0 * PI * (phi - support))) * 0.5;
        store_pose(clip, walk_pose(f, phi, top - BOB * w));
    }
    std::fprintf(stderr, "pelvora-assetgen: walk stride %.3f, hips %.3f..%.3f (rest %.3f)\n", stride, top - BOB, top, position_of(HIPS).y);
    return clip;
}

Clip make_idle()
{
    const int KEYS = 120;
    Clip clip;
    clip.name = "Armature|Idle";
    clip.times = key_times(KEYS);
    for (int k = 0; k <= KEYS + 1; k++) {
        double phi = (k == KEYS + 1 ? 0.5 : double(k)) / KEYS;
        double breath = std::sin(2.0 * PI * phi);
        Pose pose = rest_pose();
        pose.position[HIPS] = position_of(HIPS);
        pose.rotation[CHEST] = yaw_pitch(0.0, 0.02 * breath);
        pose.rotation[NECK] = pose.rotation[CHEST];
        pose.rotation[HEAD] = yaw_pitch(0.08 * std::sin(2.0 * PI * phi + 0.5), -0.015 * breath);
        for (int side = 0; side < 2; side++) {
            int upper = side == 0 ? UPPER_ARM_L : UPPER_ARM_R;
            double sway = 0.03 * std::sin(2.0 * PI * phi + side * 1.3);
            pose.rotation[upper] = quat_mul(pose.rotation[CHEST], quat_axis_angle(v3(1, 0, 0), -sway));
            pose.rotation[upper + 1] = quat_mul(pose.rotation[upper], quat_axis_angle(v3(1, 0, 0), -0.12));
            pose.rotation[upper + 2] = pose.rotation[upper + 1];
        }
        store_pose(clip, pose);
    }
    return clip;
}

}  // namespace

Model3D make_character()
{
    Model3D model;
    model.name = "Adventurer";
    for (const Joint& j : SKELETON) model.joints.push_back(j);

    Part body;
    body.material = 0;
    add_torso(body.mesh);
    add_head(body.mesh);
    size_t plain_from = body.mesh.positions.size();
    add_backpack(body.mesh);
    add_arm(body.mesh, UPPER_ARM_L);
    add_arm(body.mesh, UPPER_ARM_R);
    add_leg(body.mesh, THIGH_L);
    add_leg(body.mesh, THIGH_R);
    add_boot(body.mesh, FOOT_L);
    add_boot(body.mesh, FOOT_R);
    plain(body.mesh, plain_from);

    // The look aims from the head point, 0.9 of the height up: the eyes sit there.
    double lo = 1e9, hi = -1e9;
    for (V3 p : body.mesh.positions) { lo = std::fmin(lo, p.y); hi = std::fmax(hi, p.y); }
    double eye_y = lo + 0.9 * (hi - lo);
    add_nose(body.mesh, eye_y);
    model.parts.push_back(body);
    model.textures.push_back(paint_texture(eye_y));
    model.materials.push_back(Material{"Adventurer", {1.0, 1.0, 1.0, 1.0}, 0, false});
    std::fprintf(stderr, "pelvora-assetgen: character %zu vertices, %zu triangles, eyes at %.4f\n", body.mesh.positions.size(),
                 body.mesh.indices.size() / 3, eye_y);
    model.clips.push_back(make_idle());
    model.clips.push_back(make_walk(hi - lo));
    return model;
}
