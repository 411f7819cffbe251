// pelvora-icon SVG SIZE OUT.png: draws the program's SVG icon as a SIZE x
// SIZE PNG. Software centres and icon themes want PNGs where no SVG loader
// is installed, and turning the SVG into them at build time with a renderer
// of its own would make that renderer a build dependency. The icon uses a
// small part of SVG, and that part is all this draws: rectangles (rounded
// too), circles, ellipses, paths of straight lines and cubic curves, filled
// (non-zero) or stroked with round ends, flat colours and vertical or any
// linear gradients in the shape's own box, and groups clipped by one shape.
// Anything else in the file (another element, a transform, opacity, an
// unknown colour form) stops it with a message naming it, so an edit of the
// SVG that this cannot draw fails the build instead of giving a wrong icon.
//
// Each pixel is 8 x 8 samples, so an edge's coverage has 65 steps; shapes
// are drawn one over the other in the file's order, source over.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

static const int SAMPLES = 8;             // a pixel's samples along each axis
static const int CURVE_STEPS = 32;        // straight pieces of one cubic curve
static const int ELLIPSE_STEPS = 256;     // straight pieces of a whole ellipse
static const double PI = 3.14159265358979323846;

struct Point {
    double x, y;
};

// One closed or open line through points, in the SVG's own units.
struct Contour {
    std::vector<Point> points;
    bool closed = false;
};

struct Stop {
    double offset;
    double rgb[3];
};

// A fill or stroke: none, one colour, or a linear gradient in the box of
// the shape it paints (x1..y2 as fractions of that box).
struct Paint {
    bool none = true;
    double rgb[3] = {0, 0, 0};
    std::vector<Stop> stops;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
};

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;
};

// The picture being drawn: premultiplied red, green, blue and alpha.
struct Canvas {
    int size;
    double scale;  // pixels per SVG unit
    std::vector<double> rgba;
};

// A shape's samples: 1 where the shape covers the sample.
typedef std::vector<unsigned char> Mask;

[[noreturn]] static void fail(const std::string& message) { throw std::runtime_error(message); }

// --- reading the file --------------------------------------------------------

static void skip_space(const std::string& text, size_t& at)
{
    while (at < text.size() && isspace((unsigned char)text[at])) at++;
}

static std::string read_name(const std::string& text, size_t& at)
{
    size_t start = at;
    while (at < text.size() && (isalnum((unsigned char)text[at]) || strchr("-_:.", text[at]))) at++;
    if (at == start) fail("a tag or attribute without a name at byte " + std::to_string(start));
    return text.substr(start, at - start);
}

// The elements from `at` up to the end tag of `parent` (or the file's end).
static std::vector<Element> read_elements(const std::string& text, size_t& at, const std::string& parent)
{
    std::vector<Element> elements;
    for (;;) {
        size_t open = text.find('<', at);
        if (open == std::string::npos) {
            if (!parent.empty()) fail("<" + parent + "> is never closed");
            return elements;
        }
        at = open;
        if (text.compare(at, 4, "<!--") == 0) {
            size_t end = text.find("-->", at);
            if (end == std::string::npos) fail("a comment is never closed");
            at = end + 3;
            continue;
        }
        if (text.compare(at, 2, "<?") == 0) {
            size_t end = text.find("?>", at);
            if (end == std::string::npos) fail("a <? ... ?> is never closed");
            at = end + 2;
            continue;
        }
        if (text.compare(at, 2, "</") == 0) {
            at += 2;
            std::string name = read_name(text, at);
            if (name != parent) fail("</" + name + "> closes <" + parent + ">");
            skip_space(text, at);
            if (at >= text.size() || text[at] != '>') fail("</" + name + " is not ended by >");
            at++;
            return elements;
        }
        at++;
        Element e;
        e.name = read_name(text, at);
        for (;;) {
            skip_space(text, at);
            if (at >= text.size()) fail("<" + e.name + " is never ended");
            if (text.compare(at, 2, "/>") == 0) {
                at += 2;
                break;
            }
            if (text[at] == '>') {
                at++;
                e.children = read_elements(text, at, e.name);
                break;
            }
            std::string key = read_name(text, at);
            skip_space(text, at);
            if (at >= text.size() || text[at] != '=') fail("attribute " + key + " of <" + e.name + "> has no value");
            at++;
            skip_space(text, at);
            char quote = at < text.size() ? text[at] : 0;
            if (quote != '"' && quote != '\'') fail("attribute " + key + " of <" + e.name + "> is not quoted");
            size_t end = text.find(quote, at + 1);
            if (end == std::string::npos) fail("attribute " + key + " of <" + e.name + "> is never closed");
            e.attributes[key] = text.substr(at + 1, end - at - 1);
            at = end + 1;
        }
        elements.push_back(e);
    }
}

