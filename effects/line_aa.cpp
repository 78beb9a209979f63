#include "effects/line_aa.h"
#include "engine/screen.h"

#include <cmath>
#include <utility>

namespace {
constexpr double coord_limit = 1073741824.0; // 2^30

bool usable(double v) { return std::fabs(v) <= coord_limit; } // false for NaN too

// Adds the colour at p with weight w and at q with weight 255 - w, where w
// comes from the fractional part f of the minor coordinate.
void add_pair(RGBA *p, RGBA *q, RGBA colour, double f) {
    const int w = 255 - int(255.0 * f);
    *p = rgba_add_scaled(*p, colour, w);
    *q = rgba_add_scaled(*q, colour, 255 - w);
}
} // namespace

void draw_line_aa(double x0, double y0, double x1, double y1, RGBA colour, RGBA *plane) {
    if (!(usable(x0) && usable(y0) && usable(x1) && usable(y1))) return;
    // Whole-number differences, kept as doubles; they fit 32 bits here.
    const double dx = std::fabs(std::trunc(x0 - x1));
    const double dy = std::fabs(std::trunc(y0 - y1));

    if (dx > dy) {
        // x-major: one step per column, y follows in floating point.
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double m = (y1 - y0) / dx; // dx >= 1 here
        const double end = std::ceil(x1);
        double x = std::ceil(x0);
        double y = y0 + (x - x0) * m;
        for (; x < end && x < SCREEN_W; x += 1.0, y += m) {
            if (x >= 0 && y >= 0 && y < SCREEN_H - 1) {
                const double r = std::floor(y);
                RGBA *p = plane + int(r) * SCREEN_W + int(x);
                add_pair(p, p + SCREEN_W, colour, y - r);
            }
        }
    } else {
        // y-major (ties included): one step per row.
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double m = dy != 0 ? (x1 - x0) / dy : 0.0;
        const double end = std::ceil(y1);
        double y = std::ceil(y0);
        double x = x0 + (y - y0) * m;
        for (; y < end && y < SCREEN_H; y += 1.0, x += m) {
            if (y >= 0 && x >= 0 && x < SCREEN_W - 1) {
                const double c = std::floor(x);
                RGBA *p = plane + int(y) * SCREEN_W + int(c);
                add_pair(p, p + 1, colour, x - c);
            }
        }
    }
}
