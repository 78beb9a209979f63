// MATRIX and the point transform of the 3D engine. 32-bit floats throughout;
// every named intermediate is rounded to float when stored.
#pragma once
#include "cpu/forms.h"

#if VELMORA_SSE2
#include <xmmintrin.h>
#endif

// Three floats and a fourth word that no computation reads.
struct VEC4 {
    float x, y, z, w;
};

// Element (row r, column c) at m[4r + c]. The 3x3 part acts on row vectors;
// the translation sits in column 3. `pair` is valid after matrix_prepare.
class MATRIX {
  public:
    float m[16];
    float pair[3];
    MATRIX(); // identity; pair left unset
};

void matrix_identity(MATRIX &mat);
void matrix_rotate_x(MATRIX &mat, float angle);
void matrix_rotate_y(MATRIX &mat, float angle);
void matrix_rotate_z(MATRIX &mat, float angle);
void matrix_scale(MATRIX &mat, VEC4 v);     // sets m[0], m[5], m[10] only
void matrix_translate(MATRIX &mat, VEC4 v); // sets m[3], m[7], m[11] only
MATRIX matrix_multiply(const MATRIX &a, const MATRIX &b);
void matrix_prepare(MATRIX &mat);

// The pair form: seven multiplications per point. Its rounding is what the
// renderer draws, so the operation order is fixed. Reads only x, y, z.
inline void transform_point(const MATRIX &mat, const float *p, float *q) {
    const float x = p[0], y = p[1], z = p[2];
    const float t = x * y;
    const float *m = mat.m;
    float r;
    r = (m[0] + y) * (m[4] + x);
    r = r + m[8] * z;
    r = r - mat.pair[0];
    r = r - t;
    const float qx = r + m[3];
    r = (m[1] + y) * (m[5] + x);
    r = r + m[9] * z;
    r = r - mat.pair[1];
    r = r - t;
    const float qy = r + m[7];
    r = (m[2] + y) * (m[6] + x);
    r = r + m[10] * z;
    r = r - mat.pair[2];
    r = r - t;
    const float qz = r + m[11];
    q[0] = qx;
    q[1] = qy;
    q[2] = qz;
}

inline VEC4 transform_point(const MATRIX &mat, VEC4 p) {
    VEC4 q = p;
    transform_point(mat, &p.x, &q.x);
    return q;
}

// Four floats operated on lane by lane: an SSE register on x86, plain
// floats elsewhere. Each lane is rounded as a float operation on its own.
#if VELMORA_SSE2
using F4 = __m128;
inline F4 f4_set(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
inline F4 f4_load(const float *p) { return _mm_loadu_ps(p); }
inline void f4_store(float *p, F4 v) { _mm_storeu_ps(p, v); }
inline F4 f4_add(F4 a, F4 b) { return _mm_add_ps(a, b); }
inline F4 f4_sub(F4 a, F4 b) { return _mm_sub_ps(a, b); }
inline F4 f4_mul(F4 a, F4 b) { return _mm_mul_ps(a, b); }
template <int K> inline F4 f4_splat(F4 v) { return _mm_shuffle_ps(v, v, K * 0x55); }
#else
struct F4 {
    float v[4];
};
inline F4 f4_set(float a, float b, float c, float d) { return F4{{a, b, c, d}}; }
inline F4 f4_load(const float *p) { return F4{{p[0], p[1], p[2], p[3]}}; }
inline void f4_store(float *p, F4 v) {
    for (int k = 0; k < 4; ++k) p[k] = v.v[k];
}
inline F4 f4_add(F4 a, F4 b) {
    return F4{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline F4 f4_sub(F4 a, F4 b) {
    return F4{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline F4 f4_mul(F4 a, F4 b) {
    return F4{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
template <int K> inline F4 f4_splat(F4 v) { return F4{{v.v[K], v.v[K], v.v[K], v.v[K]}}; }
#endif

// The pair form on four lanes: lane c of the result is component c of
// transform_point, by the same operations in the same order, so the bits are
// the same. Lane 3 carries nothing. For loops that transform many points by
// one matrix: the matrix is laid out in lanes once.
struct LANE_MATRIX {
    F4 row0, row1, row2; // m[0..2], m[4..6], m[8..10]
    F4 pair, move;       // pair[0..2]; m[3], m[7], m[11]
};

inline LANE_MATRIX lane_matrix(const MATRIX &mat) {
    const float *m = mat.m;
    return LANE_MATRIX{f4_set(m[0], m[1], m[2], 0.0f), f4_set(m[4], m[5], m[6], 0.0f),
                       f4_set(m[8], m[9], m[10], 0.0f),
                       f4_set(mat.pair[0], mat.pair[1], mat.pair[2], 0.0f),
                       f4_set(m[3], m[7], m[11], 0.0f)};
}

inline F4 transform_lanes(const LANE_MATRIX &m, F4 p) {
    const F4 x = f4_splat<0>(p), y = f4_splat<1>(p), z = f4_splat<2>(p);
    const F4 t = f4_mul(x, y);
    F4 r = f4_mul(f4_add(m.row0, y), f4_add(m.row1, x));
    r = f4_add(r, f4_mul(m.row2, z));
    r = f4_sub(r, m.pair);
    r = f4_sub(r, t);
    return f4_add(r, m.move);
}

// On a spot record: direction = unit vector from cam_target towards
// cam_position, inv_len = the reciprocal of that vector's length.
struct SPOT;
void spot_direction(SPOT *spot);