static bool has(const Element& e, const char* key) { return e.attributes.count(key) != 0; }

static std::string text_of(const Element& e, const char* key, const char* otherwise = nullptr)
{
    auto found = e.attributes.find(key);
    if (found != e.attributes.end()) return found->second;
    if (!otherwise) fail("<" + e.name + "> has no " + key);
    return otherwise;
}

static double parse_number(const std::string& text, const std::string& what)
{
    char* end = nullptr;
    double value = strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !isfinite(value)) fail(what + " is '" + text + "', not a plain number");
    return value;
}

static double number_of(const Element& e, const char* key, const char* otherwise = nullptr)
{
    return parse_number(text_of(e, key, otherwise), std::string("<") + e.name + ">'s " + key);
}

// Only the attributes each element is drawn with are allowed: one that
// changes the picture and is not drawn must not pass unseen.
static void check_attributes(const Element& e, const std::vector<std::string>& allowed)
{
    for (const auto& a : e.attributes)
        if (std::find(allowed.begin(), allowed.end(), a.first) == allowed.end())
            fail("<" + e.name + "> has " + a.first + ", which the icon drawer does not draw");
}

static void parse_colour(const std::string& text, double rgb[3])
{
    unsigned r, g, b;
    char rest;
    if (text.size() != 7 || sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &rest) != 3)
        fail("colour '" + text + "' is not #rrggbb");
    rgb[0] = r / 255.0, rgb[1] = g / 255.0, rgb[2] = b / 255.0;
}

// --- shapes as contours ------------------------------------------------------

static Contour ellipse_contour(double cx, double cy, double rx, double ry)
{
    Contour c;
    c.closed = true;
    for (int i = 0; i < ELLIPSE_STEPS; i++) {
        double a = 2 * PI * i / ELLIPSE_STEPS;
        c.points.push_back({cx + rx * cos(a), cy + ry * sin(a)});
    }
    return c;
}

static Contour rect_contour(double x, double y, double w, double h, double rx, double ry)
{
    Contour c;
    c.closed = true;
    rx = std::min(rx, w / 2), ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        c.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        return c;
    }
    // The four quarter ellipses, corner by corner, clockwise from the top right.
    const Point centres[4] = {{x + w - rx, y + ry}, {x + w - rx, y + h - ry}, {x + rx, y + h - ry}, {x + rx, y + ry}};
    const int quarter = ELLIPSE_STEPS / 4;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i <= quarter; i++) {
            double a = -PI / 2 + PI / 2 * (k + (double)i / quarter);
            c.points.push_back({centres[k].x + rx * cos(a), centres[k].y + ry * sin(a)});
        }
    return c;
}

// The next number of path data d from i on, past spaces and commas.
static double path_number(const std::string& d, size_t& i)
{
    while (i < d.size() && (isspace((unsigned char)d[i]) || d[i] == ',')) i++;
    const char* begin = d.c_str() + i;
    char* end = nullptr;
    double v = strtod(begin, &end);
    if (end == begin) fail("path data '" + d + "': a number is missing at " + std::to_string(i));
    i += end - begin;
    return v;
}

