// Radial light streaks on a 400 x 300 plane, worked in place.
#pragma once

#include "engine/rgb.h"

// Streaks radiating from (cx, cy): each pixel gets rgba_add_scaled of a pixel
// a fraction step/65536 (16.16) of the way nearer the centre, scaled by the
// low 8 bits of weight. Pixels are visited outward from the centre, so the
// source already carries this pass's streaks and they build up along each ray.
// Needs 1 <= cx <= 399, 0 <= cy <= 299 and 0 < step <= 65536; every source
// pixel then lies inside the plane. The fourth bytes are not changed.
void radial_blur(RGBA *plane, int cx, int cy, int step, int weight);
