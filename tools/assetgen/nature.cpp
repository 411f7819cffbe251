// The meadow's props, a make_NAME for each in the list of props (props.h).
// Sizes are natural metres; the meadow rescales each kind to its placement
// height anyway.
#include <cmath>

#include "assetgen.h"

namespace {

// Builds trees, bushes, rocks, a fence, grass and flowers out of code alone, with randomness and
// noise started from fixed seeds. Colour comes from hashed value noise and tints baked into the
// vertices; foliage adds a cut-out texture painted texel by texel. A maker for a leafy model
// paints its texture, grows wood with add_limb, scatters cards with add_crown and collects the
// meshes as parts. Parts refer to materials, and leaf materials to textures, by position, so those
// lists must keep their order. One Random runs through a maker and its helpers, so adding,
// dropping or reordering a draw changes everything drawn after it.
const Rgba WHITE = rgb(255, 255, 255);

// ------------------------------------------------------------ noise, paint

uint64_t mix64(uint64_t z)
{
    // Each step can be undone (a xor with its own shifted bits, a multiplication by an odd
    // number), so two different inputs never give the same output. Zero maps to zero.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Value noise on a lattice of the given cell size, in [0, 1).
double lattice(int64_t x, int64_t y, int64_t z, uint64_t seed)
{
    // The unsigned casts make negative coordinates wrap in a defined way. Each axis enters
    // differently, so swapping two coordinates gives an unrelated value instead of a mirrored
    // pattern.
    uint64_t h = mix64(uint64_t(x) * 0x9E3779B97F4A7C15ull ^ mix64(uint64_t(y) + 0x632BE59BD9B4E019ull) ^ mix64(uint64_t(z) * 31 + seed));
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor is 1/2^53. The
    // largest result is therefore just below 1.
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// Blends the hashed values at the eight corners of the cell around p. Neighbouring cells hash the
// same shared corners, so the noise runs on across their border without a jump. A larger cell
// gives broader blotches, and cell must not be zero.
double value_noise(V3 p, double cell, uint64_t seed)
{
    double fx = p.x / cell, fy = p.y / cell, fz = p.z / cell;
    // floor, not a plain cast, keeps the fractions below between 0 and 1 for negative positions
    // too: -0.3 gives cell -1 and fraction 0.7, where truncation would give cell 0 and fraction
    // -0.3.
    int64_t ix = int64_t(std::floor(fx)), iy = int64_t(std::floor(fy)), iz = int64_t(std::floor(fz));
    double tx = fx - ix, ty = fy - iy, tz = fz - iz;
    // Smoothstep flattens the blend at both ends of a cell, so no crease shows at cell borders. A
    // fraction of 0.25 becomes 0.0625 * 2.5 = 0.156.
    tx = tx * tx * (3 - 2 * tx); ty = ty * ty * (3 - 2 * ty); tz = tz * tz * (3 - 2 * tz);
    double c[2][2][2];
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int d = 0; d < 2; d++) c[a][b][d] = lattice(ix + a, iy + b, iz + d, seed);
    // Four blends along x, two along y and one along z. Each lies between its two inputs, so the
    // result keeps the range of the corner values.
    double x00 = c[0][0][0] + (c[1][0][0] - c[0][0][0]) * tx, x10 = c[0][1][0] + (c[1][1][0] - c[0][1][0]) * tx;
    double x01 = c[0][0][1] + (c[1][0][1] - c[0][0][1]) * tx, x11 = c[0][1][1] + (c[1][1][1] - c[0][1][1]) * tx;
    double y0 = x00 + (x10 - x00) * ty, y1 = x01 + (x11 - x01) * ty;
    return y0 + (y1 - y0) * tz;
}

// Brightens or darkens by a factor on the stored byte values and leaves alpha alone.
Rgba shade(Rgba c, double f)
{
    // The clamp has to come before the narrowing: 200 * 1.5 = 300 stays at 255, where a bare cast
    // to a byte would wrap to 44.
    auto ch = [f](uint8_t v) { double x = v * f; return uint8_t(x > 255.0 ? 255 : (x < 0.0 ? 0 : std::lround(x))); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), c.a};
}

// ------------------------------------------------------------ textures

constexpr int TEX = 256;

// Starts fully transparent but with a real colour under the zero alpha. When a sampler blends
// texels at the rim of a leaf, it then mixes in foliage colour and not a black fringe.
Texture blank_texture(Rgba background)
{
    Texture t{TEX, TEX, std::vector<uint8_t>(size_t(TEX) * TEX * 4)};
    for (int i = 0; i < TEX * TEX; i++) {
        t.rgba[i * 4 + 0] = background.r;
        t.rgba[i * 4 + 1] = background.g;
        t.rgba[i * 4 + 2] = background.b;
        t.rgba[i * 4 + 3] = 0;
    }
    return t;
}

// Overwrites the texel and makes it opaque, so later strokes cover earlier ones. Positions outside
// the picture are dropped here, which lets the drawing functions scan past the edges without
// checks of their own.
void put_texel(Texture& t, int x, int y, Rgba c)
{
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    uint8_t* p = &t.rgba[(size_t(y) * t.width + x) * 4];
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = 255;
}

// Tests each texel near the segment for its distance to the nearest point on it, which gives round
// ends and a width that changes evenly from width0 to width1. Both are full widths, in texels.
void draw_line(Texture& t, double x0, double y0, double x1, double y1, double width0, double width1, Rgba c)
{
    // The box is padded by width0 alone, which is enough because the callers here pass a width1
    // smaller than width0.
    double minx = std::fmin(x0, x1) - width0, maxx = std::fmax(x0, x1) + width0;
    double miny = std::fmin(y0, y1) - width0, maxy = std::fmax(y0, y1) + width0;
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = int(miny); y <= int(maxy); y++) {
        for (int x = int(minx); x <= int(maxx); x++) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // How far along the segment the texel projects, with 0 at the start and 1 at the end.
            // A segment of no length would divide by zero, so it takes 0 and draws a dot.
            double s = len2 > 0 ? (px * dx + py * dy) / len2 : 0.0;
            s = s < 0 ? 0 : (s > 1 ? 1 : s);
            double ex = px - s * dx, ey = py - s * dy;
            double w = width0 + (width1 - width0) * s;
            // Compares squares to avoid a root; the 0.25 turns full width into half width. At
            // width 5 the limit is 25 * 0.25 = 6.25, a distance of 2.5 texels.
            if (ex * ex + ey * ey <= w * w * 0.25) put_texel(t, x, y, c);
        }
    }
}