// A path's data of M, L, C and Z (and their relative forms).
static std::vector<Contour> path_contours(const std::string& d)
{
    std::vector<Contour> contours;
    Point at = {0, 0}, start = {0, 0};
    size_t i = 0;
    char command = 0;
    for (;;) {
        while (i < d.size() && (isspace((unsigned char)d[i]) || d[i] == ',')) i++;
        if (i >= d.size()) break;
        if (isalpha((unsigned char)d[i])) {
            command = d[i++];
        } else if (!command) {
            fail("path data '" + d + "' does not begin with a command");
        }
        bool relative = islower((unsigned char)command);
        Point base = relative ? at : Point{0, 0};
        switch (toupper((unsigned char)command)) {
        case 'M': {
            double x = path_number(d, i), y = path_number(d, i);
            at = start = {base.x + x, base.y + y};
            contours.push_back(Contour());
            contours.back().points.push_back(at);
            command = relative ? 'l' : 'L';  // numbers after a move are lines
            break;
        }
        case 'L': {
            if (contours.empty()) fail("path data '" + d + "' draws before its first move");
            double x = path_number(d, i), y = path_number(d, i);
            at = {base.x + x, base.y + y};
            contours.back().points.push_back(at);
            break;
        }
        case 'C': {
            if (contours.empty()) fail("path data '" + d + "' draws before its first move");
            Point p[3];
            for (Point& q : p) {
                double x = path_number(d, i), y = path_number(d, i);
                q = {base.x + x, base.y + y};
            }
            for (int s = 1; s <= CURVE_STEPS; s++) {
                double t = (double)s / CURVE_STEPS, u = 1 - t;
                contours.back().points.push_back(
                    {u * u * u * at.x + 3 * u * u * t * p[0].x + 3 * u * t * t * p[1].x + t * t * t * p[2].x,
                     u * u * u * at.y + 3 * u * u * t * p[0].y + 3 * u * t * t * p[1].y + t * t * t * p[2].y});
            }
            at = p[2];
            break;
        }
        case 'Z':
            if (contours.empty()) fail("path data '" + d + "' closes before its first move");
            contours.back().closed = true;
            at = start;
            command = 0;
            break;
        default:
            fail(std::string("path command '") + command + "' is not one the icon drawer draws (M, L, C, Z)");
        }
    }
    return contours;
}

static std::vector<Contour> shape_contours(const Element& e)
{
    if (e.name == "rect") {
        double rx = number_of(e, "rx", has(e, "ry") ? text_of(e, "ry").c_str() : "0");
        double ry = number_of(e, "ry", has(e, "rx") ? text_of(e, "rx").c_str() : "0");
        return {rect_contour(number_of(e, "x", "0"), number_of(e, "y", "0"), number_of(e, "width"),
                             number_of(e, "height"), rx, ry)};
    }
    if (e.name == "circle") {
        double r = number_of(e, "r");
        return {ellipse_contour(number_of(e, "cx", "0"), number_of(e, "cy", "0"), r, r)};
    }
    if (e.name == "ellipse")
        return {ellipse_contour(number_of(e, "cx", "0"), number_of(e, "cy", "0"), number_of(e, "rx"),
                                number_of(e, "ry"))};
    if (e.name == "path") return path_contours(text_of(e, "d"));
    fail("<" + e.name + "> is not a shape the icon drawer draws");
}

// --- coverage ----------------------------------------------------------------

// The samples inside the contours, by the non-zero rule, one sample row at a
// time: where each edge crosses the row, then the spans the winding covers.
static Mask fill_mask(const Canvas& canvas, const std::vector<Contour>& contours)
{
    const int n = canvas.size * SAMPLES;
    const double to_sample = canvas.scale * SAMPLES;
    Mask mask((size_t)n * n, 0);
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    for (int row = 0; row < n; row++) {
        const double y = row + 0.5;
        crossings.clear();
        for (const Contour& c : contours) {
            const size_t count = c.points.size();
            for (size_t k = 0; k < count; k++) {
                // Every contour is filled as if closed, as SVG fills it.
                Point a = c.points[k], b = c.points[(k + 1) % count];
                double ay = a.y * to_sample, by = b.y * to_sample;
                if ((ay <= y) == (by <= y)) continue;
                double t = (y - ay) / (by - ay);
                crossings.push_back({(a.x + t * (b.x - a.x)) * to_sample, by > ay ? 1 : -1});
            }
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        int winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); k++) {
            winding += crossings[k].winding;
            if (winding == 0) continue;
            // The samples whose centres lie in [x0, x1).
            int first = std::max(0, (int)ceil(crossings[k].x - 0.5));
            int end = std::min(n, (int)ceil(crossings[k + 1].x - 0.5));
            for (int s = first; s < end; s++) mask[(size_t)row * n + s] = 1;
        }
    }
    return mask;
}

