// Anti-aliased additive lines on a 400 x 300 plane.
#pragma once

#include "engine/rgb.h"

// Adds the line from (x0, y0) to (x1, y1) in the colour, spread over the two
// pixels nearest the line in each column (x-major) or row (y-major) with
// rgba_add_scaled weights w and 255 - w. The last column (row) is not drawn
// and a line whose ends coincide draws nothing. Every pixel is clipped to the
// plane; end points beyond +-2^30 (or not finite) draw nothing.
void draw_line_aa(double x0, double y0, double x1, double y1, RGBA colour, RGBA *plane);
