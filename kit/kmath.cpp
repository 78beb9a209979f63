// Elementary functions in plain double operations: each result depends on
// IEEE double rounding alone, never on a library, a processor's fused
// multiply-add (the build turns contraction off) or extended precision.
// Constants are the nearest doubles to the exact values; a _HI part has
// trailing zero bits so that a small integer times it is exact.
#include "kit/kmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kmath {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 in three parts of 33, 33 and 53 bits, for the reduction of sin and cos.
constexpr double PIO2_1 = 0x1.921fb54400000p+0;
constexpr double PIO2_2 = 0x1.0b4611a600000p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double PI_HI = 0x1.921fb54442d18p+1, PI_LO = 0x1.1a62633145c07p-53;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0, PIO2_LO = 0x1.1a62633145c07p-54;
constexpr double PIO4_HI = 0x1.921fb54442d18p-1, PIO4_LO = 0x1.1a62633145c07p-55;
constexpr double LN2_HI = 0x1.62e42ff000000p-1, LN2_LO = -0x1.718432a1b0e26p-35;
constexpr double LN2 = 0x1.62e42fefa39efp-1;
constexpr double INV_LN2 = 0x1.71547652b82fep+0;
constexpr double INV_LN10 = 0x1.bcb7b1526e50ep-2;
constexpr double LOG10_2_HI = 0x1.3441350a00000p-2, LOG10_2_LO = -0x1.0c0219dc1da99p-39;
constexpr double SQRT2 = 0x1.6a09e667f3bcdp+0;
// exp's largest argument that does not overflow, and the smallest that does
// not round to zero.
constexpr double EXP_MAX = 0x1.62e42fefa39efp+9, EXP_MIN = -0x1.74910d52d3052p+9;

uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
double from_bits(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// x times 2^k.
double scale2(double x, int k) {
    while (k > 1023) {
        x *= 0x1p1023;
        k -= 1023;
    }
    while (k < -1022) {
        // Steps of 2^-511 are exact for the arguments used here; only the
        // last multiplication rounds into the subnormals.
        x *= 0x1p-511;
        k += 511;
    }
    return x * from_bits(uint64_t(k + 1023) << 52);
}

// The nearest integer, half away from zero; floor is exact.
double nearest(double v) { return v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5); }

// Taylor coefficients 1/n! for n = 2 .. 19.
constexpr double F2 = 0x1.0000000000000p-1, F3 = 0x1.5555555555555p-3, F4 = 0x1.5555555555555p-5,
                 F5 = 0x1.1111111111111p-7, F6 = 0x1.6c16c16c16c17p-10, F7 = 0x1.a01a01a01a01ap-13,
                 F8 = 0x1.a01a01a01a01ap-16, F9 = 0x1.71de3a556c734p-19,
                 F10 = 0x1.27e4fb7789f5cp-22, F11 = 0x1.ae64567f544e4p-26,
                 F12 = 0x1.1eed8eff8d898p-29, F13 = 0x1.6124613a86d09p-33,
                 F14 = 0x1.93974a8c07c9dp-37, F15 = 0x1.ae7f3e733b81fp-41,
                 F16 = 0x1.ae7f3e733b81fp-45, F17 = 0x1.952c77030ad4ap-49,
                 F18 = 0x1.6827863b97d97p-53;

// exp(r) - 1 for |r| <= 0.35: the series to r^15 (the rest is below 2^-70).
double expm1_small(double r) {
    constexpr double C[14] = {F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15};
    double p = C[13];
    for (int i = 12; i >= 0; --i) p = C[i] + r * p;
    return r + r * r * p;
}

// sin(r) and cos(r) for |r| <= pi/4 (plus the reduction's slack).
double sin_kernel(double r) {
    const double z = r * r;
    const double p =
        -F3 + z * (F5 + z * (-F7 + z * (F9 + z * (-F11 + z * (F13 + z * (-F15 + z * F17))))));
    return r + r * z * p;
}
double cos_kernel(double r) {
    const double z = r * r;
    const double p =
        F4 + z * (-F6 + z * (F8 + z * (-F10 + z * (F12 + z * (-F14 + z * (F16 - z * F18))))));
    return 1.0 + (z * p * z - z * F2);
}

// x = n pi/2 + r with |r| <= pi/4 (a little more for huge x, whose
// reduction loses accuracy past 2^20 pi/2 but stays the same everywhere).
int reduce_pio2(double x, double &r) {
    const double k = nearest(x * TWO_OVER_PI);
    r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    return int(int64_t(std::fmod(k, 4.0)) & 3);
}