// A pointed leaf from its stalk end (x0, y0) along angle, with a darker rib.
void draw_leaf(Texture& t, double x0, double y0, double angle, double len, double width, Rgba c)
{
    double ca = std::cos(angle), sa = std::sin(angle);
    // The leaf can point any way, so the scan covers a square reaching its full length on every
    // side of the stalk end, with two texels to spare.
    int r = int(len) + 2;
    for (int y = int(y0) - r; y <= int(y0) + r; y++) {
        for (int x = int(x0) - r; x <= int(x0) + r; x++) {
            double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // Turns the texel into the leaf's own frame: u runs from stalk to tip, v across the
            // blade.
            double u = px * ca + py * sa, v = -px * sa + py * ca;
            if (u < 0 || u > len) continue;
            // The half width is zero at the stalk, widest in the middle and closes again at the
            // tip. The power below 1 fattens the shape: a quarter of the way along it has 0.77 of
            // its greatest width, where a plain sine gives 0.71.
            double half = width * 0.5 * std::pow(std::sin(PI * u / len), 0.75);
            if (std::fabs(v) > half) continue;
            // The small term keeps this from dividing zero by zero at the stalk end, where the
            // blade has no width.
            double edge = std::fabs(v) / (half + 1e-6);
            double f = 1.08 - 0.25 * edge + 0.12 * (u / len);
            // The rib replaces the shading within 0.7 texels of the axis and stops at nine tenths
            // of the length, so the tip stays leaf-coloured.
            if (std::fabs(v) < 0.7 && u < len * 0.9) f = 0.75;
            put_texel(t, x, y, shade(c, f));
        }
    }
}

// A twig with leaves hanging off it: the crown cards of the leafy trees.
Texture leaf_texture(uint64_t seed, double leaf_len, int leaves, Rgba base, bool berries)
{
    // The texture has its own generator and seed, so changes to the painting do not move the cards
    // that the model places with its own.
    Random rnd{seed};
    Texture t = blank_texture(shade(base, 0.9));
    Rgba twig = rgb(86, 64, 40);
    draw_line(t, 128, 252, 128, 70, 5, 2, twig);
    draw_line(t, 128, 190, 60, 110, 3, 1.5, twig);
    draw_line(t, 128, 150, 200, 80, 3, 1.5, twig);
    // The same three lines as drawn above, as x0, y0, x1, y1. Leaves are placed along this table,
    // so a twig moved in one place must be moved in the other. Rows count downwards, so the main
    // stem rises from y 252 to y 70.
    const double TWIGS[3][4] = {{128, 252, 128, 70}, {128, 190, 60, 110}, {128, 150, 200, 80}};
    for (int i = 0; i < leaves; i++) {
        const double* tw = TWIGS[i % 3];
        // Starting at 0.15 keeps the foot of each twig bare.
        double s = random_range(rnd, 0.15, 1.0);
        double x = tw[0] + (tw[2] - tw[0]) * s, y = tw[1] + (tw[3] - tw[1]) * s;
        double along = std::atan2(tw[3] - tw[1], tw[2] - tw[0]);
        // Leaves go to the three twigs in turn, so the side has to change once per round of three:
        // leaves 0 to 2 take one side, 3 to 5 the other.
        double side = (i / 3) % 2 == 0 ? 1.0 : -1.0;
        double angle = along + side * random_range(rnd, 0.5, 1.2);
        double len = leaf_len * random_range(rnd, 0.8, 1.15);
        double f = random_range(rnd, 0.8, 1.15);
        Rgba c = shade(base, f);
        // Varies red by itself to shift the hue between leaves. Only the top is clamped; the
        // lowest red passed in is 70, and 70 * 0.8 - 10 = 46 stays above zero.
        c.r = uint8_t(std::fmin(255.0, c.r + random_range(rnd, -10, 18)));
        draw_leaf(t, x, y, angle, len, len * 0.48, c);
    }
    // A crowning leaf at the tip of each twig.
    for (int k = 0; k < 3; k++) {
        // Painted after the scattered leaves and in the plain base colour, so the twig ends are
        // covered by a whole leaf lying on top.
        const double* tw = TWIGS[k];
        draw_leaf(t, tw[2], tw[3], std::atan2(tw[3] - tw[1], tw[2] - tw[0]), leaf_len, leaf_len * 0.48, base);
    }
    if (berries) {
        for (int i = 0; i < 22; i++) {
            double x = random_range(rnd, 40, 216), y = random_range(rnd, 40, 230);
            // A disc of radius about 4.5 texels. Offsets towards the upper left, such as (-2, -2)
            // with sum -4, get the light colour as a highlight.
            for (int dy = -5; dy <= 5; dy++)
                for (int dx = -5; dx <= 5; dx++)
                    if (dx * dx + dy * dy <= 20) put_texel(t, int(x) + dx, int(y) + dy, dx + dy < -3 ? rgb(235, 120, 110) : rgb(190, 30, 36));
        }
    }
    return t;
}

