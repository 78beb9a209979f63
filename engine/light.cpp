#include "engine/light.h"

#include "cpu/forms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif
// The AVX2 form is chosen at run time, in a function compiled for it alone.
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace {

// The float whose bits are all ones: a lane's mask for "the face's own
// colour".
inline float all_ones_float() {
    const uint32_t bits = ~0u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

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

// The spotlights' contributions, then the omni lights', at point p with
// normal n. With `colour` every light adds that colour; otherwise each its
// own.
Channels gather_spots(const SCENE *scene, const float *n, Channels acc, const RGBA *colour) {
    for (int i = 0; i < scene->num_spots; ++i) {
        const SPOT *s = scene->spots[i];
        const RGBA c = colour ? *colour : s->colour;
        const float f = spot_factor(n, s);
        acc.r = accumulate(acc.r, c.r, f);
        acc.g = accumulate(acc.g, c.g, f);
        acc.b = accumulate(acc.b, c.b, f);
    }
    return acc;
}

// The same for the omni lights, at p.
Channels gather_omnis(const SCENE *scene, const float *p, const float *n, Channels acc,
                      const RGBA *colour) {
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

Channels gather(const SCENE *scene, const float *p, const float *n, Channels acc,
                const RGBA *colour) {
    return gather_omnis(scene, p, n, gather_spots(scene, n, acc, colour), colour);
}

void centroid(const FACE *face, float *p) {
    p[0] = ((face->va->cam.x + face->vb->cam.x) + face->vc->cam.x) / 3.0f;
    p[1] = ((face->va->cam.y + face->vb->cam.y) + face->vc->cam.y) / 3.0f;
    p[2] = ((face->va->cam.z + face->vb->cam.z) + face->vc->cam.z) / 3.0f;
}

// face->colour from the lights' sum: ambient added, saturating.
void store_face_colour(const SCENE *scene, FACE *face, Channels acc) {
    const COLOUR &amb = scene->ambient;
    face->colour.r = uint8_t(std::min(amb.r + acc.r, 255));
    face->colour.g = uint8_t(std::min(amb.g + acc.g, 255));
    face->colour.b = uint8_t(std::min(amb.b + acc.b, 255));
}

void light_face_with(const SCENE *scene, FACE *face, const RGBA *colour) {
    float p[3];
    centroid(face, p);
    store_face_colour(scene, face,
                      gather(scene, p, &face->cam_normal.x, Channels{0, 0, 0}, colour));
}

#if VELMORA_SSE2
// A group of faces or vertices in lanes, lane j for member j of the group:
// the point (for a face the sums of its centroid's coordinates, divided by 3
// in the lanes), the normal, the material colour's bytes, whether each light
// adds its own colour (all bits set) or the material's (zero), and the sums
// so far (the ambient colour's and the spotlights' for a vertex, the
// spotlights' for a face).
template <int W> struct FACE_LANES {
    alignas(32) float sx[W], sy[W], sz[W];
    alignas(32) float nx[W], ny[W], nz[W];
    alignas(32) float mr[W], mg[W], mb[W];
    alignas(32) float own[W];
    alignas(32) float ar[W], ag[W], ab[W];
};

// Lane j from list[j]; lanes past count are zero and their results unused.
template <int W>
void fill_lanes(const SCENE *scene, FACE_LANES<W> &l, const FACE_LIGHT *list, int count) {
    const float own_bits = all_ones_float();
    for (int j = 0; j < W; ++j) {
        if (j >= count) {
            l.sx[j] = l.sy[j] = l.sz[j] = l.nx[j] = l.ny[j] = l.nz[j] = 0.0f;
            l.mr[j] = l.mg[j] = l.mb[j] = l.own[j] = 0.0f;
            l.ar[j] = l.ag[j] = l.ab[j] = 0.0f;
            continue;
        }
        const FACE *face = list[j].face;
        const VEC4 &a = face->va->cam, &b = face->vb->cam, &c = face->vc->cam;
        l.sx[j] = (a.x + b.x) + c.x;
        l.sy[j] = (a.y + b.y) + c.y;
        l.sz[j] = (a.z + b.z) + c.z;
        l.nx[j] = face->cam_normal.x;
        l.ny[j] = face->cam_normal.y;
        l.nz[j] = face->cam_normal.z;
        const RGBA *colour = list[j].material_colour ? &face->material->colour : nullptr;
        const RGBA m = colour ? *colour : RGBA{0, 0, 0, 0};
        l.mr[j] = float(m.r);
        l.mg[j] = float(m.g);
        l.mb[j] = float(m.b);
        l.own[j] = colour ? 0.0f : own_bits;
        const Channels acc = scene->num_spots == 0 ? Channels{0, 0, 0}
                                                   : gather_spots(scene, &face->cam_normal.x,
                                                                  Channels{0, 0, 0}, colour);
        l.ar[j] = float(acc.r);
        l.ag[j] = float(acc.g);
        l.ab[j] = float(acc.b);
    }
}

template <int W>
void store_lanes(const SCENE *scene, const FACE_LANES<W> &l, const FACE_LIGHT *list, int count) {
    for (int j = 0; j < W && j < count; ++j)
        store_face_colour(scene, list[j].face, Channels{int(l.ar[j]), int(l.ag[j]), int(l.ab[j])});
}

template <int W>
void fill_lanes(const SCENE *scene, FACE_LANES<W> &l, VERTEX *const *list, int count) {
    const float own_bits = all_ones_float();
    const COLOUR &amb = scene->ambient;
    for (int j = 0; j < W; ++j) {
        l.mr[j] = l.mg[j] = l.mb[j] = 0.0f;
        if (j >= count) {
            l.sx[j] = l.sy[j] = l.sz[j] = l.nx[j] = l.ny[j] = l.nz[j] = 0.0f;
            l.own[j] = l.ar[j] = l.ag[j] = l.ab[j] = 0.0f;
            continue;
        }
        const VERTEX *v = list[j];
        l.sx[j] = v->cam.x;
        l.sy[j] = v->cam.y;
        l.sz[j] = v->cam.z;
        l.nx[j] = v->cam_normal.x;
        l.ny[j] = v->cam_normal.y;
        l.nz[j] = v->cam_normal.z;
        l.own[j] = own_bits;
        const Channels acc =
            gather_spots(scene, &v->cam_normal.x, Channels{amb.r, amb.g, amb.b}, nullptr);
        l.ar[j] = float(acc.r);
        l.ag[j] = float(acc.g);
        l.ab[j] = float(acc.b);
    }
}

template <int W>
void store_lanes(const SCENE *, const FACE_LANES<W> &l, VERTEX *const *list, int count) {
    for (int j = 0; j < W && j < count; ++j) {
        list[j]->lit.r = uint8_t(int(l.ar[j]));
        list[j]->lit.g = uint8_t(int(l.ag[j]));
        list[j]->lit.b = uint8_t(int(l.ab[j]));
    }
}

// The omni lights on four faces (CENTROID) or vertices: omni_factor and accumulate lane by lane, by
// the same operations in the same order. The square root of the float sum
// is the correctly rounded one either way (float(sqrt(double(x))) rounds
// twice, harmlessly, as double carries more than 2 x 24 + 2 bits).
template <bool CENTROID> void omni_lanes_sse2(const SCENE *scene, FACE_LANES<4> &l) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), top = _mm_set1_ps(255.0f);
    const __m128 sign = _mm_set1_ps(-0.0f), three = _mm_set1_ps(3.0f);
    __m128 px = _mm_load_ps(l.sx), py = _mm_load_ps(l.sy), pz = _mm_load_ps(l.sz);
    if constexpr (CENTROID) {
        px = _mm_div_ps(px, three);
        py = _mm_div_ps(py, three);
        pz = _mm_div_ps(pz, three);
    }
    const __m128 nx = _mm_load_ps(l.nx), ny = _mm_load_ps(l.ny), nz = _mm_load_ps(l.nz);
    const __m128 own = _mm_load_ps(l.own);
    const __m128 mr = _mm_load_ps(l.mr), mg = _mm_load_ps(l.mg), mb = _mm_load_ps(l.mb);
    __m128 ar = _mm_load_ps(l.ar), ag = _mm_load_ps(l.ag), ab = _mm_load_ps(l.ab);
    auto select = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    auto accumulate = [&](__m128 acc, __m128 byte, __m128 factor) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(byte, factor), acc);
        const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(sum));
        return select(_mm_cmpge_ps(sum, top), top, _mm_and_ps(_mm_cmpgt_ps(sum, zero), whole));
    };
    for (int i = 0; i < scene->num_omnis; ++i) {
        const OMNI *o = scene->omnis[i];
        const __m128 dx = _mm_sub_ps(_mm_set1_ps(o->cam.x), px);
        const __m128 dy = _mm_sub_ps(_mm_set1_ps(o->cam.y), py);
        const __m128 dz = _mm_sub_ps(_mm_set1_ps(o->cam.z), pz);
        const __m128 len = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        const __m128 inv_len = _mm_div_ps(one, len);
        const __m128 ex = _mm_mul_ps(dx, inv_len), ey = _mm_mul_ps(dy, inv_len),
                     ez = _mm_mul_ps(dz, inv_len);
        __m128 c = _mm_xor_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, ex), _mm_mul_ps(ny, ey)), _mm_mul_ps(nz, ez)),
            sign);
        c = _mm_and_ps(c, _mm_cmpge_ps(c, zero));
        c = select(_mm_cmpgt_ps(c, one), one, c);
        const __m128 k = _mm_and_ps(_mm_mul_ps(c, _mm_div_ps(_mm_set1_ps(o->range), len)),
                                    _mm_cmpgt_ps(len, zero));
        ar = accumulate(ar, select(own, _mm_set1_ps(float(o->colour.r)), mr), k);
        ag = accumulate(ag, select(own, _mm_set1_ps(float(o->colour.g)), mg), k);
        ab = accumulate(ab, select(own, _mm_set1_ps(float(o->colour.b)), mb), k);
    }
    _mm_store_ps(l.ar, ar);
    _mm_store_ps(l.ag, ag);
    _mm_store_ps(l.ab, ab);
}
#endif