// 2 atanh(s) - 2 s, divided by s: the series 2 z/3 + 2 z^2/5 + ... in
// z = s^2, for |s| <= 0.172 (to z^12; the rest is below 2^-60 of the sum).
double atanh_series(double z) {
    constexpr double L[12] = {0x1.5555555555555p-1, 0x1.999999999999ap-2, 0x1.2492492492492p-2,
                              0x1.c71c71c71c71cp-3, 0x1.745d1745d1746p-3, 0x1.3b13b13b13b14p-3,
                              0x1.1111111111111p-3, 0x1.e1e1e1e1e1e1ep-4, 0x1.af286bca1af28p-4,
                              0x1.8618618618618p-4, 0x1.642c8590b2164p-4, 0x1.47ae147ae147bp-4};
    double R = L[11];
    for (int i = 10; i >= 0; --i) R = L[i] + z * R;
    return z * R;
}

// log(1 + f) - f for sqrt(1/2) - 1 <= f <= sqrt(2) - 1, as
// 2 atanh(f / (2 + f)) - f.
double log1p_tail(double f) {
    const double s = f / (2.0 + f);
    const double hfsq = 0.5 * f * f;
    return s * (hfsq + atanh_series(s * s)) - hfsq;
}

// Positive finite x as 2^e (1 + f) with sqrt(1/2) <= 1 + f < sqrt(2); f exact.
void split_log(double x, int &e, double &f) {
    int extra = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        extra = -54;
    }
    const uint64_t u = bits_of(x);
    e = int((u >> 52) & 0x7ff) - 1023 + extra;
    double m = from_bits((u & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m >= SQRT2) {
        m *= 0.5;
        e += 1;
    }
    f = m - 1.0;
}

// atan(t) for |t| <= tan(pi/8): the series to t^45.
double atan_kernel(double t) {
    constexpr double A[22] = {
        0x1.5555555555555p-2, 0x1.999999999999ap-3, 0x1.2492492492492p-3, 0x1.c71c71c71c71cp-4,
        0x1.745d1745d1746p-4, 0x1.3b13b13b13b14p-4, 0x1.1111111111111p-4, 0x1.e1e1e1e1e1e1ep-5,
        0x1.af286bca1af28p-5, 0x1.8618618618618p-5, 0x1.642c8590b2164p-5, 0x1.47ae147ae147bp-5,
        0x1.2f684bda12f68p-5, 0x1.1a7b9611a7b96p-5, 0x1.0842108421084p-5, 0x1.f07c1f07c1f08p-6,
        0x1.d41d41d41d41dp-6, 0x1.bacf914c1bad0p-6, 0x1.a41a41a41a41ap-6, 0x1.8f9c18f9c18fap-6,
        0x1.7d05f417d05f4p-6, 0x1.6c16c16c16c17p-6}; // 1/3, 1/5, ..., 1/45
    const double z = t * t;
    double p = A[21];
    for (int i = 20; i >= 0; --i) p = A[i] - z * p; // alternating signs from the top
    return t - t * z * p;
}

// a times b as hi + lo exactly (Dekker's product; no fused multiply-add).
void two_prod(double a, double b, double &hi, double &lo) {
    constexpr double SPLIT = 134217729.0; // 2^27 + 1
    const double ca = SPLIT * a, cb = SPLIT * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

bool is_odd_integer(double y) {
    if (std::fabs(y) >= 0x1p53) return false;
    return std::fmod(y, 2.0) != 0.0 && std::floor(y) == y;
}

} // namespace

double sin(double x) {
    if (!std::isfinite(x)) return x - x; // NaN
    if (std::fabs(x) < 0x1p-27) return x;
    double r;
    switch (reduce_pio2(x, r)) {
    case 0:
        return sin_kernel(r);
    case 1:
        return cos_kernel(r);
    case 2:
        return -sin_kernel(r);
    default:
        return -cos_kernel(r);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) return x - x;
    double r;
    switch (reduce_pio2(x, r)) {
    case 0:
        return cos_kernel(r);
    case 1:
        return -sin_kernel(r);
    case 2:
        return -cos_kernel(r);
    default:
        return sin_kernel(r);
    }
}

double tan(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) < 0x1p-27) return x;
    double r;
    const int n = reduce_pio2(x, r);
    const double s = sin_kernel(r), c = cos_kernel(r);
    return (n & 1) ? -c / s : s / c;
}

double atan(double x) {
    if (std::isnan(x)) return x;
    const double a = std::fabs(x);
    double r;
    if (a < 0x1p-27)
        return x;
    else if (a > 0x1p66)
        r = PIO2_HI + PIO2_LO;
    else if (a <= 0x1.a827999fcef32p-2) // tan(pi/8)
        r = atan_kernel(a);
    else if (a < 0x1.3504f333f9de6p+1) // tan(3 pi/8)
        r = PIO4_HI + (PIO4_LO + atan_kernel((a - 1.0) / (a + 1.0)));
    else
        r = PIO2_HI + (PIO2_LO + atan_kernel(-1.0 / a));
    return x < 0 ? -r : r;
}

