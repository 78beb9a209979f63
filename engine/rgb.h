// RGBA: the 32-bit pixel of every plane, and its saturating arithmetic.
#pragma once

#include <cstdint>

// In memory: byte 0 blue, byte 1 green, byte 2 red, byte 3 carries no colour
// (an xRGB word read little-endian).
struct RGBA {
    uint8_t b, g, r, a;
};
static_assert(sizeof(RGBA) == 4);

// 128 when the processor reports MMX (CPUID 1, EDX bit 23), else 0. Nonzero
// selects the packed form of every pixel loop that has one. Set at start-up.
extern int use_mmx;

// What CPUID says: 128 with MMX, 0 without. On ARM, 128 when the build has
// NEON (its packed byte operations stand in); elsewhere 0.
int detect_mmx();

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
