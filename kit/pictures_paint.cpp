/*
 * Paints with float colours and coverage masks, then rounds the result to bytes. Shapes are signed
 * distances in pixels, negative inside, which shape() and draw_sdf() turn into soft-edged masks.
 * Those masks are combined with one another and then tint a Canvas through blend, add or multiply,
 * with to_rgb8 as the last step. Masks and canvases are mostly matched by flat index, so the two
 * sides of such a call must have the same size. Noise and random draws depend only on their seeds
 * and arguments, which keeps a picture repeatable.
 */
#include "kit/pictures_paint.h"
#include "kit/kmath.h"

#include <algorithm>
#include <cmath>

Rgb hex(uint32_t c) {
    return Rgb{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
               float(c & 0xFF) / 255.0f};
}

// t is not clamped here: values outside 0..1 extrapolate past a or b.
Rgb mix(Rgb a, Rgb b, float t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb a, float k) { return Rgb{a.r * k, a.g * k, a.b * k}; }
Rgb operator+(Rgb a, Rgb b) { return Rgb{a.r + b.r, a.g + b.g, a.b + b.b}; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Needs at least one stop, in ascending order of position. Outside the range the end colours hold.
// With stops at 0, 0.6 and 1, t = 0.3 falls in the first span and gives k = 0.5, an even mix. Two
// stops at one position make a hard edge.
Rgb gradient(const std::vector<Stop> &stops, float t) {
    if (t <= stops.front().at) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at) {
            const float span = stops[i].at - stops[i - 1].at;
            const float k = span > 0.0f ? (t - stops[i - 1].at) / span : 1.0f;
            return mix(stops[i - 1].colour, stops[i].colour, k);
        }
    return stops.back().colour;
}

namespace {
uint32_t mix32(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
} // namespace

// y is hashed with the seed before x joins in, so (x, y) and (y, x) give unrelated values.
// Negative coordinates wrap through uint32_t, which is well defined.
float hash01(int x, int y, uint32_t seed) {
    const uint32_t h = mix32(uint32_t(x) * 0x9E3779B1u ^ mix32(uint32_t(y) * 0x85EBCA77u ^ seed));
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return float(h >> 8) / 16777216.0f;
}

float value_noise(float x, float y, uint32_t seed) {
    // floor, not a plain cast, keeps cells one unit wide below zero too, where a cast would round
    // towards zero.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // The eased weights have zero slope at the lattice points, so neighbouring cells join without
    // visible creases.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Each octave has half the weight of the one before and about twice the detail. Dividing by the
// summed weights (0.875 for three octaves) keeps the result in 0..1. octaves must be at least 1,
// or this divides zero by zero.
float fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + uint32_t(i) * 1013u);
        norm += amp;
        // Slightly off 2, so the lattices of successive octaves do not line up across the picture.
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Every draw advances the shared state, so adding, removing or reordering draws changes all later
// ones. Keep draws in separate statements: C++ does not fix the order in which function arguments
// are evaluated.
uint32_t Seq::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

float Seq::uniform() { return float(next() >> 8) / 16777216.0f; }
float Seq::range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

Mask shape(int w, int h, const Sdf &sdf) {
    Mask m(w, h);
    // Sampled at the pixel's centre: a distance of 0 gives half coverage, -0.5 or less full, 0.5
    // or more none. The edge is thus a ramp one pixel wide.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at(x, y) = clamp01(0.5f - sdf(x + 0.5f, y + 0.5f));
    return m;
}

void mask_union(Mask &into, const Mask &m) {
    for (size_t i = 0; i < into.v.size(); ++i) into.v[i] = std::max(into.v[i], m.v[i]);
}

// Scales by what m leaves uncovered: 0.8 under a mask of 0.25 becomes 0.6.
void mask_subtract(Mask &into, const Mask &m) {
    for (size_t i = 0; i < into.v.size(); ++i) into.v[i] *= 1.0f - m.v[i];
}

void mask_intersect(Mask &into, const Mask &m) {
    for (size_t i = 0; i < into.v.size(); ++i) into.v[i] = std::min(into.v[i], m.v[i]);
}

namespace {
// One box pass along x (dx = 1) or y, with clamped edges.
void box_pass(const Mask &src, Mask &dst, int radius, bool along_x) {
    const int n = along_x ? src.w : src.h, lines = along_x ? src.h : src.w;
    const float inv = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto get = [&](int i) {
            i = std::clamp(i, 0, n - 1);
            return along_x ? src.at(i, l) : src.at(l, i);
        };
        // A running sum over 2 * radius + 1 samples, so the cost per pixel does not grow with the
        // radius. With radius 1 the first window is samples -1, 0 and 1, where -1 clamps to the
        // edge sample, which counts twice.
        float sum = 0.0f;
        for (int i = -radius; i <= radius; ++i) sum += get(i);
        for (int i = 0; i < n; ++i) {
            (along_x ? dst.at(i, l) : dst.at(l, i)) = sum * inv;
            // Slides the window by one. It still reads samples behind i, so src and dst must be
            // different masks.
            sum += get(i + radius + 1) - get(i - radius);
        }
    }
}
} // namespace

