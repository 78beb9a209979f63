// RGBA: the 32-bit pixel of every plane, and its saturating arithmetic.
#pragma once

#include "cpu/forms.h"

#include <cstdint>

// In memory: byte 0 blue, byte 1 green, byte 2 red, byte 3 carries no colour
// (an xRGB word read little-endian).
struct RGBA {
    uint8_t b, g, r, a;
};
static_assert(sizeof(RGBA) == 4);

// use_mmx (nonzero: the packed form of every pixel loop that has one) and
// the other choices of form live in cpu/forms.h.

inline uint8_t sat_u8(int v) { return v > 255 ? 255 : (v < 0 ? 0 : uint8_t(v)); }

inline RGBA rgba_add_sat(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b + b.b), sat_u8(a.g + b.g), sat_u8(a.r + b.r), 0};
}

inline RGBA rgba_sub_sat(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b - b.b), sat_u8(a.g - b.g), sat_u8(a.r - b.r), 0};
}

inline RGBA rgba_grey(int level) {
    const uint8_t v = uint8_t(level & 0xFF);
    return RGBA{v, v, v, 0};
}

inline RGBA rgba_add_scaled(RGBA a, RGBA b, int scale) {
    const int s = scale & 0xFF;
    a.b = sat_u8(a.b + ((b.b * s) >> 8));
    a.g = sat_u8(a.g + ((b.g * s) >> 8));
    a.r = sat_u8(a.r + ((b.r * s) >> 8));
    return a;
}

// An intensity t (0..255) added in the colour (red, green, blue): each colour
// byte gains (factor x t) shifted right 8, saturating at 255; the fourth byte
// is kept. Glows and particle sprites draw with it.
inline RGBA rgba_add_tinted(RGBA p, int t, int red, int green, int blue) {
    p.r = sat_u8(p.r + ((red * t) >> 8));
    p.g = sat_u8(p.g + ((green * t) >> 8));
    p.b = sat_u8(p.b + ((blue * t) >> 8));
    return p;
}