// A flat spray of needles along a stem from left to right: conifer branches.
Texture needle_texture(uint64_t seed)
{
    Random rnd{seed};
    Rgba dark = rgb(44, 84, 52), light = rgb(78, 122, 70);
    Texture t = blank_texture(dark);
    draw_line(t, 0, 128, 250, 128, 5, 2, rgb(80, 58, 40));
    for (int b = 0; b < 9; b++) {
        // Nine pairs of side twigs start at x 14, 40 and so on up to 222. Their length falls from
        // about 119 texels to about 32, which gives the spray its tapering outline.
        double x0 = 14 + b * 26.0;
        double len = (250 - x0) * 0.42 + 20;
        for (int side = -1; side <= 1; side += 2) {
            double x1 = x0 + len * 0.8, y1 = 128 + side * len * 0.75;
            if (y1 < 6) y1 = 6;
            if (y1 > 250) y1 = 250;
            draw_line(t, x0, 128, x1, y1, 2.5, 1.2, rgb(70, 56, 38));
            for (int n = 0; n < 16; n++) {
                double s = (n + 0.5) / 16.0;
                double x = x0 + (x1 - x0) * s, y = 128 + (y1 - 128) * s;
                // Needles shorten towards the twig's end, to about half their length at the tip,
                // before the random variation.
                double nl = 13 * (1.0 - 0.5 * s) * random_range(rnd, 0.8, 1.2);
                for (int k = -1; k <= 1; k += 2) {
                    double a = std::atan2(y1 - 128, x1 - x0) + k * 0.9;
                    Rgba c = mix(dark, light, random_unit(rnd));
                    draw_line(t, x, y, x + std::cos(a) * nl, y + std::sin(a) * nl, 2.4, 1.2, c);
                }
            }
        }
    }
    // Short needles along the main stem, drawn last so that they cover the stem and the roots of
    // the side twigs.
    for (int n = 0; n < 60; n++) {
        double x = 4 + n * 4.1;
        for (int k = -1; k <= 1; k += 2) {
            double a = k * 0.9;
            draw_line(t, x, 128, x + std::cos(a) * 12, 128 + std::sin(a) * 12, 2.4, 1.2, mix(dark, light, random_unit(rnd)));
        }
    }
    return t;
}

// ------------------------------------------------------------ shapes

V3 random_direction(Random& rnd)
{
    // Draws points in a cube and keeps those inside the unit ball; without that, directions would
    // crowd towards the cube's corners. Points very near the centre are refused too, as dividing
    // by their tiny length is unreliable. About half the tries pass, so the number of draws used
    // varies.
    for (;;) {
        V3 d = v3(random_range(rnd, -1, 1), random_range(rnd, -1, 1), random_range(rnd, -1, 1));
        double l = length(d);
        if (l > 0.05 && l <= 1.0) return scale(d, 1.0 / l);
    }
}

// A tapering, gently bent limb of wood from one point to another.
void add_limb(Mesh& mesh, V3 from, V3 to, V3 bend, double r0, double r1, int rings, int segments, Rgba bark, uint64_t seed)
{
    std::vector<Ring> path;
    for (int i = 0; i < rings; i++) {
        // Needs at least two rings, since one ring would divide zero by zero.
        double s = double(i) / (rings - 1);
        // The bend is weighted by a parabola that is 0 at both ends, 0.75 a quarter of the way
        // along and 1 in the middle. The limb therefore starts and ends exactly at the given
        // points.
        V3 c = add(lerp(from, to, s), scale(bend, 4.0 * s * (1.0 - s)));
        // A point slightly further along gives the direction of the curve. At the last ring it
        // lies just past the end, which the formulas allow.
        V3 ahead = add(lerp(from, to, s + 0.01), scale(bend, 4.0 * (s + 0.01) * (1.0 - s - 0.01)));
        V3 t = normalize(sub(ahead, c));
        // A cross product with the vertical would vanish for an upright limb, so steep stretches
        // use the x axis as reference instead.
        V3 ref = std::fabs(t.y) < 0.9 ? v3(0, 1, 0) : v3(1, 0, 0);
        V3 u = normalize(cross(t, ref));
        V3 v = cross(t, u);
        double r = r0 + (r1 - r0) * s;
        path.push_back(Ring{c, u, v, r, r, 2.0, bark, bone(0)});
    }
    // The mesh may already hold other limbs, so the bark colouring below starts at the first
    // vertex added here.
    size_t first = mesh.positions.size();
    add_loft(mesh, path, segments, false, true);
    for (size_t i = first; i < mesh.positions.size(); i++) {
        // Coarse noise for patches and fine noise for grain, with weights adding up to 1. The
        // shade factor so runs from 0.72 to just under 1.22.
        double n = value_noise(mesh.positions[i], 0.07, seed) * 0.6 + value_noise(mesh.positions[i], 0.02, seed + 1) * 0.4;
        mesh.colors[i] = shade(bark, 0.72 + 0.5 * n);
    }
}

// Leaf cards filling an ellipsoidal lobe of a crown, denser near its skin,
// each turned outward so the front faces the onlooker and the normals,
// borrowed from the crown's centre, light the crown as one soft mass.
void add_crown(Mesh& leaves, Random& rnd, V3 center, V3 radii, int count, double size,
               V3 crown_center, Rgba dark, Rgba light)
{
    for (int i = 0; i < count; i++) {
        V3 d = random_direction(rnd);
        // The square root pushes cards outwards: f runs from 0.5 to 1, and half of the cards land
        // beyond 0.85. The inner half of the lobe gets none.
        double f = 0.5 + 0.5 * std::sqrt(random_unit(rnd));
        V3 p = add(center, v3(d.x * radii.x * f, d.y * radii.y * f, d.z * radii.z * f));
        // Outward is measured from the centre of the whole crown, not of this lobe, so that
        // several lobes are lit as one shape.
        V3 out = normalize(sub(p, crown_center));
        V3 n = normalize(add(scale(out, 0.7), scale(random_direction(rnd), 0.8)));
        // Cards turned edge-on or inwards are pulled back towards the outside. One exactly
        // edge-on, with a dot product of 0, ends at about 0.51.
        if (dot(n, out) < 0.15) n = normalize(add(n, scale(out, 0.6)));
        // Takes outward plus a little upward and removes the part along n, which leaves a
        // direction lying in the card's plane.
        V3 up = normalize(sub(add(out, v3(0, 0.6, 0)), scale(n, dot(add(out, v3(0, 0.6, 0)), n))));
        // If outward plus upward runs almost along n, nothing usable is left after the removal, so
        // another direction perpendicular to n takes its place.
        if (length(cross(up, n)) < 0.1) up = normalize(cross(n, v3(1, 0, 0)));
        V3 side = normalize(cross(up, n));
        double s = size * random_range(rnd, 0.8, 1.2);
        // Height on the crown gives up to 0.35 and nearness to the skin up to 0.45, so the upper
        // outside is light and the inside and underside dark. A card at the very top of the skin
        // gets 0.8, give or take 0.1.
        double lit = 0.35 * (out.y * 0.5 + 0.5) + 0.45 * f + random_range(rnd, -0.1, 0.1);
        Rgba tint = mix(dark, light, lit < 0 ? 0 : (lit > 1 ? 1 : lit));
        V3 normal = normalize(add(out, v3(0, 0.35, 0)));
        add_card(leaves, p, scale(side, s * 0.5), scale(up, s * 0.5), V2{0, 0}, V2{1, 1}, normal, tint);
    }
}

