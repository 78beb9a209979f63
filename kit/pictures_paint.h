// Painting helpers for the kit's pictures: float colour canvases, coverage
// masks made from signed distances (anti-aliased edges), gradients, and
// seeded noise that depends on nothing but its arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
    float r, g, b;
};

// 0xRRGGBB as a colour in 0..1.
Rgb hex(uint32_t rrggbb);
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb a, float k);
Rgb operator+(Rgb a, Rgb b);

float clamp01(float v);
float smoothstep(float e0, float e1, float x);

// Colour at t (0..1) along stops given as (position, colour), positions rising.
struct Stop {
    float at;
    Rgb colour;
};
Rgb gradient(const std::vector<Stop> &stops, float t);

// Seeded noise in 0..1: hash of a lattice point, smooth value noise, and a
// sum of octaves of it.
float hash01(int x, int y, uint32_t seed);
float value_noise(float x, float y, uint32_t seed);
float fbm(float x, float y, uint32_t seed, int octaves);

// A deterministic stream of numbers (SplitMix-style), independent of the C
// library.
class Seq {
  public:
    explicit Seq(uint64_t seed) : state_(seed) {}
    uint32_t next();
    float uniform();                 // 0 <= v < 1
    float range(float lo, float hi); // lo <= v < hi
  private:
    uint64_t state_;
};

// Coverage of one channel, 0..1 per pixel.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int width, int height) : w(width), h(height), v(size_t(width) * height, 0.0f) {}
    float &at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    float sample(int x, int y) const { // 0 outside
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : at(x, y);
    }
};

struct Pt {
    float x, y;
};

using Sdf = std::function<float(float x, float y)>;

// Coverage of the region where sdf < 0, with a one-pixel anti-aliased edge;
// sdf is sampled at pixel centres and measured in pixels.
Mask shape(int w, int h, const Sdf &sdf);
void mask_union(Mask &into, const Mask &m);     // max
void mask_subtract(Mask &into, const Mask &m);  // into * (1 - m)
void mask_intersect(Mask &into, const Mask &m); // min
// Separable box blur repeated three times (close to a Gaussian).
Mask blur(const Mask &m, int radius);
// The mask moved by (dx, dy) whole pixels; the edge rows and columns
// repeat into the uncovered part.
Mask shifted(const Mask &m, int dx, int dy);

// Max-combines value x coverage of sdf into m over the box x0..x1, y0..y1
// (clipped to the mask): drawing many small shapes without visiting every
// pixel for each.
void draw_sdf(Mask &m, float x0, float y0, float x1, float y1, const Sdf &sdf, float value = 1.0f);
void stroke_line(Mask &m, float ax, float ay, float bx, float by, float width, float value = 1.0f);
// Dashes of dash pixels with gaps of gap pixels (dash-dot when dot is set).
void stroke_dashed(Mask &m, float ax, float ay, float bx, float by, float width, float dash,
                   float gap, bool dot, float value = 1.0f);
void stroke_circle(Mask &m, float cx, float cy, float r, float width, float value = 1.0f);
void fill_circle(Mask &m, float cx, float cy, float r, float value = 1.0f);
void fill_polygon(Mask &m, const std::vector<Pt> &poly, float value = 1.0f);

// Signed distances (negative inside), in pixels.
float sd_circle(float x, float y, float cx, float cy, float r);
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float round = 0.0f);
float sd_segment(float x, float y, float ax, float ay, float bx, float by, float half_width);
float sd_polygon(float x, float y, const std::vector<Pt> &poly);
float sd_ring(float x, float y, float cx, float cy, float r, float half_width);

class Canvas {
  public:
    int w = 0, h = 0;
    std::vector<Rgb> px;
    Canvas(int width, int height, Rgb fill = {0, 0, 0});
    Rgb &at(int x, int y) { return px[size_t(y) * w + x]; }
    const Rgb &at(int x, int y) const { return px[size_t(y) * w + x]; }

    // Every pixel from fn(x, y) at the pixel centre.
    void paint(const std::function<Rgb(float x, float y)> &fn);
    // Over-blend colour through the mask (times opacity).
    void blend(const Mask &m, Rgb colour, float opacity = 1.0f);
    void blend(const Mask &m, const std::function<Rgb(float x, float y)> &colour,
               float opacity = 1.0f);
    // Adds colour times the mask (light).
    void add(const Mask &m, Rgb colour);
    // Multiplies by mix(1, colour, mask) (shade).
    void multiply(const Mask &m, Rgb colour);

    // Bytes red, green, blue per pixel, rounded, with a light seeded dither so
    // that gradients do not band.
    std::vector<uint8_t> to_rgb8(uint32_t dither_seed, float dither = 1.0f) const;
};

// Bytes 0..255 from a mask (rounded); exactly 255 only where coverage
// rounds to 255.
std::vector<uint8_t> mask_bytes(const Mask &m, float scale = 255.0f);