#if VELMORA_AVX2
// Where eight lanes of each quantity of FACE_LANES are: the sums so far are
// read from ar, ag, ab and the results written there.
struct LANE_ARRAYS {
    const float *sx, *sy, *sz, *nx, *ny, *nz, *mr, *mg, *mb, *own;
    float *ar, *ag, *ab;
};

// The same on eight faces or vertices.
template <bool CENTROID> AVX2_FN void omni_lanes_avx2(const SCENE *scene, const LANE_ARRAYS &l) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 top = _mm256_set1_ps(255.0f), sign = _mm256_set1_ps(-0.0f);
    const __m256 three = _mm256_set1_ps(3.0f);
    __m256 px = _mm256_load_ps(l.sx), py = _mm256_load_ps(l.sy), pz = _mm256_load_ps(l.sz);
    if constexpr (CENTROID) {
        px = _mm256_div_ps(px, three);
        py = _mm256_div_ps(py, three);
        pz = _mm256_div_ps(pz, three);
    }
    const __m256 nx = _mm256_load_ps(l.nx), ny = _mm256_load_ps(l.ny), nz = _mm256_load_ps(l.nz);
    const __m256 own = _mm256_load_ps(l.own);
    const __m256 mr = _mm256_load_ps(l.mr), mg = _mm256_load_ps(l.mg), mb = _mm256_load_ps(l.mb);
    __m256 ar = _mm256_load_ps(l.ar), ag = _mm256_load_ps(l.ag), ab = _mm256_load_ps(l.ab);
    for (int i = 0; i < scene->num_omnis; ++i) {
        const OMNI *o = scene->omnis[i];
        const __m256 dx = _mm256_sub_ps(_mm256_set1_ps(o->cam.x), px);
        const __m256 dy = _mm256_sub_ps(_mm256_set1_ps(o->cam.y), py);
        const __m256 dz = _mm256_sub_ps(_mm256_set1_ps(o->cam.z), pz);
        const __m256 len = _mm256_sqrt_ps(_mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz)));
        const __m256 inv_len = _mm256_div_ps(one, len);
        const __m256 ex = _mm256_mul_ps(dx, inv_len), ey = _mm256_mul_ps(dy, inv_len),
                     ez = _mm256_mul_ps(dz, inv_len);
        __m256 c =
            _mm256_xor_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, ex), _mm256_mul_ps(ny, ey)),
                                        _mm256_mul_ps(nz, ez)),
                          sign);
        c = _mm256_and_ps(c, _mm256_cmp_ps(c, zero, _CMP_GE_OQ));
        c = _mm256_blendv_ps(c, one, _mm256_cmp_ps(c, one, _CMP_GT_OQ));
        const __m256 k =
            _mm256_and_ps(_mm256_mul_ps(c, _mm256_div_ps(_mm256_set1_ps(o->range), len)),
                          _mm256_cmp_ps(len, zero, _CMP_GT_OQ));
        const __m256 lights[3] = {_mm256_set1_ps(float(o->colour.r)),
                                  _mm256_set1_ps(float(o->colour.g)),
                                  _mm256_set1_ps(float(o->colour.b))};
        const __m256 mats[3] = {mr, mg, mb};
        __m256 *accs[3] = {&ar, &ag, &ab};
        for (int ch = 0; ch < 3; ++ch) {
            const __m256 byte = _mm256_blendv_ps(mats[ch], lights[ch], own);
            const __m256 sum = _mm256_add_ps(_mm256_mul_ps(byte, k), *accs[ch]);
            const __m256 whole = _mm256_round_ps(sum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            *accs[ch] = _mm256_blendv_ps(_mm256_and_ps(whole, _mm256_cmp_ps(sum, zero, _CMP_GT_OQ)),
                                         top, _mm256_cmp_ps(sum, top, _CMP_GE_OQ));
        }
    }
    _mm256_store_ps(l.ar, ar);
    _mm256_store_ps(l.ag, ag);
    _mm256_store_ps(l.ab, ab);
}
#endif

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