// Gives each triangle three vertices of its own, so that its normal is not shared and the facets
// show. It replaces the end of the mesh, so it fits only the shape added last: triangles from
// first_index on must use vertices from first_vertex on, and earlier triangles none of them.
void flat_shade(Mesh& mesh, size_t first_vertex, size_t first_index)
{
    Mesh flat;
    for (size_t i = first_index; i < mesh.indices.size(); i++) {
        uint32_t v = mesh.indices[i];
        flat.positions.push_back(mesh.positions[v]);
        flat.colors.push_back(mesh.colors[v]);
        flat.uvs.push_back(mesh.uvs[v]);
        flat.influences.push_back(mesh.influences[v]);
    }
    // The normal follows from the order of the corners, so it points to the side from which the
    // triangle winds counter-clockwise.
    for (size_t i = 0; i + 2 < flat.positions.size(); i += 3) {
        V3 n = normalize(cross(sub(flat.positions[i + 1], flat.positions[i]), sub(flat.positions[i + 2], flat.positions[i])));
        for (int k = 0; k < 3; k++) flat.normals.push_back(n);
    }
    // The old tail may be cut off only now that its data has been copied through the indices.
    mesh.positions.resize(first_vertex);
    mesh.normals.resize(first_vertex);
    mesh.colors.resize(first_vertex);
    mesh.uvs.resize(first_vertex);
    mesh.influences.resize(first_vertex);
    mesh.indices.resize(first_index);
    // Two triangles sharing an edge, with 4 vertices starting at 100, come back as 6 vertices with
    // indices 100 to 105.
    for (size_t i = 0; i < flat.positions.size(); i++) {
        mesh.positions.push_back(flat.positions[i]);
        mesh.normals.push_back(flat.normals[i]);
        mesh.colors.push_back(flat.colors[i]);
        mesh.uvs.push_back(flat.uvs[i]);
        mesh.influences.push_back(flat.influences[i]);
        mesh.indices.push_back(uint32_t(first_vertex + i));
    }
}

// A lumpy stone: a sphere pushed in and out by noise, cut flat underneath.
void add_stone(Mesh& mesh, V3 center, V3 radii, uint64_t seed, Rgba stone, Rgba moss)
{
    size_t first_vertex = mesh.positions.size(), first_index = mesh.indices.size();
    // A unit sphere about the origin lets each vertex position serve as its own direction; size
    // and place are applied afterwards.
    add_ellipsoid(mesh, v3(0, 0, 0), v3(1, 1, 1), 9, 14, stone, bone(0));
    for (size_t i = first_vertex; i < mesh.positions.size(); i++) {
        V3 d = mesh.positions[i];
        // The noise depends on position alone, so vertices lying at the same point move together
        // and no gap opens between them.
        double n = value_noise(scale(d, 1.0), 0.9, seed) * 0.35 + value_noise(d, 0.35, seed + 7) * 0.14;
        // The two weights add up to 0.49, so the radius factor runs from 0.82 to just under 1.31.
        double r = 0.82 + n;
        V3 p = v3(d.x * radii.x * r, d.y * radii.y * r, d.z * radii.z * r);
        // Below 55 percent of the half height only 15 percent of the remaining depth is kept. With
        // a half height of 1, a point at -1.0 moves to -0.55 - 0.45 * 0.15 = -0.6175.
        if (p.y < -radii.y * 0.55) p.y = -radii.y * 0.55 + (p.y + radii.y * 0.55) * 0.15;
        mesh.positions[i] = add(center, p);
    }
    // The moss below reads these normals, so they must be computed after the points have moved and
    // before colouring. flat_shade replaces them at the end.
    smooth_normals(mesh, first_vertex, first_index);
    for (size_t i = first_vertex; i < mesh.positions.size(); i++) {
        V3 p = mesh.positions[i];
        double grain = value_noise(p, 0.08, seed + 3);
        Rgba c = shade(stone, 0.8 + 0.35 * grain);
        double up = mesh.normals[i].y;
        // Moss starts where the normal's y passes 0.55 and is fullest where it points straight up,
        // broken up by noise. A y of 0.775 with noise 0.5 gives 0.5 * 0.7 = 0.35, and 0.42 after
        // the factor below.
        double m = std::fmax(0.0, (up - 0.55) / 0.45) * (0.4 + 0.6 * value_noise(p, 0.15, seed + 5));
        c = mix(c, moss, std::fmin(1.0, m * 1.2));
        if (p.y < center.y - radii.y * 0.35) c = shade(c, 0.8);
        mesh.colors[i] = c;
    }
    // Comes last because it copies the finished colours: corners that were shared keep one colour,
    // so moss and grain run on across the facets.
    flat_shade(mesh, first_vertex, first_index);
}

// Without a texture, the look rests on the vertex colours; the white factor changes nothing when
// multiplied in.
Material plain_material(const char* name) { return Material{name, {1.0, 1.0, 1.0, 1.0}, -1, false}; }
// Points at texture 0, so a model using it must put its foliage picture first in its texture list.
Material leaf_material(const char* name) { return Material{name, {1.0, 1.0, 1.0, 1.0}, 0, true}; }

// A solid dark core keeps a crown from looking hollow between its cards.
void add_core(Mesh& mesh, V3 center, V3 radii, Rgba color)
{
    // Callers put the core into a mesh with a plain material, since the leaf material would apply
    // the cut-out texture to it.
    add_ellipsoid(mesh, center, radii, 8, 12, color, bone(0));
}

}  // namespace

