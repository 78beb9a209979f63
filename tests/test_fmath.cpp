/*
 * Checks the matrix builders and point transforms against exact values, known directions and
 * written-out sums. A matrix is built by a rotate, scale or multiply call, may then get a
 * translation, and goes through matrix_prepare before transform_point uses it. The last test holds
 * the lane transform to the scalar one bit for bit.
 */
#include "engine/fmath.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {
// The w of 0 does not switch the translation off: the first test expects the offset to be added to
// such a point.
VEC4 v(float x, float y, float z) { return VEC4{x, y, z, 0.0f}; }
void expect_near(VEC4 a, VEC4 b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}
} // namespace

TEST(Matrix, OriginMapsToTranslation) {
    MATRIX m;
    matrix_rotate_y(m, 0.7f);
    matrix_translate(m, v(3, -4, 5));
    matrix_prepare(m);
    VEC4 q = transform_point(m, v(0, 0, 0));
    // Exact comparison works because the zero coordinates remove the rotation terms and leave the
    // offset unrounded.
    EXPECT_EQ(q.x, 3.0f);
    EXPECT_EQ(q.y, -4.0f);
    EXPECT_EQ(q.z, 5.0f);
}

TEST(Matrix, ScaleAndIdentityProduct) {
    MATRIX s;
    matrix_scale(s, v(2, 3, 4));
    matrix_prepare(s);
    VEC4 q = transform_point(s, v(1, 1, 1));
    EXPECT_EQ(q.x, 2.0f);
    EXPECT_EQ(q.y, 3.0f);
    EXPECT_EQ(q.z, 4.0f);

    MATRIX r;
    matrix_rotate_z(r, 1.1f);
    matrix_translate(r, v(7, 8, 9));
    MATRIX p = matrix_multiply(MATRIX(), r);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.m[i], r.m[i]) << i;
}

TEST(Matrix, RotationDirections) {
    const float h = float(M_PI / 2);
    MATRIX m;
    matrix_rotate_x(m, h);
    matrix_prepare(m);
    expect_near(transform_point(m, v(0, 1, 0)), v(0, 0, -1));
    expect_near(transform_point(m, v(0, 0, 1)), v(0, 1, 0));
    // The matrix is reused without clearing. The directions below hold only if a rotate call
    // replaces the earlier rotation instead of adding to it.
    matrix_rotate_y(m, h);
    matrix_prepare(m);
    expect_near(transform_point(m, v(1, 0, 0)), v(0, 0, 1));
    expect_near(transform_point(m, v(0, 0, 1)), v(-1, 0, 0));
    matrix_rotate_z(m, h);
    matrix_prepare(m);
    expect_near(transform_point(m, v(1, 0, 0)), v(0, -1, 0));
    expect_near(transform_point(m, v(0, 1, 0)), v(1, 0, 0));
}

// Translating a rotation keeps the rotation and adds the offset after it;
// the pair form gives the plain product to within rounding.
TEST(Matrix, TranslatedRotationAndPairForm) {
    MATRIX m;
    matrix_rotate_z(m, float(M_PI / 2));
    matrix_translate(m, v(10, 20, 30));
    matrix_prepare(m);
    // The quarter turn takes (1, 0, 0) to (0, -1, 0), and the offset then gives (10, 20 - 1, 30).
    expect_near(transform_point(m, v(1, 0, 0)), v(10, 19, 30));

    MATRIX a, b;
    matrix_rotate_x(a, 0.3f);
    matrix_rotate_y(b, -1.2f);
    MATRIX c = matrix_multiply(a, b);
    matrix_translate(c, v(1.5f, -2.5f, 100));
    matrix_prepare(c);
    const VEC4 p = v(12.25f, -3.5f, 40.0f);
    VEC4 q = transform_point(c, p);
    const float *e = c.m;
    // Elements 0 to 2, 4 to 6 and 8 to 10 are the images of the x, y and z axes; the offset sits
    // in 3, 7 and 11.
    EXPECT_NEAR(q.x, e[0] * p.x + e[4] * p.y + e[8] * p.z + e[3], 1e-4f);
    EXPECT_NEAR(q.y, e[1] * p.x + e[5] * p.y + e[9] * p.z + e[7], 1e-4f);
    EXPECT_NEAR(q.z, e[2] * p.x + e[6] * p.y + e[10] * p.z + e[11], 1e-4f);
}

// The lane transform gives the scalar pair form's bits in its three lanes,
// for products of random rotations, scales and translations and random points
// of very different sizes.
TEST(Matrix, PackedTransformMatchesThePairForm) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f), coord(-500.0f, 500.0f),
        scale(-3.0f, 3.0f), magnitude(-20.0f, 20.0f);
    for (int i = 0; i < 2000; ++i) {
        MATRIX a, b, s, t;
        matrix_rotate_x(a, angle(rng));
        matrix_rotate_y(b, angle(rng));
        matrix_scale(s, v(scale(rng), scale(rng), scale(rng)));
        matrix_translate(t, v(coord(rng), coord(rng), coord(rng)));
        MATRIX m = matrix_multiply(matrix_multiply(matrix_multiply(a, b), s), t);
        matrix_prepare(m);
        const LANE_MATRIX pm = lane_matrix(m);
        for (int k = 0; k < 20; ++k) {
            // The cast drops the fraction, so f is a whole power of two, which changes the size of
            // a coordinate but not its leading digits.
            const float f = std::ldexp(1.0f, int(magnitude(rng)));
            const VEC4 p = v(coord(rng) * f, coord(rng) * f, coord(rng) * f);
            const VEC4 want = transform_point(m, p);
            float got[4];
            f4_store(got, transform_lanes(pm, f4_set(p.x, p.y, p.z, 0.0f)));
            // Comparing bytes also tells -0 from +0, which == would not. The fourth lane is left
            // out.
            ASSERT_EQ(std::memcmp(got, &want.x, 3 * sizeof(float)), 0)
                << i << " " << k << ": " << got[0] << " " << want.x;
        }
    }
}
