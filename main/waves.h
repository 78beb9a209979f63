// The add scene's two wave formulas: the wobble that scales the ball's
// vertices every frame, and the line curve over it. Both evaluate hundreds
// of extended-precision sines and cosines of arguments that advance by a
// fixed step, so each comes in two forms:
// - direct: every sine and cosine from its own argument (xmath);
// - stepped: a run of arguments one step apart is seeded with one direct
//   pair and advanced by rotating (sin, cos) through the step. The rotation
//   lands within a few units in the last place of long double of the direct
//   value, far below what the stored floats and truncated ints resolve;
//   both forms give the same stored results over every frame of the show at
//   30, 60 and 144 frames a second (checked frame by frame).
// `stepped` chooses; the demo steps unless it runs --plain.
#pragma once

#include "engine/scene.h"
#include "main/xmath.h"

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

// One point from the inner pairs of a4 = 4u/1000, a6 and a8 (u = 3.1415 s).
inline Point curve_point(ld u, ld s4, ld c4, ld s6, ld c6, ld s8, ld c8) {
    using xmath::cos;
    using xmath::sin;
    const ld a4 = ld(4.0) * u / ld(1000.0), a6 = ld(6.0) * u / ld(1000.0);
    const ld X = ld(180.0) * cos(a4 - s6) * sin(c8 + ld(10.0) * u / ld(1000.0));
    const ld Y = ld(130.0) * cos(a6 - s4) * cos(c4 + ld(14.0) * u / ld(1000.0));
    const ld Z = ld(100.0) * sin(a6 - s8) * cos(c6 + ld(8.0) * u / ld(1000.0));
    return Point{int(ld(256.0) * X / (Z + ld(200.0)) + ld(200.0)),
                 int(ld(256.0) * Y / (Z + ld(200.0)) + ld(150.0))};
}

inline void curve(float t, bool stepped, Point *points) {
    // The step of the inner angles for a step of 1 in s.
    static const ld u1 = ld(3.1415);
    static const Step st4 = step_of(ld(4.0) * u1 / ld(1000.0)),
                      st6 = step_of(ld(6.0) * u1 / ld(1000.0)),
                      st8 = step_of(ld(8.0) * u1 / ld(1000.0));
    ld s4 = 0, c4 = 0, s6 = 0, c6 = 0, s8 = 0, c8 = 0;
    ld last = 0;
    for (int k = 0; k < kCurvePoints; ++k) {
        const ld s = k % 2 ? last + ld(1) : ld(float(ld(k) + ld(9) * ld(t)));
        const ld u = ld(3.1415) * s;
        // Runs of 50 points, one apart in s, are stepped; a run starts again
        // from direct values, and so does a point whose s is not one more
        // than the last (the float parameter changes binade).
        if (!stepped || k % 50 == 0 || s - last != ld(1)) {
            xmath::sincos(ld(4.0) * u / ld(1000.0), s4, c4);
            xmath::sincos(ld(6.0) * u / ld(1000.0), s6, c6);
            xmath::sincos(ld(8.0) * u / ld(1000.0), s8, c8);
        } else {
            rotate(s4, c4, st4.s, st4.c);
            rotate(s6, c6, st6.s, st6.c);
            rotate(s8, c8, st8.s, st8.c);
        }
        last = s;
        points[k] = curve_point(u, s4, c4, s6, c6, s8, c8);
    }
}

} // namespace waves