namespace {

// Groups of eight or four in lanes where the vector loops run, the rest (or
// all) one at a time by `one`.
template <bool CENTROID, class Item, class One>
void light_all([[maybe_unused]] const SCENE *scene, const Item *list, int count, One one) {
    int i = 0;
#if VELMORA_SSE2
    if (vector_loops && scene->num_omnis > 0) {
#if VELMORA_AVX2
        if (use_avx2) {
            FACE_LANES<8> l;
            for (; i < count; i += 8) {
                fill_lanes(scene, l, list + i, count - i);
                omni_lanes_avx2<CENTROID>(scene,
                                          LANE_ARRAYS{l.sx, l.sy, l.sz, l.nx, l.ny, l.nz, l.mr,
                                                      l.mg, l.mb, l.own, l.ar, l.ag, l.ab});
                store_lanes(scene, l, list + i, count - i);
            }
        }
#endif
        FACE_LANES<4> l;
        for (; i < count; i += 4) {
            fill_lanes(scene, l, list + i, count - i);
            omni_lanes_sse2<CENTROID>(scene, l);
            store_lanes(scene, l, list + i, count - i);
        }
    }
#endif
    for (; i < count; ++i) one(list[i]);
}

} // namespace

void light_faces(const SCENE *scene, const FACE_LIGHT *list, int count) {
    light_all<true>(scene, list, count, [scene](const FACE_LIGHT &f) {
        light_face_with(scene, f.face, f.material_colour ? &f.face->material->colour : nullptr);
    });
}