double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (y == 0) {
        if (x > 0 || (x == 0 && !std::signbit(x))) return y;
        return std::copysign(PI_HI, y);
    }
    if (x == 0) return std::copysign(PIO2_HI, y);
    if (std::isinf(x)) {
        if (std::isinf(y)) return std::copysign(x > 0 ? PIO4_HI : 3.0 * PIO4_HI, y);
        return x > 0 ? std::copysign(0.0, y) : std::copysign(PI_HI, y);
    }
    if (std::isinf(y)) return std::copysign(PIO2_HI, y);
    const double t = atan(std::fabs(y / x)); // 0 .. pi/2
    const double r = x > 0 ? t : (PI_HI - t) + PI_LO;
    return y < 0 ? -r : r;
}

double asin(double x) {
    if (!(std::fabs(x) <= 1.0)) return kNaN;
    return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double acos(double x) {
    if (!(std::fabs(x) <= 1.0)) return kNaN;
    return atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

double exp(double x) {
    if (std::isnan(x)) return x;
    if (x > EXP_MAX) return kInf;
    if (x < EXP_MIN) return 0.0;
    if (std::fabs(x) < 0x1p-54) return 1.0 + x;
    const double k = nearest(x * INV_LN2);
    const double r = (x - k * LN2_HI) - k * LN2_LO; // |r| <= 0.35
    return scale2(1.0 + expm1_small(r), int(k));
}

double exp2(double x) {
    if (std::isnan(x)) return x;
    if (x >= 1024.0) return kInf;
    if (x < -1075.0) return 0.0;
    const double k = nearest(x);
    const double f = x - k; // exact, |f| <= 0.5
    return scale2(1.0 + expm1_small(f * LN2), int(k));
}

double expm1(double x) {
    if (std::isnan(x)) return x;
    if (x == 0) return x; // keeps -0
    if (std::fabs(x) <= 0.34) return expm1_small(x);
    if (x < -40.0) return -1.0;
    if (x > EXP_MAX) return kInf;
    // e^x - 1 = 2^k (e^r - 1 + 1 - 2^-k); 1 - 2^-k is exact.
    const double k = nearest(x * INV_LN2);
    const double r = (x - k * LN2_HI) - k * LN2_LO;
    if (k > 60) return exp(x) - 1.0;
    return scale2(expm1_small(r) + (1.0 - scale2(1.0, -int(k))), int(k));
}

// log x = e ln 2 + log1p(f) for positive finite x (split_log's e and f);
// NaN, negative, zero and infinite x are answered in `special` instead.
static bool log_parts(double x, double &k, double &f, double &special) {
    if (std::isnan(x) || std::isinf(x) || x <= 0) {
        special = std::isnan(x) ? x : x < 0 ? kNaN : x == 0 ? -kInf : x;
        return false;
    }
    int e;
    split_log(x, e, f);
    k = e;
    return true;
}

double log(double x) {
    double k, f, r;
    if (!log_parts(x, k, f, r)) return r;
    return k * LN2_HI + ((k * LN2_LO + log1p_tail(f)) + f);
}

double log2(double x) {
    double k, f, r;
    if (!log_parts(x, k, f, r)) return r;
    return k + (log1p_tail(f) + f) * INV_LN2;
}

double log10(double x) {
    double k, f, r;
    if (!log_parts(x, k, f, r)) return r;
    return k * LOG10_2_HI + (k * LOG10_2_LO + (log1p_tail(f) + f) * INV_LN10);
}

double log1p(double x) {
    if (std::isnan(x)) return x;
    if (x < -1.0) return kNaN;
    if (x == -1.0) return -kInf;
    if (std::isinf(x)) return x;
    if (x >= -0.29 && x <= 0.41) return log1p_tail(x) + x;
    // 1 + x rounds; c is what it lost, and log(u + c) = log u + c / u.
    const double u = 1.0 + x;
    const double c = x - (u - 1.0);
    return log(u) + c / u;
}

double pow(double x, double y) {
    if (y == 0 || x == 1.0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (y == 1.0) return x;
    if (y == 2.0) return x * x;
    if (y == -1.0) return 1.0 / x;
    const bool odd = is_odd_integer(y);
    if (x == 0 || std::isinf(x)) {
        // |x| is 0 or infinite: the result is 0 or infinite, with x's sign
        // when y is an odd integer.
        const bool big = (x == 0) == (y < 0);
        const double m = big ? kInf : 0.0;
        return odd ? std::copysign(m, x) : m;
    }
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1.0) return 1.0;
        return (a > 1.0) == (y > 0) ? kInf : 0.0;
    }
    bool negate = false;
    if (x < 0) {
        if (std::floor(y) != y) return kNaN;
        negate = odd;
        x = -x;
    }
    if (y == 0.5) return std::sqrt(x);
    // log x in two doubles (hi + lo), and y log x too, so that a large y
    // does not magnify the rounding of log x.
    int e;
    double f;
    split_log(x, e, f);
    const double k = e;
    const double d_hi = 2.0 + f, d_lo = f - (d_hi - 2.0); // 2 + f exactly
    const double s_hi = f / d_hi;
    double m_hi, m_lo;
    two_prod(s_hi, d_hi, m_hi, m_lo);
    const double s_lo = (((f - m_hi) - m_lo) - s_hi * d_lo) / d_hi; // f / (2 + f) - s_hi
    const double a_hi = k * LN2_HI, b_hi = 2.0 * s_hi;              // both exact
    const double h = a_hi + b_hi;
    const double h_err = std::fabs(a_hi) >= std::fabs(b_hi) ? b_hi - (h - a_hi) : a_hi - (h - b_hi);
    const double low = h_err + ((k * LN2_LO + 2.0 * s_lo) + s_hi * atanh_series(s_hi * s_hi));
    const double log_hi = h + low, log_lo = low - (log_hi - h);
    double p_hi, p_lo;
    two_prod(y, log_hi, p_hi, p_lo);
    if (!(std::fabs(p_hi) <= 2000.0)) {
        const double m = p_hi > 0 ? kInf : 0.0;
        return negate ? -m : m;
    }
    const double q = p_lo + y * log_lo;
    const double s = p_hi + q;
    const double t = q - (s - p_hi);
    double r;
    if (s > EXP_MAX + 1.0)
        r = kInf;
    else if (s < EXP_MIN - 1.0)
        r = 0.0;
    else {
        const double es = exp(s);
        r = es + es * t;
    }
    return negate ? -r : r;
}

double hypot(double x, double y) {
    if (std::isinf(x) || std::isinf(y)) return kInf;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    double a = std::fabs(x), b = std::fabs(y);
    if (a < b) {
        const double t = a;
        a = b;
        b = t;
    }
    if (b == 0) return a;
    if (a < 0x1p500 && b > 0x1p-500) return std::sqrt(a * a + b * b);
    const double r = b / a;
    return a * std::sqrt(1.0 + r * r);
}

double sinh(double x) {
    if (!std::isfinite(x)) return x;
    const double a = std::fabs(x);
    double r;
    if (a < 0x1p-27)
        return x;
    else if (a < 22.0) {
        const double e = expm1(a);
        r = 0.5 * (e + e / (e + 1.0));
    } else if (a < EXP_MAX)
        r = 0.5 * exp(a);
    else {
        const double h = exp(0.5 * a);
        r = (0.5 * h) * h;
    }
    return x < 0 ? -r : r;
}

double cosh(double x) {
    if (std::isnan(x)) return x;
    const double a = std::fabs(x);
    if (a < 0.35) {
        const double e = expm1_small(a);
        return 1.0 + (e * e) / (2.0 * (1.0 + e));
    }
    if (a < 22.0) {
        const double t = exp(a);
        return 0.5 * t + 0.5 / t;
    }
    if (a < EXP_MAX) return 0.5 * exp(a);
    const double h = exp(0.5 * a);
    return (0.5 * h) * h;
}

double tanh(double x) {
    if (std::isnan(x)) return x;
    const double a = std::fabs(x);
    double r;
    if (a < 0x1p-27)
        return x;
    else if (a > 22.0)
        r = 1.0;
    else {
        const double e = expm1(2.0 * a);
        r = e / (e + 2.0);
    }
    return x < 0 ? -r : r;
}

double cbrt(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    double a = std::fabs(x);
    int e;
    double f;
    split_log(a, e, f);
    // a = 2^e m; start from 2^(e/3) (e rounded down to a multiple of 3)
    // times a rough root of the rest, then Newton steps.
    int q = e >= 0 ? e / 3 : -((2 - e) / 3);
    const double m = scale2(a, -3 * q); // 2^-2 .. 2^3
    double y = 0.75 + 0.25 * m;
    if (m > 2.0) y = 1.0 + 0.15 * m;
    for (int i = 0; i < 7; ++i) y = y - (y * y * y - m) / (3.0 * y * y);
    const double r = scale2(y, q);
    return x < 0 ? -r : r;
}

} // namespace kmath
