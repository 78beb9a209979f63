// The kit's own elementary functions: the shape of std::'s, the special
// values C fixes for std::, and accuracy against the C library's long double
// functions (a wider type, so its own error does not count).
#include "kit/kmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// A float argument gives a float, a double a double, an integer a double, and
// mixed arguments meet in double: kit code swaps std:: for kmath:: only.
#define SAME_SHAPE(f, ...)                                                                         \
    static_assert(std::is_same_v<decltype(kmath::f(__VA_ARGS__)), decltype(std::f(__VA_ARGS__))>)
// Holds the kmath functions to the C library's in three ways: result types at compile time,
// accuracy over ranges of arguments, and behaviour at special values. For accuracy, each_arg()
// supplies the arguments, ulps() turns each result and its long double reference into an error,
// and the worst error is compared with a limit. A wrong result type stops the build, so it shows
// up before any test runs.
SAME_SHAPE(sin, 1.0f);
SAME_SHAPE(sin, 1.0);
SAME_SHAPE(sin, 1);
SAME_SHAPE(cos, 1.0f);
SAME_SHAPE(cos, 2);
SAME_SHAPE(tan, 1.0f);
SAME_SHAPE(exp, 1.0f);
SAME_SHAPE(exp, 1.0);
SAME_SHAPE(exp, 1);
SAME_SHAPE(log10, 3);
SAME_SHAPE(pow, 1.0f, 2.0f);
SAME_SHAPE(pow, 1.0f, 2.0);
SAME_SHAPE(pow, 1.0, 2);
SAME_SHAPE(pow, 2, 2);
SAME_SHAPE(atan2, 1.0f, 2.0f);
SAME_SHAPE(atan2, 1.0f, 2.0);
SAME_SHAPE(hypot, 1.0f, 2.0f);
SAME_SHAPE(hypot, 1.0, 2.0f);
SAME_SHAPE(tanh, 1.0f);
SAME_SHAPE(tanh, 1.0);
#undef SAME_SHAPE

// Distance in units in the last place of a double.
double ulps(double got, long double want) {
    // Two NaNs count as agreement, which == would deny.
    if (std::isnan(got) && std::isnan(want)) return 0;
    // Spacing has no meaning at infinity, so the answer is either exact or an error far above
    // every limit used here.
    if (std::isinf(want) || std::isinf(got)) return got == want ? 0 : 1e30;
    const double w = double(want);
    int e;
    // frexp() writes w as m * 2^e with m from 0.5 up to 1, so a 53-bit double has a last place of
    // 2^(e - 53): for 1.0, e is 1 and the unit is 2^-52. Zero borrows the exponent of the smallest
    // normal number.
    std::frexp(w == 0 ? std::numeric_limits<double>::min() : w, &e);
    // Subnormals all share the spacing 2^-1074, hence the floor of -1021 on the exponent.
    const long double ulp = std::ldexp(1.0L, std::max(e, -1021) - 53);
    // The difference is taken in long double against the unrounded reference; the rounded w serves
    // only to find the unit.
    return double(std::fabs((long double)got - want) / ulp);
}

// Arguments spread evenly over lo..hi, with an irrational step so that they
// do not fall on a lattice.
template <typename F> void each_arg(double lo, double hi, int n, F f) {
    // Calls f n + 1 times, with t going 0, 0.618, 0.236 and so on, so lo itself is always tried.
    // The spread is linear: over 1e-300 to 1e300 nearly every argument is huge, and small ones
    // need a range of their own.
    for (int i = 0; i <= n; ++i) {
        const double t = std::fmod(i * 0.6180339887498949, 1.0);
        f(lo + (hi - lo) * t);
    }
}

// One function over one range. The pointer type of ours selects the double overload, so the float
// overloads are not measured through it.
struct Unary {
    const char *name;
    double (*ours)(double);
    long double (*ref)(long double);
    double lo, hi, max_ulps;
};

