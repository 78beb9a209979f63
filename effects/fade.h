// Saturating pixel arithmetic over runs of pixels, and the fade passes built
// on it. Every operation comes in two forms:
//   _plain:  the rgba_* operation of engine/rgb.h on each pixel; the fourth
//            byte of every result is 0.
//   _packed: all four bytes of a pixel saturate independently, exactly as
//            the packed unsigned-saturating byte add and subtract (PADDUSB,
//            PSUBUSB) give them, so the fourth byte is the saturated sum or
//            difference of the fourth bytes. SSE2 on x86-64 (NEON on ARM), four pixels
//            per instruction; plain code elsewhere.
// The colour bytes of both forms are the same. The unsuffixed names pick the
// packed form when use_mmx is set. Nothing here allocates.
// The packed runs use vector instructions when vector_loops is set, with
// AVX2 (eight pixels per instruction instead of four) when use_avx2 is set
// too (cpu/forms.h); the bytes are the same either way.
#pragma once

#include "engine/rgb.h"

#include <cstddef>
#include <cstdint>

// Fade passes: the operand is rgba_grey(level) (only its low 8 bits count).
// Darken and brighten skip themselves for a level below 1 (every timeline
// pass runs only from level 1 up), leaving the pixels as they are; a level
// of 256 is grey 0 and changes no colour byte.

// pixels[i] = rgba_sub_sat(pixels[i], grey): towards black.
void fade_darken(RGBA *pixels, size_t count, int level);
void fade_darken_plain(RGBA *pixels, size_t count, int level);
void fade_darken_packed(RGBA *pixels, size_t count, int level);

// pixels[i] = rgba_add_sat(pixels[i], grey): towards white.
void fade_brighten(RGBA *pixels, size_t count, int level);
void fade_brighten_plain(RGBA *pixels, size_t count, int level);
void fade_brighten_packed(RGBA *pixels, size_t count, int level);

// pixels[i] = rgba_add_sat(pixels[i], rgba_sub_sat(image[i], grey)): lays a
// darkened copy of another plane over the pixels. Runs at every level: 0 is
// the image at full brightness. (rgba_add_sub_sat_run takes any operand, for
// callers whose grey carries the level in its fourth byte too.)
void fade_add_darkened(RGBA *pixels, const RGBA *image, size_t count, int level);
void fade_add_darkened_plain(RGBA *pixels, const RGBA *image, size_t count, int level);
void fade_add_darkened_packed(RGBA *pixels, const RGBA *image, size_t count, int level);

// Runs with an arbitrary operand pixel (its fourth byte takes part in the
// packed form).

// dst[i] = rgba_add_sat(dst[i], operand)
void rgba_add_sat_const(RGBA *dst, size_t count, RGBA operand);
void rgba_add_sat_const_plain(RGBA *dst, size_t count, RGBA operand);
void rgba_add_sat_const_packed(RGBA *dst, size_t count, RGBA operand);

// dst[i] = rgba_sub_sat(dst[i], operand)
void rgba_sub_sat_const(RGBA *dst, size_t count, RGBA operand);
void rgba_sub_sat_const_plain(RGBA *dst, size_t count, RGBA operand);
void rgba_sub_sat_const_packed(RGBA *dst, size_t count, RGBA operand);

// dst[i] = rgba_add_sat(dst[i], src[i])
void rgba_add_sat_run(RGBA *dst, const RGBA *src, size_t count);
void rgba_add_sat_run_plain(RGBA *dst, const RGBA *src, size_t count);
void rgba_add_sat_run_packed(RGBA *dst, const RGBA *src, size_t count);

// dst[i] = rgba_sub_sat(dst[i], src[i])
void rgba_sub_sat_run(RGBA *dst, const RGBA *src, size_t count);
void rgba_sub_sat_run_plain(RGBA *dst, const RGBA *src, size_t count);
void rgba_sub_sat_run_packed(RGBA *dst, const RGBA *src, size_t count);

// dst[i] = rgba_add_sat(dst[i], rgba_sub_sat(src[i], operand))
void rgba_add_sub_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_add_sub_sat_run_plain(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_add_sub_sat_run_packed(RGBA *dst, const RGBA *src, size_t count, RGBA operand);

// dst[i] = rgba_add_sat(rgba_sub_sat(dst[i], operand), src[i])
void rgba_sub_add_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_sub_add_sat_run_plain(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_sub_add_sat_run_packed(RGBA *dst, const RGBA *src, size_t count, RGBA operand);

// dst[i] = rgba_sub_sat(dst[i], rgba_grey(levels[i])): an 8-bit mask darkens
// the pixels (the grey operand's fourth byte is 0).
void rgba_sub_grey8_run(RGBA *dst, const uint8_t *levels, size_t count);
void rgba_sub_grey8_run_plain(RGBA *dst, const uint8_t *levels, size_t count);
void rgba_sub_grey8_run_packed(RGBA *dst, const uint8_t *levels, size_t count);

// The packed operations on one pixel: every byte saturates, the fourth too.
inline RGBA rgba_add_sat_packed(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b + b.b), sat_u8(a.g + b.g), sat_u8(a.r + b.r), sat_u8(a.a + b.a)};
}
inline RGBA rgba_sub_sat_packed(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b - b.b), sat_u8(a.g - b.g), sat_u8(a.r - b.r), sat_u8(a.a - b.a)};
}