// Three box blurs in each direction come close to a Gaussian and spread up to 3 * radius pixels
// each way. Each round ends with the result back in a.
Mask blur(const Mask &m, int radius) {
    if (radius <= 0) return m;
    Mask a = m, b(m.w, m.h);
    for (int k = 0; k < 3; ++k) {
        box_pass(a, b, radius, true);
        box_pass(b, a, radius, false);
    }
    return a;
}

// Positive offsets move the content right and down; the strip left open repeats the edge pixels
// instead of becoming empty.
Mask shifted(const Mask &m, int dx, int dy) {
    Mask out(m.w, m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            out.at(x, y) = m.at(std::clamp(x - dx, 0, m.w - 1), std::clamp(y - dy, 0, m.h - 1));
    return out;
}

float sd_circle(float x, float y, float cx, float cy, float r) {
    return kmath::hypot(x - cx, y - cy) - r;
}

// hw and hh are half sizes that include the rounded corners. With hw 10, hh 5 and no rounding, a
// point 13 across and 9 down from the centre gives q = (3, 4) and distance 5; the centre itself
// gives -5.
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float round) {
    const float qx = std::fabs(x - cx) - hw + round, qy = std::fabs(y - cy) - hh + round;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return kmath::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - round;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by, float half_width) {
    const float px = x - ax, py = y - ay, ex = bx - ax, ey = by - ay;
    const float len2 = ex * ex + ey * ey;
    // Clamping t gives the segment round ends; a segment of zero length becomes a dot.
    const float t = len2 > 0.0f ? clamp01((px * ex + py * ey) / len2) : 0.0f;
    return kmath::hypot(px - ex * t, py - ey * t) - half_width;
}

float sd_polygon(float x, float y, const std::vector<Pt> &poly) {
    float best = 1e30f;
    bool inside = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Pt a = poly[j], b = poly[i];
        best = std::min(best, sd_segment(x, y, a.x, a.y, b.x, b.y, 0.0f));
        // Even-odd crossing test. Comparing both ends with the same strict > counts a shared
        // corner once and skips horizontal edges, which would otherwise divide by zero.
        if ((b.y > y) != (a.y > y) && x < (a.x - b.x) * (y - b.y) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    return inside ? -best : best;
}

float sd_ring(float x, float y, float cx, float cy, float r, float half_width) {
    return std::fabs(kmath::hypot(x - cx, y - cy) - r) - half_width;
}

Canvas::Canvas(int width, int height, Rgb fill)
    : w(width), h(height), px(size_t(width) * height, fill) {}

void Canvas::paint(const std::function<Rgb(float, float)> &fn) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) at(x, y) = fn(x + 0.5f, y + 0.5f);
}

void Canvas::blend(const Mask &m, Rgb colour, float opacity) {
    for (size_t i = 0; i < px.size(); ++i) {
        const float a = m.v[i] * opacity;
        if (a > 0.0f) px[i] = mix(px[i], colour, a);
    }
}

void Canvas::blend(const Mask &m, const std::function<Rgb(float, float)> &colour, float opacity) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = m.at(x, y) * opacity;
            if (a > 0.0f) at(x, y) = mix(at(x, y), colour(x + 0.5f, y + 0.5f), a);
        }
}

// Sums are not clamped, so channels may pass 1 until a later step darkens them or to_rgb8 cuts
// them off.
void Canvas::add(const Mask &m, Rgb colour) {
    for (size_t i = 0; i < px.size(); ++i) px[i] = px[i] + scale(colour, m.v[i]);
}