// A broad, round-crowned leafy tree, oak-like, about 5 m tall.
Model3D make_tree1()
{
    Random rnd{101};
    Model3D m;
    m.name = "Tree1";
    m.textures.push_back(leaf_texture(11, 62, 27, rgb(92, 150, 58), false));
    m.materials = {leaf_material("Leaves"), plain_material("Bark")};
    // The numbers are positions in the material list above: 0 for leaves, 1 for bark.
    Part leaves{Mesh{}, 0}, wood{Mesh{}, 1};
    Rgba bark = rgb(104, 82, 62);
    // The trunk starts 5 cm below the ground, so no gap shows under it on slightly uneven terrain.
    add_limb(wood.mesh, v3(0, -0.05, 0), v3(0.05, 2.4, 0.02), v3(0.08, 0, 0), 0.30, 0.17, 9, 12, bark, 1);
    V3 crown_center = v3(0.0, 3.45, 0.0);
    const double LOBES[][4] = {{0.0, 3.6, 0.0, 1.35}, {0.95, 3.2, 0.3, 1.0}, {-0.9, 3.25, -0.25, 1.05},
                               {0.25, 3.15, 1.0, 0.95}, {-0.3, 3.1, -1.0, 0.95}, {0.2, 4.3, 0.1, 0.95}};
    for (int i = 0; i < 6; i++) {
        V3 c = v3(LOBES[i][0], LOBES[i][1], LOBES[i][2]);
        // Lobe 0 sits over the trunk and needs no branch. The others get one from the fork at 2.2
        // m to halfway towards the lobe's centre, at height 2.7 for lobe 1, so its end is hidden
        // among leaves.
        if (i > 0) add_limb(wood.mesh, v3(0.03, 2.2, 0.0), scale(add(c, v3(0.03, 2.2, 0.0)), 0.5), v3(0, 0.2, 0), 0.12, 0.05, 5, 8, bark, 2 + i);
        double r = LOBES[i][3];
        // The number of cards grows with the lobe's radius: 1.35 gives 121.
        add_crown(leaves.mesh, rnd, c, v3(r, r * 0.8, r), int(90 * r), 0.85, crown_center, rgb(120, 150, 110), rgb(255, 255, 235));
    }
    add_core(wood.mesh, v3(0, 3.4, 0), v3(1.3, 0.9, 1.3), rgb(34, 62, 28));
    m.parts = {leaves, wood};
    return m;
}

// A conifer: whorls of needle sprays around a straight trunk, about 5 m tall.
Model3D make_tree2()
{
    Random rnd{202};
    Model3D m;
    m.name = "Tree2";
    m.textures.push_back(needle_texture(22));
    m.materials = {leaf_material("Needles"), plain_material("Bark")};
    Part needles{Mesh{}, 0}, wood{Mesh{}, 1};
    add_limb(wood.mesh, v3(0, -0.05, 0), v3(0, 4.9, 0), v3(0, 0, 0), 0.2, 0.03, 10, 10, rgb(96, 66, 48), 3);
    const int LEVELS = 13;
    for (int level = 0; level < LEVELS; level++) {
        double t = double(level) / (LEVELS - 1);
        // From the lowest whorl to the highest, y goes from 0.9 to 4.8 and the spray length from
        // 1.75 to 0.3. Level 6, the middle one, has y 2.85 and length 1.025.
        double y = 0.9 + t * 3.9;
        double len = 1.45 * (1.0 - t) + 0.3;
        int count = level < LEVELS - 3 ? 7 : 5;
        for (int b = 0; b < count; b++) {
            // Odd levels are turned by half a step, so their sprays hang over the gaps of the
            // level below.
            double a = 2.0 * PI * (b + 0.5 * (level % 2)) / count + random_range(rnd, -0.2, 0.2);
            V3 out = v3(std::cos(a), 0, std::sin(a));
            double droop = random_range(rnd, 0.25, 0.45);
            V3 along = normalize(v3(out.x, -droop, out.z));
            V3 across = normalize(cross(v3(0, 1, 0), out));
            V3 base = v3(0, y, 0);
            // Centring the card half its length out puts its inner end on the trunk's axis, so the
            // spray grows from the wood.
            V3 mid = add(base, scale(along, len * 0.5));
            V3 up_n = normalize(add(cross(along, across), v3(0, 0, 0)));
            if (up_n.y < 0) up_n = scale(up_n, -1.0);
            V3 normal = normalize(add(scale(out, 0.7), v3(0, 0.6, 0)));
            double lit = 0.35 + 0.65 * t + random_range(rnd, -0.1, 0.1);
            Rgba tint = mix(rgb(150, 170, 150), rgb(255, 255, 240), std::fmin(1.0, std::fmax(0.0, lit)));
            // A flat spray, and a second one tilted up through it for depth.
            add_card(needles.mesh, mid, scale(along, len * 0.5), scale(across, len * 0.42), V2{0, 0}, V2{1, 1}, normal, tint);
            // The tilted card is narrower, 0.3 against 0.42, and shows just the middle 70 percent
            // of the picture, so its needles keep nearly the same size.
            V3 tilted = normalize(add(scale(across, 0.5), scale(up_n, 0.85)));
            add_card(needles.mesh, mid, scale(along, len * 0.5), scale(tilted, len * 0.3), V2{0, 0.15f}, V2{1, 0.85f}, normal, shade(tint, 0.9));
        }
    }
    // The leader at the top.
    for (int k = 0; k < 3; k++) {
        // An upright card looks the same after half a turn, so steps of 60 degrees spread three of
        // them evenly.
        double a = k * PI / 3.0;
        add_card(needles.mesh, v3(0, 5.0, 0), v3(0, 0.32, 0), v3(std::cos(a) * 0.14, 0, std::sin(a) * 0.14), V2{0, 0.2f}, V2{1, 0.8f},
                 v3(0, 1, 0), rgb(255, 255, 240));
    }
    add_core(wood.mesh, v3(0, 2.2, 0), v3(0.75, 1.6, 0.75), rgb(26, 50, 32));
    m.parts = {needles, wood};
    return m;
}

