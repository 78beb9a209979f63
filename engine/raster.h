// Triangle fillers for the 400 x 300 work buffer, and the program-wide depth
// buffer they test.
//
// All four fillers share one walk: the corners are sorted by y, a long edge
// runs from the top to the bottom corner, a short edge covers each half, and
// every span covers the columns ceil(left.x) <= i < ceil(right.x) (top-left
// fill rule). Depth and texture coordinates step in 16.16 fixed point.
//
// The fillers do not clip. Corners must lie within 0 <= x <= 400 and
// 0 <= y <= 300; depths and texture coordinates must stay below 32768 so that
// their 16.16 forms fit. The edge walkers are static: not reentrant.
#pragma once

#include "engine/rgb.h"

#include <cstdint>

constexpr int SCREEN_W = 400;
constexpr int SCREEN_H = 300;
constexpr int SCREEN_PIXELS = SCREEN_W * SCREEN_H;

// One corner handed to a filler: screen position in pixels, camera depth
// (positive, larger is farther) and texture coordinates in texels.
struct SCREEN_VERTEX {
    float x, y, z, u, v;
};

// The depth buffer lives inside a block with an untouched zone on either side,
// so that tests can prove no drawing ever strays outside it.
constexpr int ZBUFFER_GUARD = SCREEN_PIXELS;
struct ZBUFFER_BLOCK {
    int32_t guard_before[ZBUFFER_GUARD];
    int32_t depth[SCREEN_PIXELS];
    int32_t guard_after[ZBUFFER_GUARD];
};
extern ZBUFFER_BLOCK zbuffer_block;

// Integer part of the camera depth of the nearest surface drawn at each
// pixel, 400 per row; smaller is nearer. Zero at program start; the driver
// resets or presets it, the depth-tested drawers test and write it.
extern int32_t (&zbuffer)[SCREEN_PIXELS];

// target[i] = colour.
void tri_flat(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
              RGBA *target);
// Where the depth is nearer than zbuffer: target = colour, zbuffer = depth.
void tri_flat_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
                RGBA *target);
// Where the depth is nearer: target = texel of the 256 x 256 texture (both
// coordinates wrap), zbuffer = depth.
void tri_texture_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                   const RGBA *texture, RGBA *target);
// target = rgba_add_sat(target, colour); with use_mmx set the run is added in
// packed form (same colour bytes, the fourth byte saturates instead of 0).
void tri_additive(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                  RGBA colour, RGBA *target);

// Float to 32-bit integer, truncating toward zero. A value that does not fit
// (or NaN) gives INT32_MIN, as the processor's own conversion does.
inline int32_t trunc_i32(float f) {
    if (f > -2147483904.0f && f < 2147483648.0f) return int32_t(f);
    return INT32_MIN;
}