// The mask fades the factor from 1 to the colour: a channel of 0.6 at half coverage multiplies by
// 0.8.
void Canvas::multiply(const Mask &m, Rgb colour) {
    for (size_t i = 0; i < px.size(); ++i) {
        const float a = m.v[i];
        px[i] =
            Rgb{px[i].r * (1.0f + (colour.r - 1.0f) * a), px[i].g * (1.0f + (colour.g - 1.0f) * a),
                px[i].b * (1.0f + (colour.b - 1.0f) * a)};
    }
}

std::vector<uint8_t> Canvas::to_rgb8(uint32_t dither_seed, float dither) const {
    std::vector<uint8_t> out(px.size() * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = at(x, y);
            // One offset serves all three channels, so the dither shifts brightness rather than
            // hue. With dither 1, a level of 100.3 becomes 101 in about 30% of pixels and 100 in
            // the rest, which breaks up banding.
            const float d = (hash01(x, y, dither_seed) - 0.5f) * dither;
            const float ch[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                const float v = std::floor(clamp01(ch[k]) * 255.0f + 0.5f + d);
                out[(size_t(y) * w + x) * 3 + k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
        }
    return out;
}

std::vector<uint8_t> mask_bytes(const Mask &m, float scale) {
    std::vector<uint8_t> out(m.v.size());
    for (size_t i = 0; i < m.v.size(); ++i)
        out[i] = uint8_t(std::clamp(std::floor(m.v[i] * scale + 0.5f), 0.0f, 255.0f));
    return out;
}

// The box must enclose the shape, as nothing beyond it is drawn apart from a small margin for the
// soft edge. It is clipped to the mask, so shapes may hang over the border.
void draw_sdf(Mask &m, float x0, float y0, float x1, float y1, const Sdf &sdf, float value) {
    const int ix0 = std::max(0, int(std::floor(x0)) - 1),
              iy0 = std::max(0, int(std::floor(y0)) - 1);
    const int ix1 = std::min(m.w - 1, int(std::ceil(x1)) + 1);
    const int iy1 = std::min(m.h - 1, int(std::ceil(y1)) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            const float c = clamp01(0.5f - sdf(x + 0.5f, y + 0.5f)) * value;
            float &d = m.at(x, y);
            // Keeping the larger value stops crossing strokes and joints from building up brighter
            // spots.
            if (c > d) d = c;
        }
}

void stroke_line(Mask &m, float ax, float ay, float bx, float by, float width, float value) {
    const float hw = width * 0.5f;
    draw_sdf(
        m, std::min(ax, bx) - hw, std::min(ay, by) - hw, std::max(ax, bx) + hw,
        std::max(ay, by) + hw,
        [=](float x, float y) { return sd_segment(x, y, ax, ay, bx, by, hw); }, value);
}

void stroke_dashed(Mask &m, float ax, float ay, float bx, float by, float width, float dash,
                   float gap, bool dot, float value) {
    const float len = kmath::hypot(bx - ax, by - ay);
    if (len <= 0.0f) return;
    const float ux = (bx - ax) / len, uy = (by - ay) / len;
    // dash + gap must be positive or the loop never advances. Over a length of 100, dash 16 and
    // gap 4 start dashes at 0, 20, 40, 60 and 80. Round line ends eat into each gap by half the
    // width per side.
    for (float s = 0.0f; s < len; s += dash + gap) {
        const float e = std::min(len, s + dash);
        stroke_line(m, ax + ux * s, ay + uy * s, ax + ux * e, ay + uy * e, width, value);
        if (dot) {
            const float c = e + gap * 0.5f;
            // No dot is drawn past the end of the line, as after a final dash that reaches it.
            if (c < len) fill_circle(m, ax + ux * c, ay + uy * c, width * 0.6f, value);
        }
    }
}

void stroke_circle(Mask &m, float cx, float cy, float r, float width, float value) {
    const float e = r + width;
    draw_sdf(
        m, cx - e, cy - e, cx + e, cy + e,
        [=](float x, float y) { return sd_ring(x, y, cx, cy, r, width * 0.5f); }, value);
}

void fill_circle(Mask &m, float cx, float cy, float r, float value) {
    draw_sdf(
        m, cx - r, cy - r, cx + r, cy + r,
        [=](float x, float y) { return sd_circle(x, y, cx, cy, r); }, value);
}

void fill_polygon(Mask &m, const std::vector<Pt> &poly, float value) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Pt &p : poly) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // Capturing poly by reference is fine because draw_sdf calls the function only before it
    // returns.
    draw_sdf(
        m, x0, y0, x1, y1, [&poly](float x, float y) { return sd_polygon(x, y, poly); }, value);
}
