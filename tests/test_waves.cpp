// The add scene's wobble and curve, stepped and direct, store the same
// floats and the same whole pixels at every frame time the scene has at 30,
// 60 and 144 frames a second, with the wobble building up frame by frame on
// the kit's own ball, as in the show; the steps' series is within a unit in
// the last place.
#include "engine/3dsload.h"
#include "main/music_sync.h"
#include "main/waves.h"
#include "tests/support/process.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<VEC4> positions(const OBJECT *obj) {
    std::vector<VEC4> p(size_t(obj->num_vertices));
    for (int i = 0; i < obj->num_vertices; ++i) p[size_t(i)] = obj->vertices[i].pos;
    return p;
}

bool same_bits(const std::vector<VEC4> &a, const std::vector<VEC4> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VEC4)) == 0;
}

} // namespace

TEST(Waves, SteppedAndDirectStoreTheSameResultsEveryFrame) {
    std::unique_ptr<SCENE> direct(new SCENE), stepped(new SCENE);
    load_scene_file(direct.get(), demo_member_file("add.3ds").c_str());
    load_scene_file(stepped.get(), demo_member_file("add.3ds").c_str());
    ASSERT_GE(direct->num_objects, 1);
    OBJECT *a = direct->objects[0], *b = stepped->objects[0];
    ASSERT_GT(a->num_vertices, 760);

    const float start = 61.3125f; // a scene start as the music clock gives it
    for (const int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        const std::vector<VEC4> base = positions(a);
        for (int n = 0; n <= 31 * fps; ++n) {
            const float sec = float(start + double(n) / fps);
            const float t = scene_time(sec, start, 0.2L);
            waves::wobble(a, t, false);
            waves::wobble(b, t, true);
            ASSERT_TRUE(same_bits(positions(a), positions(b))) << "frame " << n << ", t " << t;
            waves::Point pa[waves::kCurvePoints], pb[waves::kCurvePoints];
            waves::curve(t, false, pa);
            waves::curve(t, true, pb);
            for (int k = 0; k < waves::kCurvePoints; ++k)
                ASSERT_TRUE(pa[k].x == pb[k].x && pa[k].y == pb[k].y)
                    << "frame " << n << ", t " << t << ", point " << k;
        }
        // The wobble moved the ball (the check compared something).
        EXPECT_FALSE(same_bits(base, positions(a)));
        for (int i = 0; i < a->num_vertices; ++i)
            a->vertices[i].pos = b->vertices[i].pos = base[size_t(i)];
    }
}

// The steps' sine and cosine from their series are within a unit in the
// last place of the C library's, for steps of every size up to the largest
// the curve steps by, on both sides of zero.
TEST(Waves, SmallAngleSeriesIsWithinAUnitOfTheLibrary) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto ulp = [](long double v) { return std::ldexp(1.0L, std::ilogb(v) - (LDBL_MANT_DIG - 1)); };
    for (int i = 0; i < 200000; ++i) {
        // 64 bits of mantissa, scaled into binades from kSmall down.
        const long double m = (long double)unit(rng) + std::ldexp((long double)unit(rng), -50);
        const long double d = std::ldexp(m * waves::kSmall, -int(rng() % 24));
        long double s, c;
        waves::small_sincos(d, s, c);
        ASSERT_LE(std::fabs(s - std::sin(d)), ulp(std::sin(d))) << double(d);
        ASSERT_LE(std::fabs(c - std::cos(d)), ulp(std::cos(d))) << double(d);
    }
}