// The samples within half the width of the lines: round ends and round
// corners, every line piece drawn over its own box of samples.
static Mask stroke_mask(const Canvas& canvas, const std::vector<Contour>& contours, double width)
{
    const int n = canvas.size * SAMPLES;
    const double to_sample = canvas.scale * SAMPLES, half = width / 2 * to_sample;
    Mask mask((size_t)n * n, 0);
    for (const Contour& c : contours) {
        const size_t count = c.points.size(), pieces = c.closed ? count : count - 1;
        for (size_t k = 0; k < pieces && count > 0; k++) {
            Point a = {c.points[k].x * to_sample, c.points[k].y * to_sample};
            Point b = {c.points[(k + 1) % count].x * to_sample, c.points[(k + 1) % count].y * to_sample};
            int x0 = std::max(0, (int)floor(std::min(a.x, b.x) - half)), x1 = std::min(n - 1, (int)ceil(std::max(a.x, b.x) + half));
            int y0 = std::max(0, (int)floor(std::min(a.y, b.y) - half)), y1 = std::min(n - 1, (int)ceil(std::max(a.y, b.y) + half));
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            for (int row = y0; row <= y1; row++)
                for (int s = x0; s <= x1; s++) {
                    double px = s + 0.5 - a.x, py = row + 0.5 - a.y;
                    double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0;
                    double ex = px - t * dx, ey = py - t * dy;
                    if (ex * ex + ey * ey <= half * half) mask[(size_t)row * n + s] = 1;
                }
        }
    }
    return mask;
}

// --- painting ----------------------------------------------------------------

static Paint parse_paint(const std::string& text, const std::map<std::string, Paint>& gradients)
{
    Paint paint;
    if (text == "none") return paint;
    paint.none = false;
    if (text.compare(0, 5, "url(#") == 0 && text.back() == ')') {
        auto found = gradients.find(text.substr(5, text.size() - 6));
        if (found == gradients.end()) fail("paint " + text + " names no gradient of the file");
        return found->second;
    }
    parse_colour(text, paint.rgb);
    return paint;
}

static Paint read_gradient(const Element& e)
{
    check_attributes(e, {"id", "x1", "y1", "x2", "y2"});
    Paint paint;
    paint.none = false;
    paint.x1 = number_of(e, "x1", "0"), paint.y1 = number_of(e, "y1", "0");
    paint.x2 = number_of(e, "x2", "1"), paint.y2 = number_of(e, "y2", "0");
    for (const Element& s : e.children) {
        if (s.name != "stop") fail("<" + s.name + "> in a gradient is not a <stop>");
        check_attributes(s, {"offset", "stop-color"});
        Stop stop;
        stop.offset = std::clamp(number_of(s, "offset"), 0.0, 1.0);
        if (!paint.stops.empty()) stop.offset = std::max(stop.offset, paint.stops.back().offset);
        parse_colour(text_of(s, "stop-color", "#000000"), stop.rgb);
        paint.stops.push_back(stop);
    }
    if (paint.stops.empty()) fail("gradient " + text_of(e, "id") + " has no stops");
    return paint;
}

// The paint's colour at a point of the shape whose box is lo..hi.
static void paint_at(const Paint& paint, Point p, Point lo, Point hi, double rgb[3])
{
    if (paint.stops.empty()) {
        std::copy(paint.rgb, paint.rgb + 3, rgb);
        return;
    }
    // Where the point falls along x1,y1 -> x2,y2, in the box's fractions.
    double fx = hi.x > lo.x ? (p.x - lo.x) / (hi.x - lo.x) : 0, fy = hi.y > lo.y ? (p.y - lo.y) / (hi.y - lo.y) : 0;
    double vx = paint.x2 - paint.x1, vy = paint.y2 - paint.y1, length2 = vx * vx + vy * vy;
    double t = length2 > 0 ? ((fx - paint.x1) * vx + (fy - paint.y1) * vy) / length2 : 0;
    const std::vector<Stop>& s = paint.stops;
    if (t <= s.front().offset) {
        std::copy(s.front().rgb, s.front().rgb + 3, rgb);
        return;
    }
    for (size_t k = 1; k < s.size(); k++)
        if (t <= s[k].offset) {
            double w = s[k].offset > s[k - 1].offset ? (t - s[k - 1].offset) / (s[k].offset - s[k - 1].offset) : 1;
            for (int i = 0; i < 3; i++) rgb[i] = s[k - 1].rgb[i] + w * (s[k].rgb[i] - s[k - 1].rgb[i]);
            return;
        }
    std::copy(s.back().rgb, s.back().rgb + 3, rgb);
}

