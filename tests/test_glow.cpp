#include "effects/glow.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

TEST(GlowMap, TexelsOfTheDemoGlow) {
    struct Case {
        int j, k, value;
    } cases[] = {
        {128, 128, 196}, // centre: 128 + 59 + 32 + 32 - 55
        {0, 0, 0},       {0, 255, 0},     {255, 0, 0},     {255, 255, 0}, // corners
        {128, 129, 195}, {146, 128, 163}, {146, 129, 163}, // still in the core (r < 0.02)
        {146, 130, 131},                                   // d2 = 328: the core has ended
        {128, 147, 128}, {192, 128, 31},  {128, 64, 31},   {128, 0, 7},
        {0, 128, 7},     {218, 218, 7},                  // the rim, r clamped to 0.9
        {219, 219, 0},   {0, 127, 0},     {255, 112, 0}, // just outside the circle
        {255, 113, 7},   {255, 128, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(glow_texel(c.j, c.k, 70.0f, 1000.0f), c.value) << c.j << "," << c.k;
}

// One pass over a single bright byte: the bytes before it in the visiting
// order see the original, those after it see already smoothed neighbours.
TEST(GlowMap, SmoothingRunsInPlaceInIncreasingOrder) {
    struct Offset {
        int at, value;
    } expected[] = {
        {-256, 63}, {-255, 15}, {-254, 3}, {-1, 63}, {0, 31},  {1, 11},  {2, 3},   {255, 15},
        {256, 11},  {257, 5},   {258, 2},  {511, 3}, {512, 3}, {513, 2}, {514, 1},
    };
    // The middle of the map, and row ends: left and right neighbours run on
    // into the previous and next rows, so the pattern is the same there.
    for (int centre : {100 * 256 + 100, 10 * 256 + 255, 10 * 256 + 0}) {
        std::vector<uint8_t> map(65536, 0);
        map[centre] = 255;
        smooth_glow_map(map.data());
        std::vector<uint8_t> want(65536, 0);
        for (const Offset &o : expected) want[centre + o.at] = uint8_t(o.value);
        int wrong = 0;
        for (int i = 0; i < 65536; ++i) wrong += map[i] != want[i];
        EXPECT_EQ(wrong, 0) << "impulse at " << centre;
    }
}

TEST(GlowMap, SmoothingKeepsFirstAndLastRows) {
    std::vector<uint8_t> map(65536);
    std::mt19937 gen(3);
    for (uint8_t &b : map) b = uint8_t(gen());
    const std::vector<uint8_t> original = map;
    smooth_glow_map(map.data());
    int first_last_changed = 0, inner_changed = 0;
    for (int k = 0; k < 256; ++k) {
        first_last_changed += map[k] != original[k];
        first_last_changed += map[65280 + k] != original[65280 + k];
        inner_changed += map[256 + k] != original[256 + k];
    }
    EXPECT_EQ(first_last_changed, 0);
    EXPECT_GT(inner_changed, 200); // the second row is smoothed
}

TEST(GlowMap, BuiltMapKeepsUnsmoothedEdgeRows) {
    std::vector<uint8_t> map(65536, 0xEE);
    build_glow_map(map.data(), 70.0f, 1000.0f);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(map[k], glow_texel(0, k, 70.0f, 1000.0f)) << k;
        EXPECT_EQ(map[65280 + k], glow_texel(255, k, 70.0f, 1000.0f)) << k;
    }
    EXPECT_EQ(map[128], 7); // the rim texel of the first row
    // Far outside the circle the smoothed map stays black; the core stays bright.
    EXPECT_EQ(map[1 * 256 + 1], 0);
    EXPECT_EQ(map[254 * 256 + 254], 0);
    EXPECT_GT(map[128 * 256 + 128], 180);
}

TEST(FlareColour, LevelsFallWithTime) {
    struct Case {
        float t;
        int red, green, blue;
    } cases[] = {
        {0.0f, 255, 240, 120},
        {0.5f, 238, 215, 80},
        {0.99f, 221, 191, 41},
        {1.49f, 203, 166, 1},
        {1.5f, 203, 165, 0},
        {2.0f, 185, 140, 0},
        {4.79f, 88, 1, 0},
        {4.8f, 87, 0, 0},
        {7.28f, 1, 0, 0},
        {7.29f, 0, 0, 0},
        {10.0f, 0, 0, 0},
        {1e9f, 0, 0, 0},
        {std::numeric_limits<float>::infinity(), 0, 0, 0},
    };
    for (const Case &c : cases) {
        flare_red = flare_green = flare_blue = -1;
        flare_colour(c.t);
        EXPECT_EQ(flare_red, c.red) << c.t;
        EXPECT_EQ(flare_green, c.green) << c.t;
        EXPECT_EQ(flare_blue, c.blue) << c.t;
    }
}

std::vector<uint8_t> uniform_image(uint8_t v) { return std::vector<uint8_t>(65536, v); }

struct Rect {
    int x0, y0, x1, y1; // inclusive; x1 < x0 means nothing is drawn
};

TEST(DrawFlare, ClipsToThePlane) {
    struct Case {
        int cx, cy;
        Rect r;
    } cases[] = {
        {200, 150, {150, 100, 249, 199}},   {0, 0, {0, 0, 49, 49}},
        {399, 299, {349, 249, 399, 299}},   {-49, 10, {0, 0, 0, 59}},
        {-50, 10, {0, 0, -1, -1}},          {449, 349, {399, 299, 399, 299}},
        {450, 100, {0, 0, -1, -1}},         {200, -49, {150, 0, 249, 0}},
        {200, -50, {0, 0, -1, -1}},         {200, 349, {150, 299, 249, 299}},
        {INT_MAX, INT_MIN, {0, 0, -1, -1}}, {INT_MIN, 10, {0, 0, -1, -1}},
        {10, INT_MAX, {0, 0, -1, -1}},
    };
    const std::vector<uint8_t> image = uniform_image(255);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "centre " << c.cx << "," << c.cy);
        GuardedPlane before;
        GuardedPlane after = before;
        draw_flare(c.cx, c.cy, 255, 255, 255, image.data(), after.data());
        EXPECT_TRUE(after.guards_intact());
        const ChangedRegion got = changed_region(before, after);
        if (c.r.x1 < c.r.x0) {
            EXPECT_EQ(got.count, 0);
            continue;
        }
        EXPECT_EQ(got.x0, c.r.x0);
        EXPECT_EQ(got.y0, c.r.y0);
        EXPECT_EQ(got.x1, c.r.x1);
        EXPECT_EQ(got.y1, c.r.y1);
        EXPECT_EQ(got.count, (c.r.x1 - c.r.x0 + 1) * (c.r.y1 - c.r.y0 + 1));
        // 255 x 255 >> 8 is 254 in each colour byte.
        EXPECT_EQ(after.at(c.r.x0, c.r.y0).r, 254);
    }
}

