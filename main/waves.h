// The add scene's two wave formulas: the wobble that scales the ball's
// vertices every frame, and the line curve over it. Both evaluate hundreds
// of extended-precision sines and cosines of arguments that advance by a
// fixed step, so each comes in two forms:
// - direct: every sine and cosine from its own argument (xmath);
// - stepped: a run of arguments one step apart is seeded with one direct
//   pair and advanced by rotating (sin, cos) through the step (the curve's
//   outer arguments, whose steps vary, through each step's small-angle sine
//   and cosine from their series). The rotation
//   lands within a few units in the last place of long double of the direct
//   value, far below what the stored floats and truncated ints resolve;
//   both forms give the same stored results over every frame of the show at
//   30, 60 and 144 frames a second (checked frame by frame).
// `stepped` chooses; the demo steps unless it runs --plain.
#pragma once

#include "engine/scene.h"
#include "main/xmath.h"

#include <cmath>

namespace waves {

using ld = long double;

// (s, c) = (sin, cos) of the angle plus the step whose sine and cosine are
// (ss, cs).
inline void rotate(ld &s, ld &c, ld ss, ld cs) {
    const ld s2 = s * cs + c * ss;
    c = c * cs - s * ss;
    s = s2;
}

struct Step {
    ld s, c;
};
inline Step step_of(ld angle) {
    Step r;
    xmath::sincos(angle, r.s, r.c);
    return r;
}

// Vertices 1 to 760 of the ball (19 rings of 40), each axis scaled by a wave
// in the vertex number g and the scene time t.
inline void wobble(OBJECT *obj, float t, bool stepped) {
    const ld g_step = ld(0.02);
    static const Step up = step_of(g_step), down = step_of(-g_step);
    for (int i = 0; i <= 18; ++i) {
        ld sx = 0, cx = 0, sy = 0, cy = 0, sz = 0, cz = 0;
        for (int d = 0; d <= 39; ++d) {
            const int g = 40 * i + d + 1;
            ld wx, wy, wz;
            if (!stepped) {
                wx = xmath::sin(ld(0.02) * g - ld(15.0) * t);
                wy = xmath::sin(ld(20.0) * t - ld(0.02) * g);
                wz = xmath::cos(ld(25.0) * t + ld(0.02) * g);
            } else {
                if (d == 0) { // each ring starts from direct values
                    xmath::sincos(ld(0.02) * g - ld(15.0) * t, sx, cx);
                    xmath::sincos(ld(20.0) * t - ld(0.02) * g, sy, cy);
                    xmath::sincos(ld(25.0) * t + ld(0.02) * g, sz, cz);
                } else {
                    rotate(sx, cx, up.s, up.c);
                    rotate(sy, cy, down.s, down.c);
                    rotate(sz, cz, up.s, up.c);
                }
                wx = sx, wy = sy, wz = cz;
            }
            VEC4 &p = obj->vertices[g].pos;
            p.x = float(ld(p.x) * (ld(1.0) + ld(0.035) * wx));
            p.y = float(ld(p.y) * (ld(1.0) + ld(0.045) * wy));
            p.z = float(ld(p.z) * (ld(1.0) + ld(0.055) * wz));
        }
    }
}

// The curve's points: 500 segments, segment k from parameter s_k =
// float(2k + 9t) to s_k + 1; points[2k] and points[2k + 1] are their ends,
// projected and truncated to whole pixels.
constexpr int kCurvePoints = 1000;
struct Point {
    int x, y;
};

// A point's six outer arguments, from the inner pairs of a4 = 4u/1000, a6
// and a8 (u = 3.1415 s); kOuterSine says which take a sine (the others a
// cosine).
constexpr bool kOuterSine[6] = {false, true, false, false, true, false};
inline void outer_arguments(ld u, ld s4, ld c4, ld s6, ld c6, ld s8, ld c8, ld *A) {
    const ld a4 = ld(4.0) * u / ld(1000.0), a6 = ld(6.0) * u / ld(1000.0);
    A[0] = a4 - s6;
    A[1] = c8 + ld(10.0) * u / ld(1000.0);
    A[2] = a6 - s4;
    A[3] = c4 + ld(14.0) * u / ld(1000.0);
    A[4] = a6 - s8;
    A[5] = c6 + ld(8.0) * u / ld(1000.0);
}

// The point from the sines and cosines of its outer arguments.
inline Point project(const ld *f) {
    const ld X = ld(180.0) * f[0] * f[1];
    const ld Y = ld(130.0) * f[2] * f[3];
    const ld Z = ld(100.0) * f[4] * f[5];
    return Point{xmath::trunc_int(ld(256.0) * X / (Z + ld(200.0)) + ld(200.0)),
                 xmath::trunc_int(ld(256.0) * Y / (Z + ld(200.0)) + ld(150.0))};
}

// Sine and cosine of a small angle (|d| <= kSmall) by their series, to
// within a unit or so in long double's last place:
//   sin d = d - d^3 (1/6 - qs),  qs = d^2/5! - d^4/7! + ... + d^12/15!
//   cos d = 1 - d^2 (1/2 - qc),  qc = d^2/4! - d^4/6! + ... + d^12/14!
// The leading terms are taken in long double; qs and qc, at most 1/800 of
// the term beside them, are summed in double (on the SSE unit, beside the
// x87 one), whose rounding there lies far below long double's last place.
// The first terms left out, d^17/17! and d^16/16!, are under 2^-64 of the
// result.
constexpr ld kSmall = ld(0.125);
inline void small_sincos(ld d, ld &s, ld &c) {
    const ld d2 = d * d;
    const double e = static_cast<double>(d2);
    // 1/5!, 1/7!, ... and 1/4!, 1/6!, ...
    constexpr double s5 = 1.0 / 120, s7 = s5 / 42, s9 = s7 / 72, s11 = s9 / 110, s13 = s11 / 156,
                     s15 = s13 / 210;
    constexpr double c4 = 1.0 / 24, c6 = c4 / 30, c8 = c6 / 56, c10 = c8 / 90, c12 = c10 / 132,
                     c14 = c12 / 182;
    const double qs = e * (s5 - e * (s7 - e * (s9 - e * (s11 - e * (s13 - e * s15)))));
    const double qc = e * (c4 - e * (c6 - e * (c8 - e * (c10 - e * (c12 - e * c14)))));
    s = d - d * d2 * (ld(1) / 6 - ld(qs));
    c = 1 - d2 * (ld(0.5) - ld(qc));
}

inline void curve(float t, bool stepped, Point *points) {
    // The step of the inner angles for a step of 1 in s.
    static const ld u1 = ld(3.1415);
    static const Step st4 = step_of(ld(4.0) * u1 / ld(1000.0)),
                      st6 = step_of(ld(6.0) * u1 / ld(1000.0)),
                      st8 = step_of(ld(8.0) * u1 / ld(1000.0));
    ld s4 = 0, c4 = 0, s6 = 0, c6 = 0, s8 = 0, c8 = 0;
    ld last = 0;
    ld A[6], last_A[6] = {}, S[6] = {}, C[6] = {}, f[6];
    for (int k = 0; k < kCurvePoints; ++k) {
        const ld s = k % 2 ? last + ld(1) : ld(float(ld(k) + ld(9) * ld(t)));
        const ld u = ld(3.1415) * s;
        // Runs of 50 points, one apart in s, are stepped; a run starts again
        // from direct values, and so does a point whose s is not one more
        // than the last (the float parameter changes binade).
        const bool direct = !stepped || k % 50 == 0 || s - last != ld(1);
        if (direct) {
            xmath::sincos(ld(4.0) * u / ld(1000.0), s4, c4);
            xmath::sincos(ld(6.0) * u / ld(1000.0), s6, c6);
            xmath::sincos(ld(8.0) * u / ld(1000.0), s8, c8);
        } else {
            rotate(s4, c4, st4.s, st4.c);
            rotate(s6, c6, st6.s, st6.c);
            rotate(s8, c8, st8.s, st8.c);
        }
        last = s;
        outer_arguments(u, s4, c4, s6, c6, s8, c8, A);
        // The outer arguments move by small, uneven steps: each is rotated
        // on from the last point's by the step's own small-angle sine and
        // cosine (or taken directly where a run starts, or a step is large).
        for (int j = 0; j < 6; ++j) {
            if (!stepped) {
                f[j] = kOuterSine[j] ? xmath::sin(A[j]) : xmath::cos(A[j]);
                continue;
            }
            const ld d = A[j] - last_A[j];
            if (direct || !(std::fabs(d) <= kSmall)) {
                xmath::sincos(A[j], S[j], C[j]);
            } else {
                ld sd, cd;
                small_sincos(d, sd, cd);
                rotate(S[j], C[j], sd, cd);
            }
            last_A[j] = A[j];
            f[j] = kOuterSine[j] ? S[j] : C[j];
        }
        points[k] = project(f);
    }
}

} // namespace waves
