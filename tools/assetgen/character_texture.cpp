// The adventurer's painted texture: the clothes of the torso and the face,
// and the bands that wrap the mesh in it.
#include <cmath>
#include <cstdint>
#include <vector>

#include "character_parts.h"

namespace {

// The torso and the head take their colours from one painted texture, so the
// edges of the clothes and the features of the face are as sharp as its
// texels. Each is wrapped in a band of it by the angle about its upright
// axis and the height; every other part shows its vertex colour through a
// white texel below the bands.
constexpr int TEX_SIZE = 1024;
constexpr int TEX_SAMPLES = 3;                // per texel and axis, for smooth edges
constexpr double WRAP_MARGIN = PI / 6.0;      // angle painted past the seam at the back, either side

struct BandLayout {
    int row, rows;             // texel rows of the band, top first
    double y_top, y_bottom;    // the heights they cover
};
const BandLayout BANDS[] = {{0, 672, 1.71, 0.83}, {672, 336, 1.785, 1.545}};
// The white texel, in the rows below the bands.
const V2 PLAIN_UV = {8.5f / TEX_SIZE, 1016.5f / TEX_SIZE};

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

}  // namespace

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

void plain(Mesh& mesh, size_t first)
{
    for (size_t v = first; v < mesh.uvs.size(); v++) mesh.uvs[v] = PLAIN_UV;
}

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