// The shape's samples (within the clip's, when there is one) painted over
// the canvas.
static void paint_mask(Canvas& canvas, const Mask& mask, const Mask* clip, const Paint& paint,
                       const std::vector<Contour>& contours)
{
    Point lo = {INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY};
    for (const Contour& c : contours)
        for (Point p : c.points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
    const int n = canvas.size * SAMPLES;
    for (int y = 0; y < canvas.size; y++)
        for (int x = 0; x < canvas.size; x++) {
            int covered = 0;
            for (int sy = 0; sy < SAMPLES; sy++)
                for (int sx = 0; sx < SAMPLES; sx++) {
                    size_t at = (size_t)(y * SAMPLES + sy) * n + (x * SAMPLES + sx);
                    covered += mask[at] && (!clip || (*clip)[at]);
                }
            if (!covered) continue;
            double a = (double)covered / (SAMPLES * SAMPLES), rgb[3] = {0, 0, 0};
            paint_at(paint, {(x + 0.5) / canvas.scale, (y + 0.5) / canvas.scale}, lo, hi, rgb);
            double* px = &canvas.rgba[((size_t)y * canvas.size + x) * 4];
            for (int i = 0; i < 3; i++) px[i] = rgb[i] * a + px[i] * (1 - a);
            px[3] = a + px[3] * (1 - a);
        }
}

struct Drawing {
    std::map<std::string, Paint> gradients;
    std::map<std::string, Mask> clips;
};

static void draw_elements(Canvas& canvas, Drawing& drawing, const std::vector<Element>& elements, const Mask* clip);

static void draw_element(Canvas& canvas, Drawing& drawing, const Element& e, const Mask* clip)
{
    if (e.name == "title" || e.name == "desc") return;
    if (e.name == "defs") {
        for (const Element& d : e.children) {
            if (d.name == "linearGradient") {
                drawing.gradients[text_of(d, "id")] = read_gradient(d);
            } else if (d.name == "clipPath") {
                check_attributes(d, {"id"});
                Mask mask((size_t)canvas.size * SAMPLES * canvas.size * SAMPLES, 0);
                for (const Element& s : d.children) {
                    if (s.name != "rect" && s.name != "circle" && s.name != "ellipse" && s.name != "path")
                        fail("<" + s.name + "> is not a shape the icon drawer draws");
                    check_attributes(s, {"x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "d"});
                    Mask one = fill_mask(canvas, shape_contours(s));
                    for (size_t i = 0; i < mask.size(); i++) mask[i] |= one[i];
                }
                drawing.clips[text_of(d, "id")] = mask;
            } else {
                fail("<" + d.name + "> in <defs> is not one the icon drawer knows");
            }
        }
        return;
    }
    if (e.name == "g") {
        check_attributes(e, {"clip-path"});
        if (!has(e, "clip-path")) {
            draw_elements(canvas, drawing, e.children, clip);
            return;
        }
        std::string url = text_of(e, "clip-path");
        if (url.compare(0, 5, "url(#") != 0 || url.back() != ')') fail("clip-path '" + url + "' is not url(#id)");
        auto found = drawing.clips.find(url.substr(5, url.size() - 6));
        if (found == drawing.clips.end()) fail("clip-path " + url + " names no clip path of the file");
        Mask both = found->second;
        if (clip)
            for (size_t i = 0; i < both.size(); i++) both[i] &= (*clip)[i];
        draw_elements(canvas, drawing, e.children, &both);
        return;
    }
    if (e.name != "rect" && e.name != "circle" && e.name != "ellipse" && e.name != "path")
        fail("<" + e.name + "> is not a shape the icon drawer draws");
    check_attributes(e, {"x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "d", "fill", "stroke",
                         "stroke-width", "stroke-linecap"});
    std::vector<Contour> contours = shape_contours(e);
    Paint fill = parse_paint(text_of(e, "fill", "#000000"), drawing.gradients);
    Paint stroke = parse_paint(text_of(e, "stroke", "none"), drawing.gradients);
    if (!fill.none) paint_mask(canvas, fill_mask(canvas, contours), clip, fill, contours);
    if (!stroke.none) {
        bool open = false;
        for (const Contour& c : contours) open = open || !c.closed;
        if (open && text_of(e, "stroke-linecap", "butt") != "round")
            fail("<" + e.name + "> strokes an open line without round ends, which the icon drawer does not draw");
        paint_mask(canvas, stroke_mask(canvas, contours, number_of(e, "stroke-width", "1")), clip, stroke, contours);
    }
}

static void draw_elements(Canvas& canvas, Drawing& drawing, const std::vector<Element>& elements, const Mask* clip)
{
    for (const Element& e : elements) draw_element(canvas, drawing, e, clip);
}

// The SVG drawn at size x size pixels, as 8-bit RGBA with straight alpha.
static std::vector<unsigned char> draw_icon(const std::string& text, int size)
{
    size_t at = 0;
    std::vector<Element> top = read_elements(text, at, "");
    if (top.size() != 1 || top[0].name != "svg") fail("the file is not one <svg> element");
    const Element& svg = top[0];
    check_attributes(svg, {"xmlns", "width", "height", "viewBox"});
    double x, y, w, h;
    char rest;
    if (sscanf(text_of(svg, "viewBox").c_str(), "%lf %lf %lf %lf %c", &x, &y, &w, &h, &rest) != 4 || x != 0 ||
        y != 0 || w <= 0 || w != h)
        fail("the viewBox '" + text_of(svg, "viewBox") + "' is not a square from 0 0");
    Canvas canvas = {size, size / w, std::vector<double>((size_t)size * size * 4, 0.0)};
    Drawing drawing;
    draw_elements(canvas, drawing, svg.children, nullptr);
    std::vector<unsigned char> rgba(canvas.rgba.size());
    for (size_t p = 0; p < rgba.size(); p += 4) {
        double a = canvas.rgba[p + 3];
        for (int i = 0; i < 3; i++)
            rgba[p + i] = a > 0 ? (unsigned char)lround(std::clamp(canvas.rgba[p + i] / a, 0.0, 1.0) * 255) : 0;
        rgba[p + 3] = (unsigned char)lround(std::clamp(a, 0.0, 1.0) * 255);
    }
    return rgba;
}

static void append_bytes(void* context, void* data, int size)
{
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: pelvora-icon SVG SIZE OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    long size = strtol(argv[2], &end, 10);
    if (*end != 0 || size < 16 || size > 1024) {
        fprintf(stderr, "pelvora-icon: size '%s' is not a number of pixels from 16 to 1024\n", argv[2]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    if (in.is_open()) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        fprintf(stderr, "pelvora-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> png;
    try {
        std::vector<unsigned char> rgba = draw_icon(text.str(), (int)size);
        if (!stbi_write_png_to_func(append_bytes, &png, (int)size, (int)size, 4, rgba.data(), (int)size * 4))
            fail("the PNG could not be made");
    } catch (const std::exception& e) {
        fprintf(stderr, "pelvora-icon: %s: %s\n", argv[1], e.what());
        return 1;
    }
    // Written under a temporary name first, so a build that stops half-way
    // never leaves a truncated icon behind.
    std::string temp = std::string(argv[3]) + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    bool written = f && fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && fclose(f) != 0) written = false;
    if (!written || rename(temp.c_str(), argv[3]) != 0) {
        fprintf(stderr, "pelvora-icon: cannot write %s\n", argv[3]);
        remove(temp.c_str());
        return 1;
    }
    return 0;
}
