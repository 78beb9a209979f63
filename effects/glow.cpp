#include "effects/glow.h"
#include "engine/frame_state.h"
#include "engine/screen.h"

#include <algorithm>
#include <cmath>

int flare_red;
int flare_green;
int flare_blue;

namespace {
[[maybe_unused]] const bool kFlaresKept =
    register_frame_state("flare colours", [](FrameRegions &f) {
        f.field(flare_red);
        f.field(flare_green);
        f.field(flare_blue);
    });
} // namespace

namespace {
constexpr int map_size = 256;
constexpr int glow_size = 100;
constexpr int glow_step = 655; // 8.8 fixed point: 100 pixels span texels 0..253
} // namespace

uint8_t glow_texel(int j, int k, float a, float b) {
    const int d2 = (k - 128) * (k - 128) + (j - 128) * (j - 128);
    // For whole numbers, sqrt(d2) > 128 exactly when d2 > 128^2.
    if (d2 > 128 * 128) return 0;
    float r = float(d2) / 16384.0f;
    if (r > 0.9f) r = 0.9f;
    const float core = r < 0.02f ? 32.0f : 0.0f;
    // Each step rounded to single precision, as the picture was tuned with.
    const float halo = 128.0f * std::pow(1.0f - r / a, b);
    float v = halo + 59.0f;
    v = v + core;
    v = v + 32.0f * (1.0f - r);
    v = v - 55.0f;
    return uint8_t(int(v) & 0xFF);
}

void smooth_glow_map(uint8_t *map) {
    for (int i = map_size; i < map_size * map_size - map_size; ++i)
        map[i] = uint8_t((map[i - map_size] + map[i - 1] + map[i + 1] + map[i + map_size]) >> 2);
}

void build_glow_map(uint8_t *map, float a, float b) {
    for (int j = 0; j < map_size; ++j)
        for (int k = 0; k < map_size; ++k) map[j * map_size + k] = glow_texel(j, k, a, b);
    smooth_glow_map(map);
    smooth_glow_map(map);
}

namespace {
// base - trunc(product), at least 0. A product of 256 or more (or NaN) gives 0
// for every base used, and is not converted, so no time can overflow it.
int sun_level(int base, float product) {
    if (!(product < 256.0f)) return 0;
    const int v = base - int(product);
    return v < 0 ? 0 : v;
}
} // namespace

void flare_colour(float t) {
    flare_red = sun_level(255, 35.0f * t);
    flare_green = sun_level(240, 50.0f * t);
    flare_blue = sun_level(120, 80.0f * t);
}

void draw_flare(int cx, int cy, int red, int green, int blue, const uint8_t *image, RGBA *plane) {
    // Glow row i and column j land on plane row top + i and column left + j;
    // clip the ranges of i and j to the plane (64-bit, so no centre overflows).
    const long long top = (long long)cy - glow_size / 2;
    const long long left = (long long)cx - glow_size / 2;
    const int i0 = int(std::clamp(-top, 0LL, (long long)glow_size));
    const int i1 = int(std::clamp(SCREEN_H - top, 0LL, (long long)glow_size));
    const int j0 = int(std::clamp(-left, 0LL, (long long)glow_size));
    const int j1 = int(std::clamp(SCREEN_W - left, 0LL, (long long)glow_size));

    for (int i = i0; i < i1; ++i) {
        const uint8_t *src = image + ((glow_step * i) >> 8) * map_size;
        RGBA *row = plane + (top + i) * SCREEN_W + left;
        for (int j = j0; j < j1; ++j) {
            row[j] = rgba_add_tinted(row[j], src[(glow_step * j) >> 8], red, green, blue);
        }
    }
}
