#include "effects/blur.h"

namespace {
constexpr int width = 400;
constexpr int height = 300;
} // namespace

// The row accumulator g and column accumulator h are 16.16 offsets towards the
// centre; arithmetic shifts round them towards minus infinity, which is what
// keeps every source inside the plane (see the bounds in the header).
void radial_blur(RGBA *plane, int cx, int cy, int step, int weight) {
    const int w = weight & 0xFF;

    // Upper half: rows cy, cy - 1, ..., 0; sources lie at or below the row.
    int g = 0;
    for (int n = cy; n >= 0; --n, g -= step) {
        RGBA *row = plane + n * width;
        const RGBA *src = plane + (n - (g >> 16)) * width;
        int h = 0;
        for (int i = cx; i >= 0; --i, h -= step)
            row[i] = rgba_add_scaled(row[i], src[i - (h >> 16)], w);
        h = 0;
        for (int i = cx + 1; i < width; ++i, h += step)
            row[i] = rgba_add_scaled(row[i], src[i - 1 - (h >> 16)], w);
    }

    // Lower half: rows cy + 1, ..., 299; sources lie above the row.
    g = 0;
    for (int n = cy + 1; n < height; ++n, g += step) {
        RGBA *row = plane + n * width;
        const RGBA *src = plane + (n - 1 - (g >> 16)) * width;
        int h = 0;
        for (int i = cx; i >= 0; --i, h -= step)
            row[i] = rgba_add_scaled(row[i], src[i - 1 - (h >> 16)], w);
        h = 0;
        for (int i = cx + 1; i < width; ++i, h += step)
            row[i] = rgba_add_scaled(row[i], src[i - 1 - (h >> 16)], w);
    }
}
