/*
 * Checks the anti-aliased line against a table of worked weights, then its clipping and its
 * additive blending. A line steps along its longer axis, one row or column at a time, and splits a
 * weight of 255 between the two pixels on either side of its exact position. The end with the
 * larger coordinate on that axis is left out, whichever end is given first. The plane is 400 by
 * 300 with guards around it, so a pixel drawn outside shows as a damaged guard.
 */
#include "effects/line_aa.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

const RGBA grey250{250, 250, 250, 0}; // the timeline's colour FAFAFAh

// The green byte a weight adds to black in grey 250: (250 w) >> 8.
int lit(int w) { return (250 * w) >> 8; }

struct Pixel {
    int x, y, value; // green byte after drawing on black
};

struct LineCase {
    const char *name;
    double x0, y0, x1, y1;
    std::vector<Pixel> pixels; // probes; every other pixel stays black
    int drawn;                 // number of pixels that change
};

// On the half slope, column 1 meets y = 0.5 and shares 128 and 127; columns 0 to 9 are drawn, five
// with one pixel and five with two, hence 15. Starting at x = 0.5 the first column is 1, where y =
// 0.25 gives 192 and 63. A line on row 299 draws nothing, since its pair would need row 300.
const LineCase line_cases[] = {
    {"horizontal at 20",
     10,
     20,
     20,
     20,
     {{10, 20, lit(255)}, {19, 20, lit(255)}, {20, 20, 0}, {9, 20, 0}, {15, 21, 0}},
     10},
    {"horizontal at 20, reversed",
     20,
     20,
     10,
     20,
     {{10, 20, lit(255)}, {19, 20, lit(255)}, {20, 20, 0}},
     10},
    {"horizontal at 20.5",
     10,
     20.5,
     20,
     20.5,
     {{10, 20, lit(128)}, {19, 20, lit(128)}, {10, 21, lit(127)}, {19, 21, lit(127)}, {20, 20, 0}},
     20},
    {"half slope",
     0,
     0,
     10,
     5,
     {{0, 0, lit(255)},
      {1, 0, lit(128)},
      {1, 1, lit(127)},
      {2, 1, lit(255)},
      {9, 4, lit(128)},
      {9, 5, lit(127)},
      {10, 5, 0}},
     15},
    {"half slope from a fractional start",
     0.5,
     0,
     10.5,
     5,
     {{0, 0, 0},
      {1, 0, lit(192)},
      {1, 1, lit(63)},
      {10, 4, lit(64)},
      {10, 5, lit(191)},
      {11, 5, 0}},
     20},
    {"falling slope",
     10,
     10,
     0,
     15,
     {{0, 15, lit(255)}, {1, 14, lit(128)}, {1, 15, lit(127)}, {10, 10, 0}},
     15},
    {"vertical",
     30,
     5,
     30,
     15,
     {{30, 5, lit(255)}, {30, 14, lit(255)}, {30, 15, 0}, {31, 10, 0}},
     10},
    {"steep",
     5,
     0,
     10,
     10,
     {{5, 0, lit(255)}, {5, 1, lit(128)}, {6, 1, lit(127)}, {9, 9, lit(128)}},
     15},
    {"diagonal tie is y-major", 0, 0, 10, 10, {{0, 0, lit(255)}, {9, 9, lit(255)}, {1, 0, 0}}, 10},
    {"coincident ends", 50.3, 60.7, 50.3, 60.7, {}, 0},
    {"under one pixel apart, spanning a row", 50, 60, 50.9, 60.9, {{50, 60, lit(255)}}, 1},
    // Clipping: only pixels whose pair lies inside the plane are drawn.
    {"across the plane", -5, 150, 405, 150, {{0, 150, lit(255)}, {399, 150, lit(255)}}, 400},
    {"down the plane", 200, -5, 200, 305, {{200, 0, lit(255)}, {200, 299, lit(255)}}, 300},
    {"on the last row", 0, 299, 399, 299, {}, 0},
    {"on the last column", 399, 0, 399, 299, {}, 0},
    {"next to the last column",
     398.5,
     0,
     398.5,
     100,
     {{398, 0, lit(128)}, {399, 0, lit(127)}},
     200},
    {"far outside", -1000, -1000, -500, -900, {}, 0},
    {"beyond the coordinate limit", -1e12, 10, 1e12, 10, {}, 0},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), 10, 20, 10, {}, 0},
};

TEST(DrawLineAA, DrawsTheWeightedPixelPairs) {
    for (const LineCase &c : line_cases) {
        SCOPED_TRACE(c.name);
        // Both planes begin equal, so counting the differences also catches pixels that no probe
        // looks at.
        GuardedPlane before;
        GuardedPlane after = before;
        draw_line_aa(c.x0, c.y0, c.x1, c.y1, grey250, after.data());
        for (const Pixel &p : c.pixels)
            EXPECT_EQ(after.at(p.x, p.y).g, p.value) << p.x << "," << p.y;
        EXPECT_EQ(changed_region(before, after).count, c.drawn);
        EXPECT_TRUE(after.guards_intact());
    }
}

// Lines through, along and far past every edge stay inside the plane.
TEST(DrawLineAA, ClipsEveryPixel) {
    // Row 298.99 falls between rows 298 and 299, the last pair that fits, while column 399.9 would
    // need column 400.
    const double ends[][4] = {
        {-10, -10, 410, 310},     {410, -10, -10, 310},       {-300, 150, 700, 151},
        {200, -400, 201, 700},    {-0.5, -0.5, 399.5, 299.5}, {399.9, 0, 399.9, 299},
        {0, 298.99, 399, 298.99}, {-1e5, -1e5, 1e3, 2e3},
    };
    for (const auto &e : ends) {
        GuardedPlane plane;
        plane.fill(RGBA{0, 0, 0, 0});
        draw_line_aa(e[0], e[1], e[2], e[3], RGBA{255, 255, 255, 255}, plane.data());
        EXPECT_TRUE(plane.guards_intact()) << e[0] << "," << e[1] << " " << e[2] << "," << e[3];
    }
}

TEST(DrawLineAA, LightAddsUpAndKeepsTheFourthByte) {
    GuardedPlane plane;
    plane.fill(RGBA{0, 0, 0, 77});
    const RGBA colour{10, 100, 250, 0};
    draw_line_aa(10, 20, 20, 20, colour, plane.data());
    // Column 12 on a whole row gets the full weight of 255, so a colour byte c adds (255 c) >> 8.
    // A second pass adds the same again: 9 + 9 = 18, while 249 + 249 stops at 255.
    RGBA p = plane.at(12, 20);
    EXPECT_EQ(p.b, 9);   // 10 x 255 >> 8
    EXPECT_EQ(p.g, 99);  // 100 x 255 >> 8
    EXPECT_EQ(p.r, 249); // 250 x 255 >> 8
    EXPECT_EQ(p.a, 77);
    draw_line_aa(10, 20, 20, 20, colour, plane.data());
    p = plane.at(12, 20);
    EXPECT_EQ(p.b, 18);
    EXPECT_EQ(p.g, 198);
    EXPECT_EQ(p.r, 255); // saturated
    EXPECT_EQ(p.a, 77);
}

} // namespace