// A birch: a slender white trunk with dark marks and a light, airy crown.
Model3D make_tree3()
{
    Random rnd{303};
    Model3D m;
    m.name = "Tree3";
    m.textures.push_back(leaf_texture(33, 34, 60, rgb(140, 182, 70), false));
    m.materials = {leaf_material("Leaves"), plain_material("Bark")};
    Part leaves{Mesh{}, 0}, wood{Mesh{}, 1};
    size_t first = wood.mesh.positions.size();
    add_limb(wood.mesh, v3(0, -0.05, 0), v3(0.15, 4.6, 0.05), v3(0.12, 0, 0.05), 0.16, 0.05, 12, 12, rgb(232, 228, 216), 4);
    add_limb(wood.mesh, v3(0.06, 2.4, 0), v3(0.9, 3.9, 0.3), v3(0, 0.2, 0), 0.06, 0.02, 5, 6, rgb(232, 228, 216), 5);
    add_limb(wood.mesh, v3(0.08, 2.9, 0), v3(-0.7, 4.2, -0.3), v3(0, 0.2, 0), 0.05, 0.02, 5, 6, rgb(232, 228, 216), 6);
    // Replaces the bark shades that add_limb has set, on the trunk and both branches, with plain
    // dark or white.
    for (size_t i = first; i < wood.mesh.positions.size(); i++) {
        V3 p = wood.mesh.positions[i];
        // Scaling the position stretches the noise: its cells are about 8 cm wide and 1 m tall.
        double band = value_noise(v3(p.x * 6.0, p.y * 0.5, p.z * 6.0), 0.5, 77);
        // Rises from 0 at 0.4 m to 1 at the ground. The test against 0.5 therefore darkens
        // everything below 0.2 m.
        double near_ground = p.y < 0.4 ? (0.4 - p.y) / 0.4 : 0.0;
        if (band > 0.66 || near_ground > 0.5) wood.mesh.colors[i] = rgb(46, 42, 38);
        else wood.mesh.colors[i] = rgb(246, 244, 236);
    }
    V3 crown_center = v3(0.1, 3.7, 0.0);
    // Centre x, y, z, then the horizontal and the vertical radius.
    const double LOBES[][5] = {{0.1, 3.9, 0.0, 0.95, 1.25}, {0.7, 3.4, 0.3, 0.65, 0.8}, {-0.55, 3.6, -0.2, 0.65, 0.85},
                               {0.1, 3.2, -0.6, 0.6, 0.7}, {0.2, 4.8, 0.1, 0.55, 0.6}};
    for (int i = 0; i < 5; i++) {
        V3 c = v3(LOBES[i][0], LOBES[i][1], LOBES[i][2]);
        add_crown(leaves.mesh, rnd, c, v3(LOBES[i][3], LOBES[i][4], LOBES[i][3]), int(120 * LOBES[i][3]), 0.6, crown_center,
                  rgb(150, 170, 120), rgb(255, 255, 225));
    }
    m.parts = {leaves, wood};
    return m;
}

// A tall, narrow poplar: a dark green column of leaves on a short trunk.
Model3D make_tree4()
{
    Random rnd{404};
    Model3D m;
    m.name = "Tree4";
    m.textures.push_back(leaf_texture(44, 48, 36, rgb(70, 128, 60), false));
    m.materials = {leaf_material("Leaves"), plain_material("Bark")};
    Part leaves{Mesh{}, 0}, wood{Mesh{}, 1};
    add_limb(wood.mesh, v3(0, -0.05, 0), v3(0, 5.2, 0), v3(0, 0, 0), 0.2, 0.05, 10, 10, rgb(90, 80, 66), 8);
    V3 crown_center = v3(0, 3.6, 0);
    for (int i = 0; i < 6; i++) {
        // Six lobes from y 1.7 to 5.6. They are 0.78 apart but reach 0.6 up and down, so they
        // overlap into one column.
        double y = 1.7 + i * 0.78;
        // Part of a sine arch gives the column its outline: radius about 0.43 at the bottom, 0.77
        // at the third lobe and 0.35 at the sixth.
        double r = 0.78 * std::sin(PI * (0.12 + 0.8 * (i + 0.5) / 6.0));
        add_crown(leaves.mesh, rnd, v3(random_range(rnd, -0.05, 0.05), y, random_range(rnd, -0.05, 0.05)), v3(r, 0.6, r), 62, 0.62,
                  crown_center, rgb(110, 140, 110), rgb(235, 250, 225));
    }
    add_crown(leaves.mesh, rnd, v3(0, 6.15, 0), v3(0.22, 0.35, 0.22), 12, 0.5, crown_center, rgb(110, 140, 110), rgb(235, 250, 225));
    add_core(wood.mesh, v3(0, 3.9, 0), v3(0.45, 2.1, 0.45), rgb(26, 50, 26));
    m.parts = {leaves, wood};
    return m;
}

// A round leafy bush.
Model3D make_bush1()
{
    Random rnd{505};
    Model3D m;
    m.name = "Bush1";
    m.textures.push_back(leaf_texture(55, 52, 30, rgb(84, 146, 56), false));
    m.materials = {leaf_material("Leaves"), plain_material("Core")};
    Part leaves{Mesh{}, 0}, core{Mesh{}, 1};
    V3 center = v3(0, 0.5, 0);
    // The centre used for lighting lies low in the bush, at 0.25, so most of the leaf normals lean
    // upwards.
    add_crown(leaves.mesh, rnd, v3(0, 0.52, 0), v3(0.65, 0.48, 0.6), 110, 0.42, v3(0, 0.25, 0), rgb(110, 140, 100), rgb(255, 255, 230));
    add_crown(leaves.mesh, rnd, v3(0.35, 0.4, 0.15), v3(0.4, 0.35, 0.4), 40, 0.38, v3(0, 0.25, 0), rgb(110, 140, 100), rgb(255, 255, 230));
    add_core(core.mesh, center, v3(0.55, 0.42, 0.5), rgb(32, 60, 26));
    m.parts = {leaves, core};
    return m;
}

// A low, spreading bush with red berries.
Model3D make_bush2()
{
    Random rnd{606};
    Model3D m;
    m.name = "Bush2";
    m.textures.push_back(leaf_texture(66, 40, 40, rgb(70, 132, 62), true));
    m.materials = {leaf_material("Leaves"), plain_material("Core")};
    Part leaves{Mesh{}, 0}, core{Mesh{}, 1};
    const double LOBES[][4] = {{0.0, 0.42, 0.0, 0.55}, {0.55, 0.32, 0.1, 0.42}, {-0.5, 0.3, -0.05, 0.45}, {0.1, 0.3, 0.45, 0.38}};
    for (int i = 0; i < 4; i++) {
        V3 c = v3(LOBES[i][0], LOBES[i][1], LOBES[i][2]);
        double r = LOBES[i][3];
        add_crown(leaves.mesh, rnd, c, v3(r, r * 0.8, r), int(100 * r), 0.38, v3(0, 0.15, 0), rgb(110, 140, 100), rgb(250, 255, 235));
        // Each lobe has its own core, smaller than the lobe in every direction, so that the outer
        // cards cover it.
        add_core(core.mesh, c, v3(r * 0.8, r * 0.6, r * 0.8), rgb(30, 56, 28));
    }
    m.parts = {leaves, core};
    return m;
}

