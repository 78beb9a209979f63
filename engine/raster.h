// Triangle fillers for the 400 x 300 work buffer, and the program-wide depth
// buffer they test.
//
// All four fillers share one walk: the corners are sorted by y, a long edge
// runs from the top to the bottom corner, a short edge covers each half, and
// every span covers the columns ceil(left.x) <= i < ceil(right.x) (top-left
// fill rule). Depth and texture coordinates step in 16.16 fixed point.
//
// Corners should lie within 0 <= x <= 400 and 0 <= y <= 300, and depths and
// texture coordinates below 32768 so that their 16.16 forms fit. Whatever the
// corners, nothing is written outside rows 0..299 and columns 0..399, and a
// half of a triangle whose edge slopes are not finite (an edge of tiny
// height) draws nothing.
#pragma once

#include "engine/fixed.h"
#include "engine/rgb.h"
#include "engine/screen.h"

#include <cstdint>

// One corner handed to a filler: screen position in pixels, camera depth
// (positive, larger is farther) and texture coordinates in texels.
struct SCREEN_VERTEX {
    float x, y, z, u, v;
};

// Integer part of the camera depth of the nearest surface drawn at each
// pixel, 400 per row; smaller is nearer. Points to the program's own buffer,
// zero at program start; the driver resets or presets it, the depth-tested
// drawers test and write it. Tests may point it at a buffer of their own.
extern int32_t *zbuffer;

// target[i] = colour.
void tri_flat(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
              RGBA *target);
// Where the depth is nearer than zbuffer: target = colour, zbuffer = depth.
void tri_flat_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
                RGBA *target);
// tri_flat_z on n faces in order, face k from corners[3k], corners[3k + 1]
// and corners[3k + 2] in colours[k].
void tri_flat_z_faces(const SCREEN_VERTEX *corners, const RGBA *colours, int n, RGBA *target);
// tri_additive on n faces in order, as tri_flat_z_faces takes them.
void tri_additive_faces(const SCREEN_VERTEX *corners, const RGBA *colours, int n, RGBA *target);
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
