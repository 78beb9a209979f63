// The glow image (a 256 x 256 intensity map built once at start-up) and the
// setting sun drawn from it.
#pragma once

#include <cstdint>

#include "engine/rgb.h"

// The sun's colour levels, 0..255, written by flare_colour.
extern int flare_red;
extern int flare_green;
extern int flare_blue;

// One texel of the unsmoothed glow at row j, column k (0..255): 0 outside the
// circle of radius 128 about (128, 128), else a bright core and a halo shaped
// by a and b (the demo uses 70 and 1000) over a faint ramp to the rim.
uint8_t glow_texel(int j, int k, float a, float b);

// One in-place smoothing pass over a 256 x 256 map: bytes 256..65279 in
// increasing order become the mean of their four neighbours (earlier ones
// already smoothed; left and right run on across row ends). The first and last
// rows stay as they are.
void smooth_glow_map(uint8_t *map);

// Fills the 65536-byte map with glow_texel and smooths it twice.
void build_glow_map(uint8_t *map, float a, float b);

// The sun's colour at time t: red 255 - trunc(35 t), green 240 - trunc(50 t),
// blue 120 - trunc(80 t), each at least 0.
void flare_colour(float t);

// Adds the 256 x 256 image, sampled down to 100 x 100 (8.8 steps of 655) and
// centred at (cx, cy), to the plane in the colour (red, green, blue): each
// colour byte gains (texel x level) >> 8, saturating at 255. Pixels outside
// the plane are skipped, so any centre is safe. Levels must be in 0..255. The
// fourth bytes are not changed.
void draw_flare(int cx, int cy, int red, int green, int blue, const uint8_t *image, RGBA *plane);