void light_vertices(const SCENE *scene, VERTEX *const *list, int count) {
    light_all<false>(scene, list, count, [scene](VERTEX *v) { light_vertex(scene, v); });
}

#if VELMORA_AVX2
namespace {

// min(int(sum) + ambient, 255) on eight lanes.
AVX2_FN inline __m256i saturated(const float *sum, __m256i ambient) {
    return _mm256_min_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(_mm256_load_ps(sum)), ambient),
                            _mm256_set1_epi32(255));
}

// store_face_colour for every member, eight at a time: the sums (whole, 0 to
// 255) with the ambient colour added and saturated in lanes, then each
// face's three bytes in one word with its fourth byte.
AVX2_FN void store_batch_colours(const SCENE *scene, const FACE_BATCH &b) {
    const COLOUR &amb = scene->ambient;
    const __m256i ar = _mm256_set1_epi32(amb.r), ag = _mm256_set1_epi32(amb.g),
                  ab = _mm256_set1_epi32(amb.b);
    alignas(32) uint32_t words[FACE_BATCH::SIZE];
    for (int j = 0; j < b.count; j += 8) {
        const __m256i word = _mm256_or_si256(
            _mm256_or_si256(saturated(b.ab + j, ab), _mm256_slli_epi32(saturated(b.ag + j, ag), 8)),
            _mm256_slli_epi32(saturated(b.ar + j, ar), 16));
        _mm256_store_si256(reinterpret_cast<__m256i *>(words + j), word);
    }
    for (int j = 0; j < b.count; ++j) {
        RGBA &c = b.face[j]->colour;
        uint32_t old;
        std::memcpy(&old, &c, 4);
        const uint32_t w = (old & 0xFF000000u) | words[j];
        std::memcpy(&c, &w, 4);
    }
}

} // namespace
#endif

