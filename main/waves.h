// The add scene's two wave formulas: the wobble that scales the ball's
// vertices every frame, and the line curve over it. Both evaluate hundreds
// of extended-precision sines and cosines of arguments that advance by a
// fixed step, so each comes in two forms:
// - direct: every sine and cosine from its own argument (xmath), in long
//   double; this defines the stored results;
// - stepped: a run of arguments one step apart is seeded with one pair of
//   double sines and cosines and advanced by rotating (sin, cos) through
//   the step (the curve's outer arguments, whose steps vary, through each
//   step's small-angle sine and cosine from their series), in double: a
//   third faster than the direct form's x87 arithmetic where long double is
//   the x87 format, tens of times faster where it is a 128-bit format made
//   of software (WebAssembly, aarch64).
// A stepped value lies within a bound of the direct one (tests/
// exhaustive_waves checks the bounds at every scene time the music clock
// can reach), and a stored result is taken from it only where every value
// within that bound rounds or truncates to the same float or int; near a
// rounding point that one value is taken directly instead. So both forms
// store the same results by construction.
// `stepped` chooses; the demo steps unless it runs --plain.
#pragma once

#include "engine/scene.h"
#include "main/xmath.h"

#include <cmath>

namespace waves {

using ld = long double;

// (s, c) = (sin, cos) of the angle plus the step whose sine and cosine are
// (ss, cs).
inline void rotate(double &s, double &c, double ss, double cs) {
    const double s2 = s * cs + c * ss;
    c = c * cs - s * ss;
    s = s2;
}

inline void sincos(double x, double &s, double &c) {
    s = std::sin(x);
    c = std::cos(x);
}

struct Step {
    double s, c;
};
inline Step step_of(double angle) {
    Step r;
    sincos(angle, r.s, r.c);
    return r;
}

// The scene times the stepped forms take: those of the scene's first 31 s
// (the kit's music plays it for 30.72 s), every one of which the exhaustive
// test checks. Other times (a user's slower music) are taken directly. A
// time below 2^-19 but not 0 (no whole number of clock ticks gives one)
// would leave k + 9t inexact in double.
constexpr float kSteppedUntil = 6.2f;
inline bool steps_at(float t) { return (t == 0 || t >= 0x1p-19f) && t <= kSteppedUntil; }

// ---- The wobble: vertices 1 to 760 of the ball (19 rings of 40), each axis
// scaled by 1 + a w, w a wave in the vertex number g and the scene time t.
constexpr int kRings = 19, kRing = 40, kWobbled = kRings * kRing;

// The direct wave and factor of axis 0 (x), 1 (y) or 2 (z).
inline ld direct_factor(int axis, int g, float t) {
    switch (axis) {
    case 0:
        return ld(1.0) + ld(0.035) * xmath::sin(ld(0.02) * g - ld(15.0) * t);
    case 1:
        return ld(1.0) + ld(0.045) * xmath::sin(ld(20.0) * t - ld(0.02) * g);
    default:
        return ld(1.0) + ld(0.055) * xmath::cos(ld(25.0) * t + ld(0.02) * g);
    }
}

// The stepped factors, F[3 (g - 1) + axis]: each ring starts from the
// sines and cosines of its first arguments and steps g by 0.02.
inline void stepped_factors(float t, double *F) {
    using T = double;
    static const Step up = step_of(T(0.02)), down = step_of(-T(0.02));
    for (int i = 0; i < kRings; ++i) {
        T sx = 0, cx = 0, sy = 0, cy = 0, sz = 0, cz = 0;
        for (int d = 0; d < kRing; ++d) {
            const int g = kRing * i + d + 1;
            if (d == 0) {
                sincos(T(0.02) * g - T(15.0) * t, sx, cx);
                sincos(T(20.0) * t - T(0.02) * g, sy, cy);
                sincos(T(25.0) * t + T(0.02) * g, sz, cz);
            } else {
                rotate(sx, cx, up.s, up.c);
                rotate(sy, cy, down.s, down.c);
                rotate(sz, cz, up.s, up.c);
            }
            T *f = F + 3 * (g - 1);
            f[0] = T(1.0) + T(0.035) * sx;
            f[1] = T(1.0) + T(0.045) * sy;
            f[2] = T(1.0) + T(0.055) * cz;
        }
    }
}

// How far a stepped factor may lie from the direct one, and the relative
// margin around a stored value v = p f inside which a rounding point sends
// it to the direct form. tests/exhaustive_waves finds the stepped factors
// within a quarter of kFactorBound of the x87 direct ones at every
// reachable scene time; a 128-bit long double's direct factor lies within
// 2^-60 of the x87 one. A factor is at least 1 - 0.055, so |p| <= 1.06 |v|
// and the factor's error moves v by at most 1.06 kFactorBound |v|; the rest
// of kStoreMargin covers the roundings of p f, of the direct product and of
// v -+ m (a unit in the last place of double each).
constexpr double kFactorBound = 0x1p-40, kStoreMargin = 0x1p-38;

// The float the direct form stores for p scaled by axis's factor at (g, t),
// from f, a stepped factor within kFactorBound of the direct one.
inline float scaled(float p, double f, int axis, int g, float t) {
    const double v = double(p) * f;
    const double m = std::fabs(v) * kStoreMargin;
    const float lo = float(v - m), hi = float(v + m);
    if (lo == hi) return lo; // (a NaN or an infinity p goes on)
    return float(ld(p) * direct_factor(axis, g, t));
}

inline void stepped_wobble(OBJECT *obj, float t) {
    double F[3 * kWobbled];
    stepped_factors(t, F);
    for (int g = 1; g <= kWobbled; ++g) {
        VEC4 &p = obj->vertices[g].pos;
        const double *f = F + 3 * (g - 1);
        p.x = scaled(p.x, f[0], 0, g, t);
        p.y = scaled(p.y, f[1], 1, g, t);
        p.z = scaled(p.z, f[2], 2, g, t);
    }
}

inline void wobble(OBJECT *obj, float t, bool stepped) {
    if (stepped && steps_at(t)) return stepped_wobble(obj, t);
    for (int g = 1; g <= kWobbled; ++g) {
        VEC4 &p = obj->vertices[g].pos;
        p.x = float(ld(p.x) * direct_factor(0, g, t));
        p.y = float(ld(p.y) * direct_factor(1, g, t));
        p.z = float(ld(p.z) * direct_factor(2, g, t));
    }
}

// ---- The curve's points: 500 segments, segment k from parameter s_k =
// float(2k + 9t) to s_k + 1; points[2k] and points[2k + 1] are their ends,
// projected and truncated to whole pixels.
constexpr int kCurvePoints = 1000;
struct Point {
    int x, y;
};

// Point k's parameter: s_k for even k, the last one's plus 1 for odd k.
template <class T> inline T parameter(int k, float t, T last) {
    return k % 2 ? last + T(1) : T(float(T(k) + T(9) * T(t)));
}

// A point's six outer arguments, from the inner pairs of a4 = 4u/1000, a6
// and a8 (u = 3.1415 s); kOuterSine says which take a sine (the others a
// cosine).
constexpr bool kOuterSine[6] = {false, true, false, false, true, false};
template <class T> inline void outer_arguments(T u, T s4, T c4, T s6, T c6, T s8, T c8, T *A) {
    const T a4 = T(4.0) * u / T(1000.0), a6 = T(6.0) * u / T(1000.0);
    A[0] = a4 - s6;
    A[1] = c8 + T(10.0) * u / T(1000.0);
    A[2] = a6 - s4;
    A[3] = c4 + T(14.0) * u / T(1000.0);
    A[4] = a6 - s8;
    A[5] = c6 + T(8.0) * u / T(1000.0);
}

// The point before truncation, from the sines and cosines of its outer
// arguments: x and y between -31 and 431, as Z + 200 is at least 100.
template <class T> inline void project(const T *f, T &x, T &y) {
    const T X = T(180.0) * f[0] * f[1];
    const T Y = T(130.0) * f[2] * f[3];
    const T Z = T(100.0) * f[4] * f[5];
    x = T(256.0) * X / (Z + T(200.0)) + T(200.0);
    y = T(256.0) * Y / (Z + T(200.0)) + T(150.0);
}

// The point of parameter s, directly.
inline void direct_point(ld s, ld &x, ld &y) {
    const ld u = ld(3.1415) * s;
    ld s4, c4, s6, c6, s8, c8, A[6], f[6];
    xmath::sincos(ld(4.0) * u / ld(1000.0), s4, c4);
    xmath::sincos(ld(6.0) * u / ld(1000.0), s6, c6);
    xmath::sincos(ld(8.0) * u / ld(1000.0), s8, c8);
    outer_arguments(u, s4, c4, s6, c6, s8, c8, A);
    for (int j = 0; j < 6; ++j) f[j] = kOuterSine[j] ? xmath::sin(A[j]) : xmath::cos(A[j]);
    project(f, x, y);
}

// Sine and cosine of a small angle (|d| <= kSmall) by their series, to
// within a unit or so in double's last place:
//   sin d = d - d^3 (1/6 - qs),  qs = d^2/5! - d^4/7! + ... + d^12/15!
//   cos d = 1 - d^2 (1/2 - qc),  qc = d^2/4! - d^4/6! + ... + d^12/14!
// The first terms left out, d^17/17! and d^16/16!, are under 2^-64 of the
// result.
constexpr double kSmall = 0.125;
inline void small_sincos(double d, double &s, double &c) {
    const double e = d * d;
    // 1/5!, 1/7!, ... and 1/4!, 1/6!, ...
    constexpr double s5 = 1.0 / 120, s7 = s5 / 42, s9 = s7 / 72, s11 = s9 / 110, s13 = s11 / 156,
                     s15 = s13 / 210;
    constexpr double c4 = 1.0 / 24, c6 = c4 / 30, c8 = c6 / 56, c10 = c8 / 90, c12 = c10 / 132,
                     c14 = c12 / 182;
    const double qs = e * (s5 - e * (s7 - e * (s9 - e * (s11 - e * (s13 - e * s15)))));
    const double qc = e * (c4 - e * (c6 - e * (c8 - e * (c10 - e * (c12 - e * c14)))));
    s = d - d * e * (1.0 / 6 - qs);
    c = 1 - e * (0.5 - qc);
}

// How far the stepped curve's x and y may lie from the direct ones (the
// exhaustive test holds them to a quarter of this; a 128-bit long double's
// direct x and y lie within 2^-40 of the x87 ones): a point within it of a
// whole number is taken directly.
constexpr double kCoordBound = 0x1p-26;

// Whether every value within the bound of v truncates as v does.
inline bool clear_of_whole(double v) { return std::fabs(v - std::rint(v)) > kCoordBound; }

// The stepped curve: runs of 50 points, one apart in s, are stepped; a
// run starts again from direct values, and so does a point whose s is not
// one more than the last (the float parameter changes binade). The outer
// arguments move by small, uneven steps: each is rotated on from the last
// point's by the step's own small-angle sine and cosine (or taken directly
// where a run starts, or a step is large). xy gets each point's x and y.
inline void stepped_curve(float t, double (*xy)[2]) {
    using T = double;
    // The step of the inner angles for a step of 1 in s.
    static const T u1 = T(3.1415);
    static const Step st4 = step_of(T(4.0) * u1 / T(1000.0)),
                      st6 = step_of(T(6.0) * u1 / T(1000.0)),
                      st8 = step_of(T(8.0) * u1 / T(1000.0));
    T s4 = 0, c4 = 0, s6 = 0, c6 = 0, s8 = 0, c8 = 0;
    T last = 0;
    T A[6], last_A[6] = {}, S[6] = {}, C[6] = {}, f[6];
    for (int k = 0; k < kCurvePoints; ++k) {
        const T s = parameter(k, t, last);
        const T u = T(3.1415) * s;
        const bool direct = k % 50 == 0 || s - last != T(1);
        if (direct) {
            sincos(T(4.0) * u / T(1000.0), s4, c4);
            sincos(T(6.0) * u / T(1000.0), s6, c6);
            sincos(T(8.0) * u / T(1000.0), s8, c8);
        } else {
            rotate(s4, c4, st4.s, st4.c);
            rotate(s6, c6, st6.s, st6.c);
            rotate(s8, c8, st8.s, st8.c);
        }
        last = s;
        outer_arguments(u, s4, c4, s6, c6, s8, c8, A);
        for (int j = 0; j < 6; ++j) {
            const T d = A[j] - last_A[j];
            if (direct || !(std::fabs(d) <= T(kSmall))) {
                sincos(A[j], S[j], C[j]);
            } else {
                T sd, cd;
                small_sincos(d, sd, cd);
                rotate(S[j], C[j], sd, cd);
            }
            last_A[j] = A[j];
            f[j] = kOuterSine[j] ? S[j] : C[j];
        }
        project(f, xy[k][0], xy[k][1]);
    }
}

// The points from the stepped curve's x and y, each truncated, or where it
// lies near a whole number, taken directly.
inline void points_from(float t, const double (*xy)[2], Point *points) {
    for (int k = 0; k < kCurvePoints; ++k) {
        const double x = xy[k][0], y = xy[k][1];
        if (clear_of_whole(x) && clear_of_whole(y)) {
            points[k] = Point{int(x), int(y)};
        } else {
            const ld s =
                k % 2 ? parameter(k, t, parameter(k - 1, t, ld(0))) : parameter(k, t, ld(0));
            ld dx, dy;
            direct_point(s, dx, dy);
            points[k] = Point{xmath::trunc_int(dx), xmath::trunc_int(dy)};
        }
    }
}

inline void stepped_points(float t, Point *points) {
    double xy[kCurvePoints][2];
    stepped_curve(t, xy);
    points_from(t, xy, points);
}

inline void curve(float t, bool stepped, Point *points) {
    if (stepped && steps_at(t)) return stepped_points(t, points);
    ld last = 0;
    for (int k = 0; k < kCurvePoints; ++k) {
        const ld s = parameter(k, t, last);
        last = s;
        ld x, y;
        direct_point(s, x, y);
        points[k] = Point{xmath::trunc_int(x), xmath::trunc_int(y)};
    }
}

} // namespace waves
