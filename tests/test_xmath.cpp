// The timeline's own extended-precision sine and cosine agree with the C
// library's to a few units in the last place over the arguments it uses.
#include "main/xmath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(XMath, AgreesWithTheCLibrary) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-20000.0, 20000.0), narrow(-4.0, 4.0);
    for (int i = 0; i < 200000; ++i) {
        const long double x = i % 2 ? wide(rng) : narrow(rng);
        // Relative to the result's size, or absolute near zero crossings.
        const long double tol = 16 * 0x1p-63L * (1 + std::fabs(x));
        ASSERT_NEAR(double(xmath::sin(x) - std::sin(x)), 0.0, double(tol)) << double(x);
        ASSERT_NEAR(double(xmath::cos(x) - std::cos(x)), 0.0, double(tol)) << double(x);
    }
    // Quadrant boundaries and the fall-back beyond 2^30.
    const long double pi = 3.14159265358979323846264338327950288L;
    EXPECT_NEAR(double(xmath::sin(pi)), 0.0, 1e-18);
    EXPECT_NEAR(double(xmath::cos(pi)), -1.0, 1e-18);
    EXPECT_NEAR(double(xmath::sin(pi / 2 * 3)), -1.0, 1e-18);
    EXPECT_EQ(xmath::sin(0x1p40L), std::sin(0x1p40L));
    EXPECT_EQ(xmath::sin(0.5L), std::sin(0.5L));
}

// The paired form must give exactly the separate values: frames depend on it.
TEST(XMath, SinCosIsSinAndCosBitForBit) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-20000.0, 20000.0), narrow(-4.0, 4.0);
    for (int i = 0; i < 100000; ++i) {
        const long double x = i % 2 ? wide(rng) : narrow(rng);
        long double s, c;
        xmath::sincos(x, s, c);
        ASSERT_EQ(s, xmath::sin(x)) << double(x);
        ASSERT_EQ(c, xmath::cos(x)) << double(x);
    }
    for (const long double x : {0.0L, 0x1p40L, -0x1p31L}) {
        long double s, c;
        xmath::sincos(x, s, c);
        EXPECT_EQ(s, xmath::sin(x));
        EXPECT_EQ(c, xmath::cos(x));
    }
}

// The reduction's whole multiple of pi/2 is the one rint gives (ties to
// even), for any size below its limit and on both sides of zero.
TEST(XMath, ReductionTakesTheNearestMultipleAsRint) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        const long double x = std::ldexp(unit(rng), int(rng() % 31));
        long long k;
        const long double r = xmath::reduce(x, k);
        const long double q = std::rint(x * xmath::kTwoOverPi);
        ASSERT_EQ(k, std::llrint(q)) << double(x);
        ASSERT_EQ(r, ((x - q * xmath::kHalfPi1) - q * xmath::kHalfPi2) - q * xmath::kHalfPi3);
    }
}

// trunc_int is the cast, for every size in int's range: whole numbers, the
// long doubles next to them (which round to the whole number as doubles),
// halves, and random values of every binade.
TEST(XMath, TruncIntIsTheCast) {
    std::vector<long double> xs = {0.0L,        -0.0L,    0.5L,           -0.5L,
                                   0x1p31L - 1, -0x1p31L, 0x1p31L - 1.5L, -0x1p31L + 0.5L};
    for (long double n = 1; n < 0x1p31L; n = n * 3 + 1)
        for (const long double m : {n, -n})
            for (const long double x :
                 {m, std::nextafter(m, 0.0L), std::nextafter(m, 2 * m), m + 0.5L, m - 0.5L})
                xs.push_back(x);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        // 64 bits of mantissa, not only the 53 a double holds.
        const long double m = (long double)unit(rng) + std::ldexp((long double)unit(rng), -52);
        const long double x = std::ldexp(m, int(rng() % 31));
        xs.push_back(x);
    }
    for (const long double x : xs) {
        if (std::fabs(x) < 0x1p31L) {
            ASSERT_EQ(xmath::trunc_int(x), int(x)) << double(x);
        }
    }
}
