// The glow and soften passes of the last scenes: worked values, the in-place
// order of the soften, and the packed forms agreeing with the plain ones.
#include "effects/passes.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

std::vector<RGBA> random_plane(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<RGBA> p(400 * 300);
    for (RGBA &px : p) px = RGBA{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    return p;
}

bool same(const std::vector<RGBA> &a, const std::vector<RGBA> &b, bool fourth) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].b != b[i].b || a[i].g != b[i].g || a[i].r != b[i].r ||
            (fourth && a[i].a != b[i].a))
            return false;
    return true;
}

TEST(Passes, GlowAddsTheNeighbourAverage) {
    std::vector<RGBA> work(400 * 300, RGBA{10, 250, 0, 77}), glow(400 * 300, RGBA{0, 0, 0, 0});
    // Around pixel (row 5, column 7): left 8, right 12, above 20, below 1 in blue.
    const size_t c = 5 * 400 + 7;
    glow[c - 1].b = 8, glow[c + 1].b = 12, glow[c - 400].b = 20, glow[c + 400].b = 1;
    glow[c].b = 200; // the centre does not count
    glow[c - 1].g = 40, glow[c + 1].g = 40;
    glow_neighbours_plain(work.data(), glow.data());
    EXPECT_EQ(work[c].b, 10 + (8 + 12 + 20 + 1) / 4);
    EXPECT_EQ(work[c].g, 255); // 250 + 20 saturates
    EXPECT_EQ(work[c].a, 77);
    // Row 0 and row 299 are outside the pass.
    glow.assign(400 * 300, RGBA{255, 255, 255, 255});
    std::vector<RGBA> before = work;
    glow_neighbours_plain(work.data(), glow.data());
    EXPECT_EQ(work[399].b, before[399].b);
    EXPECT_EQ(work[299 * 400].b, before[299 * 400].b);
    EXPECT_EQ(work[400].b, 255);
}

TEST(Passes, SoftenUsesValuesAlreadySoftened) {
    std::vector<RGBA> p(400 * 300, RGBA{0, 0, 0, 0});
    // One bright blue byte at pixel (1, 0): the pixel after it sees the
    // softened value, the one before it the original.
    p[400].b = 200;
    p[401].b = 0;
    soften_rows_plain(p.data());
    const int first = (0 + 0 + p[399].b + 0) >> 2; // (above, below, left, right) of pixel 400
    EXPECT_EQ(p[400].b, first);
    EXPECT_EQ(p[399].b, 0) << "row 0 is not changed";
    std::vector<RGBA> q(400 * 300, RGBA{0, 0, 0, 0});
    q[401].b = 200;
    soften_rows_plain(q.data());
    EXPECT_EQ(q[400].b, 200 >> 2);              // right neighbour, original value
    EXPECT_EQ(q[401].b, (0 + 0 + 50 + 0) >> 2); // its own 200 does not count; left is softened
    EXPECT_EQ(q[800].b, (50 + 0 + 0 + 0) >> 2); // pixel below pixel 400 sees it softened
}

TEST(Passes, PackedFormsMatchPlain) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<RGBA> w1 = random_plane(seed), w2 = w1, g = random_plane(seed + 10);
        glow_neighbours_plain(w1.data(), g.data());
        glow_neighbours_packed(w2.data(), g.data());
        EXPECT_TRUE(same(w1, w2, true)) << "glow, seed " << seed;
        std::vector<RGBA> s1 = random_plane(seed + 20), s2 = s1;
        soften_rows_plain(s1.data());
        soften_rows_packed(s2.data());
        EXPECT_TRUE(same(s1, s2, true)) << "soften, seed " << seed;
    }
}

// The packed soften runs the chain four pixels at a time by its exact
// unrolling; over planes of random rows, the brightest sums (every byte 255)
// and sparse bright points it gives every byte of the pixel-by-pixel chain.
TEST(Passes, SoftenUnrolledGivesTheChainsBytes) {
    const struct {
        const char *name;
        uint32_t seed;
        int low, high; // bytes drawn from low..high
        int one_in;    // of every one_in pixels one is drawn, the others 0
    } planes[] = {
        {"random", 31, 0, 255, 1},
        {"random", 32, 0, 255, 1},
        {"all 255", 0, 255, 255, 1},
        {"bright", 33, 240, 255, 1},
        {"dark", 34, 0, 3, 1},
        {"sparse", 35, 0, 255, 37},
        {"sparse bright", 36, 255, 255, 401},
    };
    for (const auto &c : planes) {
        std::mt19937 rng(c.seed);
        std::uniform_int_distribution<int> byte(c.low, c.high);
        std::vector<RGBA> a(400 * 300, RGBA{0, 0, 0, 0});
        for (size_t i = 0; i < a.size(); ++i)
            if (rng() % unsigned(c.one_in) == 0)
                a[i] = RGBA{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)),
                            uint8_t(byte(rng))};
        std::vector<RGBA> b = a;
        soften_rows_plain(a.data());
        soften_rows_packed(b.data());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].b, b[i].b) << c.name << " " << c.seed << " pixel " << i;
            ASSERT_EQ(a[i].g, b[i].g) << c.name << " " << c.seed << " pixel " << i;
            ASSERT_EQ(a[i].r, b[i].r) << c.name << " " << c.seed << " pixel " << i;
            ASSERT_EQ(a[i].a, b[i].a) << c.name << " " << c.seed << " pixel " << i;
        }
    }
}

TEST(Passes, FillSetsColourAndKeepsTheFourthByte) {
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(400 * 300)}) {
        std::vector<RGBA> p = random_plane(uint32_t(n) + 5), before = p;
        fill_colour(p.data(), n, RGBA{135, 120, 100, 9});
        for (size_t i = 0; i < p.size(); ++i) {
            const bool inside = i < n;
            ASSERT_EQ(p[i].b, inside ? 135 : before[i].b) << n << " " << i;
            ASSERT_EQ(p[i].g, inside ? 120 : before[i].g) << n << " " << i;
            ASSERT_EQ(p[i].r, inside ? 100 : before[i].r) << n << " " << i;
            ASSERT_EQ(p[i].a, before[i].a) << n << " " << i;
        }
    }
}

} // namespace
