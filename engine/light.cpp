#include "engine/light.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamped to 0..1; NaN counts as 0.
inline float clamp01(float c) {
    if (!(c >= 0.0f)) return 0.0f;
    return c > 1.0f ? 1.0f : c;
}

// acc = clamp(truncate(byte * factor + acc), 0, 255), with the clamp taken
// before the conversion so that an overbright sum cannot wrap.
inline int accumulate(int acc, uint8_t byte, float factor) {
    const float sum = float(byte) * factor + float(acc);
    if (sum >= 255.0f) return 255;
    return sum > 0.0f ? int(sum) : 0;
}

struct Channels {
    int r, g, b;
};

// Sum of the contributions of every light at point p with normal n. own
// colour: each light's colour; otherwise every light adds `colour`.
Channels gather(const SCENE *scene, const float *p, const float *n, Channels acc,
                const RGBA *colour) {
    for (int i = 0; i < scene->num_spots; ++i) {
        const SPOT *s = scene->spots[i];
        const RGBA c = colour ? *colour : s->colour;
        const float f = spot_factor(n, s);
        acc.r = accumulate(acc.r, c.r, f);
        acc.g = accumulate(acc.g, c.g, f);
        acc.b = accumulate(acc.b, c.b, f);
    }
    for (int i = 0; i < scene->num_omnis; ++i) {
        const OMNI *o = scene->omnis[i];
        const RGBA c = colour ? *colour : o->colour;
        const float k = omni_factor(p, n, o);
        acc.r = accumulate(acc.r, c.r, k);
        acc.g = accumulate(acc.g, c.g, k);
        acc.b = accumulate(acc.b, c.b, k);
    }
    return acc;
}

void centroid(const FACE *face, float *p) {
    p[0] = ((face->va->cam.x + face->vb->cam.x) + face->vc->cam.x) / 3.0f;
    p[1] = ((face->va->cam.y + face->vb->cam.y) + face->vc->cam.y) / 3.0f;
    p[2] = ((face->va->cam.z + face->vb->cam.z) + face->vc->cam.z) / 3.0f;
}

void light_face_with(const SCENE *scene, FACE *face, const RGBA *colour) {
    float p[3];
    centroid(face, p);
    const Channels acc = gather(scene, p, &face->cam_normal.x, Channels{0, 0, 0}, colour);
    const COLOUR &amb = scene->ambient;
    face->colour.r = uint8_t(std::min(amb.r + acc.r, 255));
    face->colour.g = uint8_t(std::min(amb.g + acc.g, 255));
    face->colour.b = uint8_t(std::min(amb.b + acc.b, 255));
}

} // namespace

float spot_factor(const float *n, const SPOT *spot) {
    const long double g = (long double)n[1] * spot->direction[1] +
                          (long double)n[0] * spot->direction[0] +
                          (long double)n[2] * spot->direction[2];
    const float c = clamp01(float(1.0L - g));
    const float a = float((1.0L - c) * 90.0L);
    float f = 0.0f;
    if (a <= spot->hotspot) f = 1.0f;
    if (a >= spot->falloff) f = 0.0f;
    if (spot->hotspot < a && a < spot->falloff)
        f = (spot->falloff - a) / (spot->falloff - spot->hotspot);
    return f;
}

float omni_factor(const float *p, const float *n, const OMNI *omni) {
    const float dx = omni->cam.x - p[0], dy = omni->cam.y - p[1], dz = omni->cam.z - p[2];
    const float len = float(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
    // A point on the light itself has no direction to it: no contribution.
    if (!(len > 0.0f)) return 0.0f;
    // The unit vector from p towards the light, as spot_direction makes it
    // (its length is len, the same rounding of the same sum).
    const float inv_len = 1.0f / len;
    const float e[3] = {dx * inv_len, dy * inv_len, dz * inv_len};
    const float c = clamp01(-(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]));
    return c * (omni->range / len);
}

void light_vertex(const SCENE *scene, VERTEX *vertex) {
    const COLOUR &amb = scene->ambient;
    const Channels acc = gather(scene, &vertex->cam.x, &vertex->cam_normal.x,
                                Channels{amb.r, amb.g, amb.b}, nullptr);
    vertex->lit.r = uint8_t(acc.r);
    vertex->lit.g = uint8_t(acc.g);
    vertex->lit.b = uint8_t(acc.b);
}

void light_face(const SCENE *scene, FACE *face) { light_face_with(scene, face, nullptr); }

void light_face_material(const SCENE *scene, FACE *face) {
    light_face_with(scene, face, &face->material->colour);
}
