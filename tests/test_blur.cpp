#include "cpu/forms.h"
#include "effects/blur.h"

#include <gtest/gtest.h>

#include "tests/support/guarded_plane.h"

namespace {

struct Centre {
    int cx, cy;
};
// The corners and middle of the range of centres the blur accepts.
const Centre centres[] = {{1, 0}, {399, 0}, {1, 299}, {399, 299}, {200, 150}, {37, 271}};
const int steps[] = {1, 3444, 40000, 65536};

TEST(RadialBlur, ZeroWeightLeavesThePlaneUnchanged) {
    for (int weight : {0, 256, -256}) // only the low 8 bits count
        for (const Centre &c : centres)
            for (int step : steps) {
                GuardedPlane original;
                original.fill_random(uint32_t(c.cx * 7 + c.cy + step));
                GuardedPlane plane = original;
                radial_blur(plane.data(), c.cx, c.cy, step, weight);
                EXPECT_EQ(changed_region(original, plane).count, 0)
                    << c.cx << "," << c.cy << " step " << step << " weight " << weight;
            }
}

// The centre is the first pixel visited, and its source is itself.
TEST(RadialBlur, CentrePixelIsAddedToItselfOnce) {
    struct Case {
        int weight;
        RGBA before, after;
    } cases[] = {
        {200, {100, 100, 100, 9}, {178, 178, 178, 9}},
        {230, {100, 100, 100, 0}, {189, 189, 189, 0}},
        {255, {100, 50, 200, 0}, {199, 99, 255, 0}},
        {1, {100, 255, 3, 0}, {100, 255, 3, 0}},
        {128, {100, 1, 2, 77}, {150, 1, 3, 77}},
        {456, {100, 100, 100, 0}, {178, 178, 178, 0}}, // 456 & 0xFF == 200
    };
    for (const Case &k : cases)
        for (const Centre &c : centres) {
            GuardedPlane plane;
            plane.fill_random(uint32_t(k.weight + c.cx));
            plane.at(c.cx, c.cy) = k.before;
            radial_blur(plane.data(), c.cx, c.cy, 3444, k.weight);
            const RGBA got = plane.at(c.cx, c.cy);
            EXPECT_TRUE(GuardedPlane::same(got, k.after))
                << "weight " << k.weight << " centre " << c.cx << "," << c.cy << ": " << int(got.b)
                << " " << int(got.g) << " " << int(got.r) << " " << int(got.a);
        }
}

// With a step of 1.0 every source is at the centre row: the upper half and the
// lower right read the centre pixel, the lower left reads the pixel left of
// the centre, which this pass has already streaked.
TEST(RadialBlur, FullStepReadsTheCentreRow) {
    for (const Centre &c : centres) {
        GuardedPlane plane;
        plane.at(c.cx, c.cy) = RGBA{100, 100, 100, 0};
        radial_blur(plane.data(), c.cx, c.cy, 65536, 200);
        // centre 100 -> 178; a pixel reading it gets 178 x 200 >> 8 = 139;
        // one reading a 139 gets 108.
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                int want = 139;
                if (x == c.cx && y == c.cy)
                    want = 178;
                else if (y > c.cy && x <= c.cx)
                    want = 108;
                const RGBA p = plane.at(x, y);
                wrong += p.b != want || p.g != want || p.r != want || p.a != 0;
            }
        EXPECT_EQ(wrong, 0) << "centre " << c.cx << "," << c.cy;
    }
}

// With the timeline's step (3444, about 0.053) the sources near the centre are
// the neighbours one pixel inward, so the light of a single centre pixel runs
// outward in a chain: 178, 139, 108, 84, ...
TEST(RadialBlur, StreaksBuildUpOutwardInPlace) {
    struct Probe {
        int dx, dy, level;
    } probes[] = {
        {0, 0, 178}, {-1, 0, 139}, {-2, 0, 108},  {-3, 0, 84},    {1, 0, 139},  {2, 0, 108},
        {3, 0, 84},  {0, -1, 139}, {-1, -1, 139}, {-2, -1, 108},  {1, -1, 139}, {2, -1, 108},
        {0, 1, 108}, {-1, 1, 108}, {-2, 1, 84},   {1, 1, 139},    {2, 1, 108},  {0, -2, 108},
        {0, 2, 84},  {-150, 0, 0}, {150, 100, 0}, {-50, -100, 0},
    };
    GuardedPlane plane;
    plane.at(200, 150) = RGBA{100, 100, 100, 0};
    radial_blur(plane.data(), 200, 150, 3444, 200);
    for (const Probe &p : probes)
        EXPECT_EQ(plane.at(200 + p.dx, 150 + p.dy).g, p.level) << p.dx << "," << p.dy;
}