// A big rounded boulder with moss on top.
Model3D make_rock1()
{
    Model3D m;
    m.name = "Rock1";
    m.materials = {plain_material("Stone")};
    Part stone{Mesh{}, 0};
    add_stone(stone.mesh, v3(0, 0.5, 0), v3(0.75, 0.6, 0.62), 91, rgb(140, 136, 128), rgb(96, 122, 58));
    m.parts = {stone};
    return m;
}

// A flat, broad stone with a smaller one leaning on it.
Model3D make_rock2()
{
    Model3D m;
    m.name = "Rock2";
    m.materials = {plain_material("Stone")};
    Part stone{Mesh{}, 0};
    add_stone(stone.mesh, v3(0, 0.3, 0), v3(0.85, 0.42, 0.6), 92, rgb(128, 124, 118), rgb(104, 126, 62));
    // A second stone can share the mesh because add_stone reworks just the vertices and indices it
    // has added. Its own seed gives it a different shape.
    add_stone(stone.mesh, v3(0.6, 0.22, 0.45), v3(0.36, 0.3, 0.32), 93, rgb(150, 142, 130), rgb(104, 126, 62));
    m.parts = {stone};
    return m;
}

// One fence segment: a post at its -X end and two rails running its whole
// length, so segments laid end to end share posts instead of doubling them.
// Its length is chosen so that, scaled to 0.85 m tall, it is 2.1 m long:
// eight segments then close a 16.8 m side exactly.
Model3D make_fence()
{
    Model3D m;
    m.name = "Fence";
    m.materials = {plain_material("Wood")};
    Part wood{Mesh{}, 0};
    const double HEIGHT = 0.94;
    // Comes to about 2.322 m. Scaling 0.94 down to 0.85 shrinks it by the same ratio, to 2.1 m.
    const double LENGTH = 2.1 * HEIGHT / 0.85;
    Rgba post = rgb(120, 90, 62), rail = rgb(146, 112, 76);
    // Half the post's width inside the end, so the post's outer face lies exactly on the segment's
    // end.
    double x0 = -LENGTH * 0.5 + 0.06;
    add_box(wood.mesh, v3(x0, 0.44, 0), v3(0.06, 0.44, 0.06), quat_identity(), post, bone(0));
    // A pyramid cap sheds the rain.
    V3 apex = v3(x0, HEIGHT, 0);
    const double CORNERS[4][2] = {{-0.06, -0.06}, {0.06, -0.06}, {0.06, 0.06}, {-0.06, 0.06}};
    for (int k = 0; k < 4; k++) {
        V3 a = v3(x0 + CORNERS[k][0], 0.88, CORNERS[k][1]);
        V3 b = v3(x0 + CORNERS[(k + 1) % 4][0], 0.88, CORNERS[(k + 1) % 4][1]);
        // The corners are passed as b, then a, so that the faces wind counter-clockwise seen from
        // outside; swapped, they would face into the post.
        add_triangle(wood.mesh, apex, b, a, shade(post, 1.05), post);
    }
    // 0.008 radians makes about 2 cm of height over the length. The lower rail gets the opposite
    // tilt, so the two do not look ruled parallel.
    Quat sag = quat_axis_angle(v3(0, 0, 1), 0.008);
    add_box(wood.mesh, v3(0, 0.70, 0.085), v3(LENGTH * 0.5, 0.05, 0.025), sag, rail, bone(0));
    add_box(wood.mesh, v3(0, 0.34, 0.085), v3(LENGTH * 0.5, 0.05, 0.025), quat_conjugate(sag), shade(rail, 0.95), bone(0));
    add_box(wood.mesh, v3(0, 0.52, 0.085), v3(LENGTH * 0.46, 0.03, 0.02), quat_axis_angle(v3(0, 0, 1), std::atan2(0.34, LENGTH * 0.9)),
            shade(rail, 0.9), bone(0));
    for (size_t i = 0; i < wood.mesh.positions.size(); i++) {
        V3 p = wood.mesh.positions[i];
        // Noise squeezed in y and z and stretched along x gives streaks that follow the rails. The
        // factor stays between 0.85 and 1.15.
        wood.mesh.colors[i] = shade(wood.mesh.colors[i], 0.85 + 0.3 * value_noise(v3(p.x * 0.3, p.y * 4.0, p.z * 4.0), 0.05, 12));
    }
    m.parts = {wood};
    return m;
}

