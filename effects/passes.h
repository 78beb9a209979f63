// Two full-frame passes of the show's last scenes, in plain and packed forms
// with the same colour bytes (the unsuffixed names pick by use_mmx).
#pragma once

#include "engine/rgb.h"

#include <cstddef>

// For pixels 400 .. 119599 of a 400 x 300 frame and each colour byte:
// work = min(255, work + (s[i-1] + s[i+1] + s[i-400] + s[i+400]) >> 2), the
// four-neighbour average of `glow` (centre left out). Fourth bytes of work
// are kept.
void glow_neighbours(RGBA *work, const RGBA *glow);
void glow_neighbours_plain(RGBA *work, const RGBA *glow);
void glow_neighbours_packed(RGBA *work, const RGBA *glow);

// In place over the bytes of pixel rows 1 to 298 (fourth bytes included), in
// increasing order: b[k] = (b[k-1600] + b[k+1600] + b[k-4] + b[k+4]) >> 2,
// so that the bytes above and to the left are already softened.
void soften_rows(RGBA *plane);
void soften_rows_plain(RGBA *plane);
void soften_rows_packed(RGBA *plane);

// Sets the colour bytes of count pixels to those of `colour`, keeping each
// pixel's fourth byte.
void fill_colour(RGBA *pixels, size_t count, RGBA colour);
