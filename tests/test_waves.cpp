// The add scene's wobble and curve, stepped and direct, store the same floats and the same whole
// pixels at every frame the scene has at 30, 60 and 144 frames a second, with the wobble building
// up frame by frame as in the show, on the kit's own ball and on one with three coordinates changed
// (where unguarded steps store other floats); the steps' series is within a unit in the last place.
// tests/exhaustive_waves covers every scene time the music clock can reach.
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

void set_positions(OBJECT *obj, const std::vector<VEC4> &p) {
    for (int i = 0; i < obj->num_vertices; ++i) obj->vertices[i].pos = p[size_t(i)];
}

float &axis_of(VEC4 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool same_bits(const std::vector<VEC4> &a, const std::vector<VEC4> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VEC4)) == 0;
}

} // namespace

TEST(Waves, SteppedAndDirectStoreTheSameResultsEveryFrame) {
    std::unique_ptr<SCENE> scenes[2];
    for (auto &sc : scenes) {
        sc.reset(new SCENE);
        load_scene_file(sc.get(), demo_member_file("add.3ds").c_str());
        ASSERT_GE(sc->num_objects, 1);
        ASSERT_GT(sc->objects[0]->num_vertices, waves::kWobbled);
    }
    OBJECT *direct = scenes[0]->objects[0], *stepped = scenes[1]->objects[0];
    // Three coordinates a user changed in the file, whose (x, y, z) the
    // loader turns into (x, -z, -y); and the same numbers on the axes the
    // wobble scales.
    std::vector<VEC4> kit = positions(direct), changed = kit, changed_axes = kit;
    changed[208].z = 141.331894f;
    changed[312].y = -186.661087f;
    changed[182].y = -133.819885f;
    changed_axes[208].y = -141.331894f;
    changed_axes[312].z = 186.661087f;
    changed_axes[182].z = 133.819885f;

    const long start = 4018176; // a scene start in music ticks (2^-16 s)
    const std::vector<VEC4> *balls[3] = {&kit, &changed, &changed_axes};
    for (int b = 0; b < 3; ++b) {
        const std::vector<VEC4> *ball = balls[b];
        for (const int fps : {30, 60, 144}) {
            SCOPED_TRACE(testing::Message() << "ball " << b << ", " << fps << " fps");
            for (OBJECT *o : {direct, stepped}) set_positions(o, *ball);
            for (long n = 0; n <= 31L * fps; ++n) {
                const long tick = start + (n << 16) / fps;
                const float t = scene_time(float(tick) * 0x1p-16f, float(start) * 0x1p-16f, 0.2);
                waves::wobble(direct, t, false);
                waves::wobble(stepped, t, true);
                ASSERT_TRUE(same_bits(positions(direct), positions(stepped)))
                    << "frame " << n << ", t " << t;
                if (b != 0) continue;
                waves::Point pd[waves::kCurvePoints], ps[waves::kCurvePoints];
                waves::curve(t, false, pd);
                waves::curve(t, true, ps);
                for (int k = 0; k < waves::kCurvePoints; ++k)
                    ASSERT_TRUE(pd[k].x == ps[k].x && pd[k].y == ps[k].y)
                        << "frame " << n << ", t " << t << ", point " << k;
            }
            // The wobble moved the ball (the check compared something).
            EXPECT_FALSE(same_bits(*ball, positions(direct)));
        }
    }
}

// Two coordinates at two scene times (music ticks from the scene's start)
// where a rounding point of the stored float lies between the double
// steps' product and the direct one (found by exhaustive_waves on a ball of
// the kit's, where long double is x87): the wobble stores the direct form's
// float.
TEST(Waves, ARoundingPointBetweenStepsAndDirectGoesToTheDirectForm) {
    std::unique_ptr<SCENE> direct(new SCENE), stepped(new SCENE);
    load_scene_file(direct.get(), demo_member_file("add.3ds").c_str());
    load_scene_file(stepped.get(), demo_member_file("add.3ds").c_str());
    ASSERT_GT(direct->objects[0]->num_vertices, waves::kWobbled);
    const struct {
        long tick;
        int g, axis;
        float p;
    } cases[] = {{296143, 503, 0, -0x1.608472p+6f}, {874612, 668, 2, 0x1.508d14p+5f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tick);
        const float t = scene_time(float(c.tick) * 0x1p-16f, 0.0f, 0.2);
        double F[3 * waves::kWobbled];
        waves::stepped_factors(t, F);
        const double f = F[3 * (c.g - 1) + c.axis];
        const float want = float((long double)c.p * waves::direct_factor(c.axis, c.g, t));
        if (LDBL_MANT_DIG == 64) {
            ASSERT_NE(float(double(c.p) * f), want) << "no rounding point between";
        }
        for (OBJECT *o : {direct->objects[0], stepped->objects[0]})
            axis_of(o->vertices[c.g].pos, c.axis) = c.p;
        waves::wobble(direct->objects[0], t, false);
        waves::wobble(stepped->objects[0], t, true);
        const float got = axis_of(stepped->objects[0]->vertices[c.g].pos, c.axis);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " for " << want;
        EXPECT_TRUE(same_bits(positions(direct->objects[0]), positions(stepped->objects[0])));
    }
}

// The steps' sine and cosine from their series are within a unit in the
// last place of the C library's, for steps of every size up to the largest
// the curve steps by, on both sides of zero.
TEST(Waves, SmallAngleSeriesIsWithinAUnitOfTheLibrary) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto ulp = [](double v) { return std::ldexp(1.0, std::ilogb(v) - (DBL_MANT_DIG - 1)); };
    for (int i = 0; i < 200000; ++i) {
        // Steps scaled into binades from kSmall down; long double's sine
        // and cosine are the reference.
        const double d = std::ldexp(unit(rng) * waves::kSmall, -int(rng() % 24));
        double s, c;
        waves::small_sincos(d, s, c);
        ASSERT_LE(std::fabs(s - std::sin((long double)d)), ulp(s)) << d;
        ASSERT_LE(std::fabs(c - std::cos((long double)d)), ulp(c)) << d;
    }
}