TEST(KitMath, UnaryFunctionsAreAccurateOverTheirRanges) {
    const Unary cases[] = {
        {"sin", kmath::sin, sinl, -20.0, 20.0, 1.5},
        {"sin large", kmath::sin, sinl, -1e5, 1e5, 2.5},
        {"sin small", kmath::sin, sinl, -1e-3, 1e-3, 1.0},
        {"cos", kmath::cos, cosl, -20.0, 20.0, 1.5},
        {"cos large", kmath::cos, cosl, -1e5, 1e5, 2.5},
        {"tan", kmath::tan, tanl, -1.5, 1.5, 2.5},
        {"atan", kmath::atan, atanl, -30.0, 30.0, 1.5},
        {"atan near 0", kmath::atan, atanl, -0.5, 0.5, 1.5},
        {"asin", kmath::asin, asinl, -1.0, 1.0, 3.0},
        {"acos", kmath::acos, acosl, -1.0, 1.0, 3.0},
        {"exp", kmath::exp, expl, -700.0, 700.0, 1.5},
        {"exp near 0", kmath::exp, expl, -1.0, 1.0, 1.5},
        {"exp subnormal", kmath::exp, expl, -744.0, -709.0, 1.5},
        {"exp2", kmath::exp2, exp2l, -60.0, 60.0, 1.5},
        {"expm1", kmath::expm1, expm1l, -2.0, 2.0, 2.0},
        {"log", kmath::log, logl, 1e-300, 1e300, 1.5},
        {"log near 1", kmath::log, logl, 0.5, 2.0, 1.5},
        {"log subnormal", kmath::log, logl, 1e-320, 1e-310, 1.5},
        {"log2", kmath::log2, log2l, 1e-5, 1e5, 1.5},
        {"log10", kmath::log10, log10l, 1e-5, 1e5, 1.5},
        {"log1p", kmath::log1p, log1pl, -0.9, 3.0, 1.5},
        {"sinh", kmath::sinh, sinhl, -30.0, 30.0, 2.5},
        {"cosh", kmath::cosh, coshl, -30.0, 30.0, 2.5},
        {"tanh", kmath::tanh, tanhl, -5.0, 5.0, 2.5},
        {"cbrt", kmath::cbrt, cbrtl, -1e6, 1e6, 1.0},
    };
    for (const Unary &c : cases) {
        double worst = 0, at = 0;
        each_arg(c.lo, c.hi, 20000, [&](double x) {
            // Widening x to long double is exact, so both functions are given the same argument.
            const double e = ulps(c.ours(x), c.ref((long double)x));
            if (e > worst) worst = e, at = x;
        });
        EXPECT_LE(worst, c.max_ulps) << c.name << " at " << at;
    }
}

TEST(KitMath, TwoArgumentFunctionsAreAccurate) {
    double worst_pow = 0, worst_atan2 = 0, worst_hypot = 0;
    std::string where;
    // 301 values of y against 301 of x. x stays positive here because pow() of a negative base is
    // NaN unless the exponent is an integer.
    each_arg(-50.0, 50.0, 300, [&](double y) {
        each_arg(1e-3, 60.0, 300, [&](double x) {
            const double p = ulps(kmath::pow(x, y), powl((long double)x, (long double)y));
            if (p > worst_pow) worst_pow = p, where = std::to_string(x) + " ^ " + std::to_string(y);
            // atan2 is tried with both signs of x, to reach the left half-plane as well.
            for (double sx : {1.0, -1.0}) {
                const double a = ulps(kmath::atan2(y, sx * x), atan2l(y, sx * (long double)x));
                worst_atan2 = std::max(worst_atan2, a);
            }
            worst_hypot = std::max(worst_hypot, ulps(kmath::hypot(x, y), hypotl(x, y)));
        });
    });
    // Negative bases with integer exponents, and exponents large enough
    // that an error in log x would be magnified.
    for (double x : {-2.5, -0.75, -3.0})
        for (double y : {3.0, -5.0, 4.0, 17.0})
            worst_pow = std::max(worst_pow, ulps(kmath::pow(x, y), powl(x, y)));
    // The result is only about e^0.5, but an absolute error in log x is multiplied by 5e6 on the
    // way. The base is cast from the double literal on purpose: 1.0000001L would be a slightly
    // different number from the one kmath::pow receives.
    worst_pow =
        std::max(worst_pow, ulps(kmath::pow(1.0000001, 5e6), powl((long double)1.0000001, 5e6L)));
    // The same with a negative exponent, where the result is near e^40.
    worst_pow =
        std::max(worst_pow, ulps(kmath::pow(0.999, -40000.0), powl((long double)0.999, -40000.0L)));
    EXPECT_LE(worst_pow, 2.0) << where;
    EXPECT_LE(worst_atan2, 2.5);
    EXPECT_LE(worst_hypot, 1.5);
}