// A black plane between bright guards stays black only if no source pixel is
// ever taken from outside the plane; nothing outside it may change either.
TEST(RadialBlur, SourcesAndTargetsStayInsideThePlane) {
    for (const Centre &c : centres)
        for (int step : steps) {
            GuardedPlane original;
            GuardedPlane plane = original;
            radial_blur(plane.data(), c.cx, c.cy, step, 255);
            EXPECT_EQ(changed_region(original, plane).count, 0)
                << c.cx << "," << c.cy << " step " << step;
            EXPECT_TRUE(plane.guards_intact());
        }
}

TEST(RadialBlur, FourthBytesAreKept) {
    for (const Centre &c : centres) {
        GuardedPlane original;
        original.fill_random(uint32_t(c.cy * 13 + c.cx));
        GuardedPlane plane = original;
        radial_blur(plane.data(), c.cx, c.cy, 3444, 230);
        int changed = 0;
        for (int i = 0; i < GuardedPlane::pixels; ++i)
            changed += plane.data()[i].a != original.data()[i].a;
        EXPECT_EQ(changed, 0);
    }
}

// The pass goes four pixels at a time wherever the order cannot matter; it
// must give exactly what visiting one pixel at a time in the stated order
// gives, for any step (sources side by side or spread) and weight.
void blur_pixel_by_pixel(RGBA *p, int cx, int cy, int s, int w) {
    auto at = [p](int row, int col) -> RGBA & { return p[row * 400 + col]; };
    for (int n = cy, g = 0; n >= 0; --n, g -= s) {
        const int r = n - (g >> 16);
        for (int i = cx, h = 0; i >= 0; --i, h -= s)
            at(n, i) = rgba_add_scaled(at(n, i), at(r, i - (h >> 16)), w);
        for (int i = cx + 1, h = 0; i < 400; ++i, h += s)
            at(n, i) = rgba_add_scaled(at(n, i), at(r, i - 1 - (h >> 16)), w);
    }
    for (int n = cy + 1, g = 0; n < 300; ++n, g += s) {
        const int r = n - 1 - (g >> 16);
        for (int i = cx, h = 0; i >= 0; --i, h -= s)
            at(n, i) = rgba_add_scaled(at(n, i), at(r, i - 1 - (h >> 16)), w);
        for (int i = cx + 1, h = 0; i < 400; ++i, h += s)
            at(n, i) = rgba_add_scaled(at(n, i), at(r, i - 1 - (h >> 16)), w);
    }
}

TEST(RadialBlur, MatchesThePixelByPixelOrder) {
    const int weights[] = {200, 230, 255, 77};
    const int more_steps[] = {1, 3444, 16383, 16384, 21845, 40000, 65535, 65536};
    // Every form this processor has: scalar, SSE2 and AVX2 (eight pixels).
    const bool had_vectors = vector_loops, had_avx2 = use_avx2;
    for (int form = 0; form < 3; ++form) {
        if (form > 0 && !had_vectors) break;
        if (form == 2 && !detect_avx2()) break;
        vector_loops = form > 0;
        use_avx2 = form == 2;
        SCOPED_TRACE(form);
        for (const Centre &c : centres)
            for (int step : more_steps) {
                const int weight = weights[(c.cx + step) % 4];
                GuardedPlane want;
                want.fill_random(uint32_t(c.cx + 3 * c.cy + step));
                // Darker pixels, so the streaks build up before they saturate.
                for (int i = 0; i < GuardedPlane::pixels; ++i) {
                    RGBA &q = want.data()[i];
                    q = RGBA{uint8_t(q.b & 0x3F), uint8_t(q.g & 0x3F), uint8_t(q.r & 0x3F), q.a};
                }
                GuardedPlane got = want;
                blur_pixel_by_pixel(want.data(), c.cx, c.cy, step, weight);
                radial_blur(got.data(), c.cx, c.cy, step, weight);
                EXPECT_EQ(changed_region(want, got).count, 0)
                    << c.cx << "," << c.cy << " step " << step << " weight " << weight;
            }
    }
    vector_loops = had_vectors;
    use_avx2 = had_avx2;
}

} // namespace
