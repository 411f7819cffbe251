// The adventurer's mesh: one skinned body in its rest pose, its torso and
// head wrapped in the painted texture, everything else in vertex colours.
#include <algorithm>
#include <cmath>
#include <vector>

#include "character_parts.h"

namespace {

// A joint that owns the skin from a distance s along a limb on.
struct Control {
    double s;
    int joint;
};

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
constexpr double NOSE_BELOW_EYES = 0.02;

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

}  // namespace

Body make_body()
{
    Body body;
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
    body.height = hi - lo;
    body.eye_y = lo + 0.9 * (hi - lo);
    add_nose(body.mesh, body.eye_y);
    return body;
}