void light_face_batch(const SCENE *scene, FACE_BATCH &b) {
    const int count = b.count;
    const float own_bits = all_ones_float();
    // Each member's colour choice and its spotlights' sums, as fill_lanes
    // takes them.
    for (int j = 0; j < count; ++j) {
        const FACE *face = b.face[j];
        const RGBA *colour = b.material_colour[j] ? &face->material->colour : nullptr;
        const RGBA m = colour ? *colour : RGBA{0, 0, 0, 0};
        b.mr[j] = float(m.r);
        b.mg[j] = float(m.g);
        b.mb[j] = float(m.b);
        b.own[j] = colour ? 0.0f : own_bits;
        const float n[3] = {b.nx[j], b.ny[j], b.nz[j]};
        const Channels acc = scene->num_spots == 0
                                 ? Channels{0, 0, 0}
                                 : gather_spots(scene, n, Channels{0, 0, 0}, colour);
        b.ar[j] = float(acc.r);
        b.ag[j] = float(acc.g);
        b.ab[j] = float(acc.b);
    }
    int i = 0;
#if VELMORA_AVX2
    if (vector_loops && use_avx2) {
        // The last group's unused lanes are zero; their results are unused.
        for (int j = count; j < FACE_BATCH::SIZE && j % 8 != 0; ++j)
            for (float *a :
                 {b.sx, b.sy, b.sz, b.nx, b.ny, b.nz, b.mr, b.mg, b.mb, b.own, b.ar, b.ag, b.ab})
                a[j] = 0.0f;
        for (; i < count; i += 8)
            omni_lanes_avx2<true>(scene,
                                  LANE_ARRAYS{b.sx + i, b.sy + i, b.sz + i, b.nx + i, b.ny + i,
                                              b.nz + i, b.mr + i, b.mg + i, b.mb + i, b.own + i,
                                              b.ar + i, b.ag + i, b.ab + i});
        store_batch_colours(scene, b);
        return;
    }
#endif
    // Otherwise one at a time, by the operations of gather on the centroid.
    for (; i < count; ++i) {
        const RGBA *colour = b.material_colour[i] ? &b.face[i]->material->colour : nullptr;
        const float p[3] = {b.sx[i] / 3.0f, b.sy[i] / 3.0f, b.sz[i] / 3.0f};
        const float n[3] = {b.nx[i], b.ny[i], b.nz[i]};
        const Channels acc =
            gather_omnis(scene, p, n, Channels{int(b.ar[i]), int(b.ag[i]), int(b.ab[i])}, colour);
        b.ar[i] = float(acc.r), b.ag[i] = float(acc.g), b.ab[i] = float(acc.b);
    }
    for (int j = 0; j < count; ++j)
        store_face_colour(scene, b.face[j], Channels{int(b.ar[j]), int(b.ag[j]), int(b.ab[j])});
}
