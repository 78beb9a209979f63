/*
 * Builds the engine's matrices and the direction of spot records. The rotation functions reset the
 * whole matrix, while matrix_scale and matrix_translate overwrite three elements each, so a
 * rotation must come before a translation on the same matrix. matrix_prepare has to follow the
 * last change to the first two rows, or transform_point works with stale products.
 */
#include "engine/fmath.h"

#include "engine/scene.h"

#include <cmath>

MATRIX::MATRIX() { matrix_identity(*this); }

void matrix_identity(MATRIX &mat) {
    for (int i = 0; i < 16; ++i) mat.m[i] = 0.0f;
    mat.m[0] = mat.m[5] = mat.m[10] = mat.m[15] = 1.0f;
}

// Sine and cosine at full precision, then rounded to float.
static void sincos_f(float angle, float &s, float &c) {
    s = float(std::sin(double(angle)));
    c = float(std::cos(double(angle)));
}

void matrix_rotate_x(MATRIX &mat, float angle) {
    float s, c;
    sincos_f(angle, s, c);
    matrix_identity(mat);
    // Points are row vectors, so a quarter turn takes (0, 1, 0) to (0, 0, -1).
    mat.m[5] = c;
    mat.m[6] = -s;
    mat.m[9] = s;
    mat.m[10] = c;
}

void matrix_rotate_y(MATRIX &mat, float angle) {
    float s, c;
    sincos_f(angle, s, c);
    matrix_identity(mat);
    mat.m[0] = c;
    mat.m[2] = s;
    mat.m[8] = -s;
    mat.m[10] = c;
}

void matrix_rotate_z(MATRIX &mat, float angle) {
    float s, c;
    sincos_f(angle, s, c);
    matrix_identity(mat);
    mat.m[0] = c;
    mat.m[1] = -s;
    mat.m[4] = s;
    mat.m[5] = c;
}

// Replaces the diagonal rather than multiplying it, so a rotation already there would lose its
// cosines.
void matrix_scale(MATRIX &mat, VEC4 v) {
    mat.m[0] = v.x;
    mat.m[5] = v.y;
    mat.m[10] = v.z;
}

void matrix_translate(MATRIX &mat, VEC4 v) {
    mat.m[3] = v.x;
    mat.m[7] = v.y;
    mat.m[11] = v.z;
}

MATRIX matrix_multiply(const MATRIX &a, const MATRIX &b) {
    MATRIX c;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            float sum = 0.0f;
            for (int j = 0; j < 4; ++j) sum = sum + a.m[4 * i + j] * b.m[4 * j + k];
            c.m[4 * i + k] = sum;
        }
    return c;
}

void matrix_prepare(MATRIX &mat) {
    // (m[0] + y) * (m[4] + x) expands to the wanted m[0] * x + m[4] * y plus this product and x *
    // y, which transform_point subtracts.
    mat.pair[0] = mat.m[0] * mat.m[4];
    mat.pair[1] = mat.m[1] * mat.m[5];
    mat.pair[2] = mat.m[2] * mat.m[6];
}

void spot_direction(SPOT *spot) {
    const float dx = spot->cam_position.x - spot->cam_target.x;
    const float dy = spot->cam_position.y - spot->cam_target.y;
    const float dz = spot->cam_position.z - spot->cam_target.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    // Position and target must differ, or sq is 0 and there is no direction. A distance of 4 gives
    // sq = 16 and inv_len = 0.25.
    spot->inv_len = 1.0f / float(std::sqrt(double(sq)));
    spot->direction[0] = dx * spot->inv_len;
    spot->direction[1] = dy * spot->inv_len;
    spot->direction[2] = dz * spot->inv_len;
}