// Glow pixel i samples texel (655 i) >> 8: 100 pixels over texels 0..253, each
// texel at most once, some never.
TEST(DrawFlare, SamplesTheImageInStepsOf655) {
    struct Case {
        int texel; // image row or column
        int pixel; // glow row or column that samples it, -1 for none
    } cases[] = {{0, 0},    {1, -1},   {2, 1},    {3, -1},   {5, 2},    {127, 50},
                 {128, -1}, {250, 98}, {252, -1}, {253, 99}, {254, -1}, {255, -1}};
    for (const Case &row : cases)
        for (const Case &col : cases) {
            std::vector<uint8_t> image = uniform_image(0);
            image[row.texel * 256 + col.texel] = 255;
            GuardedPlane before;
            GuardedPlane after = before;
            draw_flare(200, 150, 255, 255, 255, image.data(), after.data());
            const ChangedRegion got = changed_region(before, after);
            SCOPED_TRACE(::testing::Message() << "texel " << row.texel << "," << col.texel);
            if (row.pixel < 0 || col.pixel < 0) {
                EXPECT_EQ(got.count, 0);
                continue;
            }
            EXPECT_EQ(got.count, 1);
            EXPECT_EQ(got.x0, 150 + col.pixel);
            EXPECT_EQ(got.y0, 100 + row.pixel);
        }
}

TEST(DrawFlare, AddsTheTexelScaledByEachLevel) {
    struct Case {
        uint8_t texel;
        int red, green, blue;
        RGBA before, after;
    } cases[] = {
        {255, 255, 128, 0, {10, 20, 250, 77}, {10, 147, 255, 77}},
        {100, 185, 140, 0, {0, 0, 0, 0}, {0, 54, 72, 0}},
        {196, 255, 240, 120, {50, 60, 70, 255}, {141, 243, 255, 255}},
        {0, 255, 255, 255, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {255, 0, 0, 0, {9, 8, 7, 6}, {9, 8, 7, 6}},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> image = uniform_image(c.texel);
        GuardedPlane plane;
        plane.fill(c.before);
        draw_flare(100, 100, c.red, c.green, c.blue, image.data(), plane.data());
        const RGBA got = plane.at(100, 100);
        EXPECT_TRUE(GuardedPlane::same(got, c.after))
            << int(c.texel) << ": " << int(got.b) << " " << int(got.g) << " " << int(got.r) << " "
            << int(got.a);
        EXPECT_TRUE(GuardedPlane::same(plane.at(10, 10), c.before));
    }
}

} // namespace
