// MATRIX and the point transform of the 3D engine. 32-bit floats throughout;
// every named intermediate is rounded to float when stored.
#pragma once

#include <xmmintrin.h>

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

// The pair form on the lanes of an SSE vector: lane c of the result is
// component c of transform_point, by the same operations in the same order,
// so the bits are the same. Lane 3 carries nothing. For loops that transform
// many points by one matrix: the matrix is packed once.
struct PACKED_MATRIX {
    __m128 row0, row1, row2; // m[0..2], m[4..6], m[8..10]
    __m128 pair, move;       // pair[0..2]; m[3], m[7], m[11]
};

inline PACKED_MATRIX pack_matrix(const MATRIX &mat) {
    const float *m = mat.m;
    return PACKED_MATRIX{_mm_setr_ps(m[0], m[1], m[2], 0.0f), _mm_setr_ps(m[4], m[5], m[6], 0.0f),
                         _mm_setr_ps(m[8], m[9], m[10], 0.0f),
                         _mm_setr_ps(mat.pair[0], mat.pair[1], mat.pair[2], 0.0f),
                         _mm_setr_ps(m[3], m[7], m[11], 0.0f)};
}

inline __m128 transform_packed(const PACKED_MATRIX &m, __m128 p) {
    const __m128 x = _mm_shuffle_ps(p, p, 0x00), y = _mm_shuffle_ps(p, p, 0x55),
                 z = _mm_shuffle_ps(p, p, 0xAA);
    const __m128 t = _mm_mul_ps(x, y);
    __m128 r = _mm_mul_ps(_mm_add_ps(m.row0, y), _mm_add_ps(m.row1, x));
    r = _mm_add_ps(r, _mm_mul_ps(m.row2, z));
    r = _mm_sub_ps(r, m.pair);
    r = _mm_sub_ps(r, t);
    return _mm_add_ps(r, m.move);
}

// On a spot record: direction = unit vector from cam_target towards
// cam_position, inv_len = the reciprocal of that vector's length.
struct SPOT;
void spot_direction(SPOT *spot);