// The bit pattern tells 0.0 from -0.0, which == treats as equal.
uint64_t bits(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// The values C fixes exactly (zeros, infinities, signs, NaN) match std::'s.
TEST(KitMath, SpecialValuesMatchTheStandardOnes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double one[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 1e-310, -1e-310};
    // Unlike Unary, the reference here takes and returns double, so the results can be compared
    // bit for bit.
    struct U {
        const char *name;
        double (*ours)(double);
        double (*ref)(double);
    };
    const U unary[] = {
        {"sin", kmath::sin, ::sin},       {"cos", kmath::cos, ::cos},
        {"tan", kmath::tan, ::tan},       {"atan", kmath::atan, ::atan},
        {"exp", kmath::exp, ::exp},       {"exp2", kmath::exp2, ::exp2},
        {"expm1", kmath::expm1, ::expm1}, {"log", kmath::log, ::log},
        {"log2", kmath::log2, ::log2},    {"log10", kmath::log10, ::log10},
        {"log1p", kmath::log1p, ::log1p}, {"tanh", kmath::tanh, ::tanh},
        {"sinh", kmath::sinh, ::sinh},    {"cosh", kmath::cosh, ::cosh},
        {"cbrt", kmath::cbrt, ::cbrt},    {"asin", kmath::asin, ::asin},
        {"acos", kmath::acos, ::acos},
    };
    for (const U &f : unary)
        for (double x : one) {
            const double a = f.ours(x), b = f.ref(x);
            if (std::isnan(b)) {
                // Any NaN will do; its sign and payload are not compared.
                EXPECT_TRUE(std::isnan(a)) << f.name << "(" << x << ")";
            } else if (b == 0 || std::isinf(b) || b == 1.0 || b == -1.0) {
                // Reached only when the reference is a zero, an infinity, 1 or -1, as with
                // sin(-0.0), which must be -0.0. Other results, such as sin(1.0), are rounded and
                // are left to the accuracy tests.
                EXPECT_EQ(bits(a), bits(b)) << f.name << "(" << x << ") = " << a << ", not " << b;
            }
        }
    // Odd, even and fractional values are all needed for pow: pow(-0.0, 3) is -0.0, pow(-0.0, 2)
    // is 0.0, and pow(-2, 0.5) is NaN.
    const double two[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 0.5, -0.5};
    for (double x : two)
        for (double y : two) {
            struct B {
                const char *name;
                double ours, ref;
            } pairs[] = {{"pow", kmath::pow(x, y), ::pow(x, y)},
                         {"atan2", kmath::atan2(x, y), ::atan2(x, y)},
                         {"hypot", kmath::hypot(x, y), ::hypot(x, y)}};
            for (const B &p : pairs) {
                if (std::isnan(p.ref)) {
                    EXPECT_TRUE(std::isnan(p.ours)) << p.name << "(" << x << ", " << y << ")";
                } else {
                    // One unit is allowed because finite results such as atan2(1, 2) are rounded;
                    // infinities must still match exactly.
                    EXPECT_LE(ulps(p.ours, p.ref), 1.0)
                        << p.name << "(" << x << ", " << y << ") = " << p.ours << ", not " << p.ref;
                }
                if (!std::isnan(p.ref) && (p.ref == 0 || std::isinf(p.ref))) {
                    // ulps() sees no distance between 0.0 and -0.0, so the sign needs its own
                    // check, as for atan2(-0.0, 1.0), which is -0.0.
                    EXPECT_EQ(std::signbit(p.ours), std::signbit(p.ref))
                        << p.name << "(" << x << ", " << y << ")";
                }
            }
        }
}

} // namespace