// A tuft of thin, curved blades, dark at the root and light at the tip.
Model3D make_grass()
{
    Random rnd{707};
    Model3D m;
    m.name = "Grass";
    m.materials = {plain_material("Grass")};
    Part blades{Mesh{}, 0};
    Rgba root = rgb(58, 96, 36), tip = rgb(168, 196, 92);
    for (int i = 0; i < 26; i++) {
        double a = random_range(rnd, 0, 2 * PI);
        double r = random_range(rnd, 0.0, 0.06);
        V3 base = v3(std::cos(a) * r, 0, std::sin(a) * r);
        double h = random_range(rnd, 0.16, 0.3);
        double lean = random_range(rnd, 0.1, 0.5);
        double face = a + random_range(rnd, -0.6, 0.6);
        V3 out = v3(std::cos(face), 0, std::sin(face));
        V3 across = v3(-out.z, 0, out.x);
        double w = random_range(rnd, 0.008, 0.014);
        Rgba t = mix(tip, rgb(196, 190, 110), random_range(rnd, 0.0, 0.4));
        const int SEGMENTS = 4;
        size_t first_vertex = blades.mesh.positions.size(), first_index = blades.mesh.indices.size();
        for (int s = 0; s <= SEGMENTS; s++) {
            double f = double(s) / SEGMENTS;
            // The blade leans with the square of f, so it leaves the ground upright and curves
            // over. At h 0.3 and lean 0.5 the tip is 0.15 out and 0.2775 high.
            V3 c = add(base, add(scale(out, lean * h * f * f), v3(0, h * (f - 0.15 * lean * f * f), 0)));
            // The tip keeps 8 percent of the root's width, so the last segment remains a real
            // quad.
            double half = w * (1.0 - f * 0.92);
            Rgba col = mix(root, t, f);
            // Mostly upward normals light the tuft much like the ground, whichever way a blade
            // faces.
            V3 n = normalize(add(scale(out, 0.3), v3(0, 1, 0)));
            // Each row adds its two edge vertices in this order, and the index pattern below
            // depends on it.
            blades.mesh.positions.push_back(sub(c, scale(across, half)));
            blades.mesh.positions.push_back(add(c, scale(across, half)));
            for (int k = 0; k < 2; k++) {
                blades.mesh.normals.push_back(n);
                blades.mesh.uvs.push_back(V2{float(k), float(1.0 - f)});
                blades.mesh.colors.push_back(col);
                blades.mesh.influences.push_back(bone(0));
            }
        }
        for (int s = 0; s < SEGMENTS; s++) {
            // Row s holds vertices b and b + 1, the next row b + 2 and b + 3. The first quad of a
            // blade becomes triangles 0, 1, 3 and 0, 3, 2, counted from first_vertex.
            uint32_t b = uint32_t(first_vertex + s * 2);
            blades.mesh.indices.insert(blades.mesh.indices.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
        (void)first_index;
    }
    m.parts = {blades};
    return m;
}

// A handful of meadow flowers: stems, a few leaves and bright blossoms.
Model3D make_flowers()
{
    Random rnd{808};
    Model3D m;
    m.name = "Flowers";
    m.materials = {plain_material("Flowers")};
    Part plant{Mesh{}, 0};
    const Rgba PETALS[] = {rgb(250, 250, 244), rgb(250, 214, 60), rgb(178, 110, 220), rgb(240, 120, 170), rgb(230, 70, 50), rgb(110, 150, 240)};
    Rgba stem = rgb(70, 116, 44);
    for (int i = 0; i < 7; i++) {
        double a = random_range(rnd, 0, 2 * PI), r = random_range(rnd, 0.02, 0.1);
        V3 base = v3(std::cos(a) * r, 0, std::sin(a) * r);
        double h = random_range(rnd, 0.26, 0.42);
        V3 top = add(base, v3(random_range(rnd, -0.04, 0.04), h, random_range(rnd, -0.04, 0.04)));
        add_limb(plant.mesh, base, top, v3(0.01, 0, 0.01), 0.005, 0.003, 4, 4, stem, 20 + i);
        // Two leaves part-way up.
        for (int k = 0; k < 2; k++) {
            // k * PI puts the second leaf roughly opposite the first; line by line, the heights
            // are 20 and 35 percent of the stem.
            double la = a + k * PI + random_range(rnd, -0.4, 0.4);
            V3 at = lerp(base, top, 0.2 + 0.15 * k);
            V3 out = v3(std::cos(la), 0.5, std::sin(la));
            V3 across = normalize(v3(-std::sin(la), 0, std::cos(la)));
            V3 tipp = add(at, scale(out, 0.09));
            add_triangle(plant.mesh, tipp, add(at, scale(across, 0.012)), sub(at, scale(across, 0.012)), rgb(110, 160, 70), stem);
        }
        // The blossom: petals around a yellow heart, facing up and out.
        Rgba petal = PETALS[i % 6];
        V3 facing = normalize(v3(std::cos(a) * 0.4, 1.0, std::sin(a) * 0.4));
        // facing is mainly upward and so never parallel to the z axis, which keeps this cross
        // product usable. u and w then span the plane of the blossom.
        V3 u = normalize(cross(facing, v3(0, 0, 1)));
        V3 w = cross(facing, u);
        // Gives 6, 7 or 8 petals in turn.
        int count = 6 + i % 3;
        double size = random_range(rnd, 0.028, 0.04);
        for (int p = 0; p < count; p++) {
            double pa = 2 * PI * p / count;
            V3 dir = add(scale(u, std::cos(pa)), scale(w, std::sin(pa)));
            V3 side = add(scale(u, -std::sin(pa)), scale(w, std::cos(pa)));
            // Each petal is a kite of two triangles: the blossom's centre, two shoulders at 35
            // percent of its length and a tip that droops by 15 percent of the size.
            V3 tipp = add(top, add(scale(dir, size), scale(facing, -size * 0.15)));
            V3 l = add(top, add(scale(dir, size * 0.35), scale(side, size * 0.3)));
            V3 rr = add(top, sub(scale(dir, size * 0.35), scale(side, size * 0.3)));
            add_triangle(plant.mesh, top, l, tipp, shade(petal, 0.85), petal);
            add_triangle(plant.mesh, top, tipp, rr, shade(petal, 0.85), petal);
        }
        // Raised 4 mm along facing, so the heart covers the point where the petals meet.
        add_ellipsoid(plant.mesh, add(top, scale(facing, 0.004)), v3(size * 0.3, size * 0.18, size * 0.3), 4, 8, rgb(240, 190, 40), bone(0));
    }
    // Loose blades of a single triangle each, rooted on a circle of 3 cm radius, fill the foot of
    // the bunch between the stems.
    for (int i = 0; i < 10; i++) {
        double a = random_range(rnd, 0, 2 * PI);
        V3 base = v3(std::cos(a) * 0.03, 0, std::sin(a) * 0.03);
        V3 out = v3(std::cos(a), 0, std::sin(a));
        V3 across = v3(-out.z, 0, out.x);
        V3 tipp = add(base, add(scale(out, random_range(rnd, 0.04, 0.1)), v3(0, random_range(rnd, 0.12, 0.2), 0)));
        add_triangle(plant.mesh, tipp, add(base, scale(across, 0.01)), sub(base, scale(across, 0.01)), rgb(150, 190, 90), rgb(60, 100, 38));
    }
    m.parts = {plant};
    return m;
}
