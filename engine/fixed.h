// 16.16 fixed point: a 32-bit value with 16 fraction bits. The fillers step
// depth and texture coordinates in it, the sprite drawer its texel positions
// and the radial blur its offsets towards the centre.
#pragma once

#include <cstdint>

constexpr int FIX_SHIFT = 16;
constexpr int32_t FIX_ONE = int32_t(1) << FIX_SHIFT;     // 1.0
constexpr uint32_t FIX_FRACTION = uint32_t(FIX_ONE) - 1; // the fraction bits
// Values below this, 2^15, have a 16.16 form in a signed 32-bit integer.
constexpr float FIX_RANGE = float(int32_t(1) << (31 - FIX_SHIFT));

// The integer part: an arithmetic shift, so rounded towards minus infinity.
constexpr int32_t fix_int(int32_t f) { return f >> FIX_SHIFT; }
