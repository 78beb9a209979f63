// Sine and cosine in extended precision (long double) for the timeline's
// formulas. The C library's sinl reduces every argument beyond pi/4 with its
// multi-word algorithm, which costs more than the rest of a frame's curve;
// arguments up to 2^30 are reduced here by a three-part pi/2 instead (each
// part short enough that k x part is exact), so the result stays within a
// few units in the last place of sinl.
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmath {

constexpr long double kTwoOverPi = 0xa2f9836e4e441529p-64L;
constexpr long double kHalfPi1 = 0xc90fdaa2p-31L;          // 32 bits of pi/2
constexpr long double kHalfPi2 = 0x85a308d3p-65L;          // the next 32
constexpr long double kHalfPi3 = 0x98cc51701b839a25p-132L; // the next 64
constexpr long double kQuarterPi = 0xc90fdaa22168c235p-64L;
// 1.5 x 2^(p - 1) for long double's precision p (64 bits on x87, 113 where
// it is a quadruple), where neighbouring long doubles are one apart.
constexpr long double round_constant() {
    long double r = 1.5L;
    for (int i = 1; i < LDBL_MANT_DIG; ++i) r *= 2;
    return r;
}
constexpr long double kRound = round_constant();

// x - k pi/2 for the k nearest x / (pi/2).
inline long double reduce(long double x, long long &k) {
    // Rounded to the nearest whole number (ties to even, as rint): y is
    // below 2^30 in size, so y + kRound lies where neighbouring long doubles
    // are one apart; the sum rounds y and the difference is exact.
    const long double y = x * kTwoOverPi;
    const long double q = (y + kRound) - kRound;
    // q is whole and below 2^30, so the double holds it exactly and its
    // SSE conversion gives k without the x87 rounding-mode switch of a cast
    // or the library call of llrint.
    k = static_cast<long long>(static_cast<double>(q));
    return ((x - q * kHalfPi1) - q * kHalfPi2) - q * kHalfPi3;
}

inline long double sin(long double x) {
    const long double a = std::fabs(x);
    if (a <= kQuarterPi || !(a < 0x1p30L)) return std::sin(x);
    long long k;
    const long double r = reduce(x, k);
    switch (k & 3) {
    case 0:
        return std::sin(r);
    case 1:
        return std::cos(r);
    case 2:
        return -std::sin(r);
    default:
        return -std::cos(r);
    }
}

inline long double cos(long double x) {
    const long double a = std::fabs(x);
    if (a <= kQuarterPi || !(a < 0x1p30L)) return std::cos(x);
    long long k;
    const long double r = reduce(x, k);
    switch (k & 3) {
    case 0:
        return std::cos(r);
    case 1:
        return -std::sin(r);
    case 2:
        return -std::cos(r);
    default:
        return std::sin(r);
    }
}

// Both at once from one reduction: the same values as sin(x) and cos(x).
inline void sincos(long double x, long double &s, long double &c) {
    const long double a = std::fabs(x);
    if (a <= kQuarterPi || !(a < 0x1p30L)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    long long k;
    const long double r = reduce(x, k);
    const long double sr = std::sin(r), cr = std::cos(r);
    switch (k & 3) {
    case 0:
        s = sr;
        c = cr;
        break;
    case 1:
        s = cr;
        c = -sr;
        break;
    case 2:
        s = -sr;
        c = -cr;
        break;
    default:
        s = -cr;
        c = sr;
        break;
    }
}

// int(x): x's whole part toward zero. A cast of a long double switches the
// x87 rounding mode twice, which stalls it; here x goes to double (to the
// nearest) and the SSE conversion truncates that. Rounding to double can
// carry x across a whole number only away from the smaller magnitude, so the
// result is then one too far from zero, which a comparison with x finds.
inline int trunc_int(long double x) {
#if defined(__SSE2__) && LDBL_MANT_DIG == 64
    if (std::fabs(x) < 0x1p31L - 1) {
        int i = _mm_cvttsd_si32(_mm_set_sd(static_cast<double>(x)));
        if (x >= 0 ? static_cast<long double>(i) > x : static_cast<long double>(i) < x)
            i += x >= 0 ? -1 : 1;
        return i;
    }
#endif
    return int(x);
}

} // namespace xmath
