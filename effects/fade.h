// Saturating pixel arithmetic over runs of pixels, and the fade passes built
// on it. Every operation follows one of two byte rules:
//   plain:  the rgba_* operation of engine/rgb.h on each pixel; the fourth
//           byte of every result is 0.
//   packed: all four bytes of a pixel saturate independently, exactly as the
//           packed unsigned-saturating byte add and subtract (PADDUSB,
//           PSUBUSB) give them, so the fourth byte is the saturated sum or
//           difference of the fourth bytes.
// The colour bytes of both are the same. The packed runs use vector
// instructions when vector_loops is set (four pixels per instruction, eight
// with AVX2 when use_avx2 is set too; cpu/forms.h), with the same bytes
// either way. Nothing here allocates.
#pragma once

#include "engine/rgb.h"

#include <cstddef>
#include <cstdint>

enum class ByteRule { Plain, Packed };

// The rule use_mmx chooses: packed when it is set.
inline ByteRule chosen_rule() { return use_mmx ? ByteRule::Packed : ByteRule::Plain; }

// The run operations, with d = dst[i], s = src[i], k = the operand:
enum class RunOp {
    AddConst, // d + k
    SubConst, // d - k
    AddRun,   // d + s
    SubRun,   // d - s
    AddSub,   // d + (s - k)
    SubAdd,   // (d - k) + s
    SubGrey8, // d - rgba_grey(levels[i]) (the grey's fourth byte is 0)
    CopySub,  // s - k (d is only written)
};

// One run: count pixels of dst, and src, levels and the operand where the
// operation reads them (the others may be anything).
struct Run {
    RGBA *dst;
    const RGBA *src;
    const uint8_t *levels;
    size_t count;
    RGBA operand;
};

void rgba_run(RunOp op, ByteRule rule, const Run &run);

// The runs by the chosen rule, as the effects and the timeline use them.
void rgba_add_sat_const(RGBA *dst, size_t count, RGBA operand);
void rgba_sub_sat_const(RGBA *dst, size_t count, RGBA operand);
void rgba_add_sat_run(RGBA *dst, const RGBA *src, size_t count);
void rgba_sub_sat_run(RGBA *dst, const RGBA *src, size_t count);
void rgba_add_sub_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_sub_add_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand);
void rgba_sub_grey8_run(RGBA *dst, const uint8_t *levels, size_t count);

// Fade passes: the operand is rgba_grey(level) (only its low 8 bits count).
// Darken and brighten skip themselves for a level below 1 (every timeline
// pass runs only from level 1 up), leaving the pixels as they are; a level
// of 256 is grey 0 and changes no colour byte.

// pixels[i] = pixels[i] - grey: towards black.
void fade_darken(RGBA *pixels, size_t count, int level, ByteRule rule = chosen_rule());

// pixels[i] = pixels[i] + grey: towards white.
void fade_brighten(RGBA *pixels, size_t count, int level, ByteRule rule = chosen_rule());

// pixels[i] = image[i] - grey: a copy of another plane and a darken pass over
// it in one pass. A level below 1 copies the image unchanged.
void fade_darken_copy(RGBA *pixels, const RGBA *image, size_t count, int level,
                      ByteRule rule = chosen_rule());

// pixels[i] = pixels[i] + (image[i] - grey): lays a darkened copy of another
// plane over the pixels. Runs at every level: 0 is the image at full
// brightness. (rgba_add_sub_sat_run takes any operand, for callers whose grey
// carries the level in its fourth byte too.)
void fade_add_darkened(RGBA *pixels, const RGBA *image, size_t count, int level,
                       ByteRule rule = chosen_rule());

// The packed operations on one pixel: every byte saturates, the fourth too.
inline RGBA rgba_add_sat_packed(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b + b.b), sat_u8(a.g + b.g), sat_u8(a.r + b.r), sat_u8(a.a + b.a)};
}
inline RGBA rgba_sub_sat_packed(RGBA a, RGBA b) {
    return RGBA{sat_u8(a.b - b.b), sat_u8(a.g - b.g), sat_u8(a.r - b.r), sat_u8(a.a - b.a)};
}
