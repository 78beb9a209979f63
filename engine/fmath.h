// MATRIX and the point transform of the 3D engine. 32-bit floats throughout;
// every named intermediate is rounded to float when stored.
#pragma once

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

// On a spot record: direction = unit vector from cam_target towards
// cam_position, inv_len = the reciprocal of that vector's length.
struct SPOT;
void spot_direction(SPOT *spot);
