#include "engine/render.h"

#include "engine/clip.h"
#include "engine/error.h"
#include "engine/light.h"
#include "engine/raster.h"
#include "engine/screen.h"
#include "engine/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The AVX2 forms are chosen at run time, in functions compiled for it alone.
#if VELMORA_AVX2
#include "engine/soa8.h"
#include <immintrin.h>
#endif

namespace {

inline float dot3(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void normalise(float *v) {
    const float inv = 1.0f / float(std::sqrt(double(dot3(v, v))));
    v[0] = v[0] * inv;
    v[1] = v[1] * inv;
    v[2] = v[2] * inv;
}

inline bool finite_corner(const float *p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The fillers take corners on the target. Clipped corners project onto it up
// to float rounding, which near the eye reaches a few pixels, and corners of
// a camera other than the frustum's can land anywhere: such corners are put
// on the target's border. A corner without a position (NaN) is refused.
inline bool onto_target(SCREEN_VERTEX &s) {
    if (std::isnan(s.x) || std::isnan(s.y)) return false;
    s.x = std::clamp(s.x, 0.0f, float(SCREEN_W));
    s.y = std::clamp(s.y, 0.0f, float(SCREEN_H));
    return true;
}

using ClipFn = POLYGON *(*)(POLYGON *, PLANE);

ClipFn clip_variant(const MATERIAL *material) {
    switch (material ? material->type : 0) {
    case MAT_TEXTURE:
        return clip_polygon_uv;
    case MAT_ENVMAP:
    case MAT_LIT_TEXTURE:
        return clip_polygon_normal;
    case MAT_CLIP_ONLY:
        return clip_polygon_normal_uv;
    default:
        return clip_polygon;
    }
}

// Types that draw triangles, and those among them whose drawer walks depth in
// 16.16.
bool draws_faces(int type) { return type != MAT_PARTICLES && material_draws(type); }

bool fixed_point_depth(int type) {
    switch (type) {
    case MAT_METAL:
    case MAT_FLAT:
    case MAT_TEXTURE:
    case MAT_ENVMAP:
    case MAT_SOLID:
    case MAT_LIT_TEXTURE:
        return true;
    default:
        return false;
    }
}

// Face corners are set up with the fields their material's clipping variant
// carries.
void fill_polygon(POLYGON *poly, const FACE &face, int type) {
    const VERTEX *v[3] = {face.va, face.vb, face.vc};
    const bool uv = type == MAT_TEXTURE || type == MAT_CLIP_ONLY;
    const bool normal = type == MAT_ENVMAP || type == MAT_LIT_TEXTURE || type == MAT_CLIP_ONLY;
    for (int k = 0; k < 3; ++k) {
        VERTEX &r = poly->records[k];
        r.pos = v[k]->cam;
        if (uv) {
            r.u = v[k]->u;
            r.v = v[k]->v;
        }
        if (normal) {
            r.normal[0] = v[k]->cam_normal.x;
            r.normal[1] = v[k]->cam_normal.y;
            r.normal[2] = v[k]->cam_normal.z;
        }
    }
    poly->count = 3;
}

// Relaxation: each vertex becomes the mean of its own camera-space position
// counted once and once more for every face corner that refers to it. The
// sums are exact in double precision, so the mean returns the position itself.
void relax(OBJECT *object) {
    static std::vector<int> refs; // grows only for a larger object
    if (int(refs.size()) < object->num_vertices) refs.resize(size_t(object->num_vertices));
    for (int i = 0; i < object->num_vertices; ++i) refs[size_t(i)] = 1;
    for (int f = 0; f < object->num_faces; ++f) {
        const FACE &face = object->faces[f];
        for (int idx : {face.a, face.b, face.c})
            if (idx >= 0 && idx < object->num_vertices) ++refs[size_t(idx)];
    }
    for (int i = 0; i < object->num_vertices; ++i) {
        VEC4 &c = object->vertices[i].cam;
        const double n = refs[size_t(i)];
        c.x = float(double(c.x) * n / n);
        c.y = float(double(c.y) * n / n);
        c.z = float(double(c.z) * n / n);
    }
}

struct FRAME {
    SCENE *scene;
    RGBA *target;
    float persp; // the camera's factor, truncated
};

void project(SCREEN_VERTEX &s, const VERTEX &r, float persp) {
    const float k = persp / r.pos.z;
    s.x = r.pos.x * k + SCREEN_CX;
    s.y = r.pos.y * k + SCREEN_CY;
    s.z = r.pos.z;
}

// A corner's normal: a clipped polygon's record carries it in normal, a mesh
// vertex in cam_normal.
template <bool RECORD> const float *corner_normal(const VERTEX &r) {
    if constexpr (RECORD)
        return r.normal;
    else
        return &r.cam_normal.x;
}

// The drawer of the face's material on three corners on the target, with the
// corner records ra, rb, rc (texture bytes, normals). The face's light is
// taken unless lit says it was, and lit is set.
template <bool RECORD>
void draw_corners(const FRAME &fr, FACE &face, SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c,
                  const VERTEX &ra, const VERTEX &rb, const VERTEX &rc, bool &lit) {
    MATERIAL *mat = face.material;
    switch (mat->type) {
    case MAT_WIREFRAME: {
        // Depths beyond the integer range cannot be stored in zbuffer.
        if (!(a.z < 2147483520.0f && b.z < 2147483520.0f && c.z < 2147483520.0f)) return;
        const int ax = int(a.x), ay = int(a.y), az = int(a.z);
        const int bx = int(b.x), by = int(b.y), bz = int(b.z);
        const int cx = int(c.x), cy = int(c.y), cz = int(c.z);
        if (face.edge_flags & 4) draw_line_z(ax, ay, az, bx, by, bz, mat->colour, fr.target);
        if (face.edge_flags & 2) draw_line_z(bx, by, bz, cx, cy, cz, mat->colour, fr.target);
        if (face.edge_flags & 1) draw_line_z(cx, cy, cz, ax, ay, az, mat->colour, fr.target);
        break;
    }
    case MAT_METAL:
        if (!lit) light_face_material(fr.scene, &face);
        lit = true;
        tri_flat_z(&a, &b, &c, face.colour, fr.target);
        break;
    case MAT_FLAT:
        if (!lit) light_face(fr.scene, &face);
        lit = true;
        tri_flat_z(&a, &b, &c, face.colour, fr.target);
        break;
    case MAT_TEXTURE:
        a.u = float(ra.u), a.v = float(ra.v);
        b.u = float(rb.u), b.v = float(rb.v);
        c.u = float(rc.u), c.v = float(rc.v);
        tri_texture_z(&a, &b, &c, mat->texture, fr.target);
        break;
    case MAT_ENVMAP: {
        const float *na = corner_normal<RECORD>(ra), *nb = corner_normal<RECORD>(rb),
                    *nc = corner_normal<RECORD>(rc);
        a.u = 127.0f * na[0] + 128.0f, a.v = 127.0f * na[1] + 128.0f;
        b.u = 127.0f * nb[0] + 128.0f, b.v = 127.0f * nb[1] + 128.0f;
        c.u = 127.0f * nc[0] + 128.0f, c.v = 127.0f * nc[1] + 128.0f;
        tri_texture_z(&a, &b, &c, mat->texture, fr.target);
        break;
    }
    case MAT_SOLID:
        tri_flat_z(&a, &b, &c, mat->colour, fr.target);
        break;
    case MAT_ADDITIVE:
        if (!lit) light_face_material(fr.scene, &face);
        lit = true;
        tri_additive(&a, &b, &c, face.colour, fr.target);
        break;
    case MAT_LIT_TEXTURE:
        // The light ramp comes from the face's own vertices, va for A, vb
        // for B and vc for C, whether or not the face was clipped.
        if (!lit) {
            light_vertex(fr.scene, face.va);
            light_vertex(fr.scene, face.vb);
            light_vertex(fr.scene, face.vc);
        }
        lit = true;
        a.u = a.v = float(255 - face.va->lit.g);
        b.u = b.v = float(255 - face.vb->lit.g);
        c.u = c.v = float(255 - face.vc->lit.g);
        tri_texture_z(&a, &b, &c, mat->texture, fr.target);
        break;
    case MAT_SOLID_NO_DEPTH:
        tri_flat(&a, &b, &c, mat->colour, fr.target);
        break;
    default:
        break;
    }
}

// One fan triangle of a clipped face: projection, back-face test, lighting
// (once per face), drawer.
void draw_triangle(const FRAME &fr, FACE &face, const VERTEX &ra, const VERTEX &rb,
                   const VERTEX &rc, bool &lit) {
    // A corner at or behind the eye, or not finite, has no projection.
    if (!(ra.pos.z > 0.0f && rb.pos.z > 0.0f && rc.pos.z > 0.0f)) return;
    if (!finite_corner(&ra.pos.x) || !finite_corner(&rb.pos.x) || !finite_corner(&rc.pos.x)) return;
    SCREEN_VERTEX a, b, c;
    project(a, ra, fr.persp);
    project(b, rb, fr.persp);
    project(c, rc, fr.persp);

    // Facing is judged on the projected corners before any is moved.
    if (!face.material->two_sided) {
        const float e = (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
        if (e < 0.0f) return;
    }
    if (!onto_target(a) || !onto_target(b) || !onto_target(c)) return;
    draw_corners<true>(fr, face, a, b, c, ra, rb, rc, lit);
}

// One object's matrices (scale, translation, rotation, normals, and the view)
// and the transforms built on them. With the vector loops the matrices are
// laid out in lanes once and each point is transformed in the lanes of one
// vector, with the same bits as the scalar form used otherwise.
struct OBJECT_TRANSFORM {
    MATRIX S, T, R, N, V;
    LANE_MATRIX lS, lT, lR, lN, lV;
    VEC4 pivot;
    F4 lpivot; // the pivot in lanes, lane 3 zero
    bool vector;

    // Model space to camera space about the pivot; the fourth word of the
    // position comes through unchanged.
    VEC4 to_camera(const VEC4 &pos) const {
        VEC4 q;
        if (vector) {
            const F4 d = f4_sub(f4_load(&pos.x), lpivot);
            const F4 c = f4_add(transform_lanes(lS, transform_lanes(lR, d)), lpivot);
            f4_store(&q.x, transform_lanes(lV, transform_lanes(lT, c)));
        } else {
            VEC4 c = transform_point(S, transform_point(R, VEC4{pos.x - pivot.x, pos.y - pivot.y,
                                                                pos.z - pivot.z, 0.0f}));
            c = VEC4{c.x + pivot.x, c.y + pivot.y, c.z + pivot.z, 0.0f};
            q = transform_point(V, transform_point(T, c));
        }
        q.w = pos.w;
        return q;
    }

    // Normals are three floats followed by a fourth (inv_len) that lane 3
    // reads and nothing uses.
    void to_camera_normal(const float *n, VEC4 &out) const {
        VEC4 q;
        if (vector)
            f4_store(&q.x, transform_lanes(lN, f4_load(n)));
        else
            transform_point(N, n, &q.x);
        out.x = q.x, out.y = q.y, out.z = q.z;
    }
};

OBJECT_TRANSFORM object_transform(const OBJECT *obj, const MATRIX &V, const MATRIX &view_rot) {
    OBJECT_TRANSFORM xf;
    MATRIX Rx, Ry, Rz;
    matrix_rotate_x(Rx, obj->rotation.x);
    matrix_rotate_y(Ry, obj->rotation.y);
    matrix_rotate_z(Rz, obj->rotation.z);
    matrix_scale(xf.S, obj->scale);
    matrix_translate(xf.T, obj->position);
    xf.R = matrix_multiply(matrix_multiply(Rx, Ry), Rz);
    xf.N = matrix_multiply(xf.R, view_rot);
    matrix_prepare(xf.S);
    matrix_prepare(xf.T);
    matrix_prepare(xf.R);
    matrix_prepare(xf.N);
    xf.V = V;
    xf.lS = lane_matrix(xf.S);
    xf.lT = lane_matrix(xf.T);
    xf.lR = lane_matrix(xf.R);
    xf.lN = lane_matrix(xf.N);
    xf.lV = lane_matrix(xf.V);
    xf.pivot = obj->pivot;
    xf.lpivot = f4_set(obj->pivot.x, obj->pivot.y, obj->pivot.z, 0.0f);
    xf.vector = vector_loops;
    return xf;
}

enum class BOX { OUTSIDE, CROSSING, INSIDE };

// The bounding box's twelve faces against the five frustum planes: all
// outside skips the object, all inside lets its faces skip clipping.
BOX box_test(const SCENE *scene, OBJECT *box, const OBJECT_TRANSFORM &xf, POLYGON *poly) {
    for (int i = 0; i < box->num_vertices; ++i)
        box->vertices[i].cam = xf.to_camera(box->vertices[i].pos);
    int outside = 0, inside = 0, total = 0;
    for (int f = 0; f < box->num_faces; ++f) {
        const FACE &bf = box->faces[f];
        poly->records[0].pos = bf.va->cam;
        poly->records[1].pos = bf.vb->cam;
        poly->records[2].pos = bf.vc->cam;
        poly->count = 3;
        for (int p = 0; p < 5; ++p) {
            const int r = classify_polygon(poly, scene->frustum->planes[p]);
            outside += r == 0;
            inside += r == 1;
            ++total;
        }
    }
    if (outside == total) return BOX::OUTSIDE;
    return inside == total ? BOX::INSIDE : BOX::CROSSING;
}

#if VELMORA_AVX2
// Two points at once: the lanes of to_camera_normal in both
// halves of eight lanes, the same operations on each half (the shuffles stay
// within a half), so the same bits.
struct LANE_MATRIX2 {
    __m256 row0, row1, row2, pair, move;
};

AVX2_FN inline __m256 both(F4 v) { return _mm256_set_m128(v, v); }

AVX2_FN inline LANE_MATRIX2 lane_matrix2(const LANE_MATRIX &m) {
    return LANE_MATRIX2{both(m.row0), both(m.row1), both(m.row2), both(m.pair), both(m.move)};
}

AVX2_FN inline __m256 transform_lanes2(const LANE_MATRIX2 &m, __m256 p) {
    const __m256 x = _mm256_shuffle_ps(p, p, 0x00), y = _mm256_shuffle_ps(p, p, 0x55),
                 z = _mm256_shuffle_ps(p, p, 0xAA);
    const __m256 t = _mm256_mul_ps(x, y);
    __m256 r = _mm256_mul_ps(_mm256_add_ps(m.row0, y), _mm256_add_ps(m.row1, x));
    r = _mm256_add_ps(r, _mm256_mul_ps(m.row2, z));
    r = _mm256_sub_ps(r, m.pair);
    r = _mm256_sub_ps(r, t);
    return _mm256_add_ps(r, m.move);
}

AVX2_FN inline __m256 load2(const float *lo, const float *hi) {
    return _mm256_set_m128(_mm_loadu_ps(hi), _mm_loadu_ps(lo));
}

AVX2_FN inline void store2(float *lo, float *hi, __m256 v) {
    _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
    _mm_storeu_ps(hi, _mm256_extractf128_ps(v, 1));
}

// The normals of the listed faces in pairs; returns how many it did.
AVX2_FN int transform_face_normals_avx2(const FACE_LIGHT *list, int count,
                                        const OBJECT_TRANSFORM &xf) {
    const LANE_MATRIX2 N = lane_matrix2(xf.lN);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        FACE &f0 = *list[i].face, &f1 = *list[i + 1].face;
        const __m256 n = transform_lanes2(N, load2(f0.normal, f1.normal));
        const __m256 old = load2(&f0.cam_normal.x, &f1.cam_normal.x);
        store2(&f0.cam_normal.x, &f1.cam_normal.x, _mm256_blend_ps(n, old, 0x88));
    }
    return i;
}
#endif

// The vertices' positions from `from` on (their normals are turned only
// where a face needs them, transform_vertex_normals).
void transform_vertices(OBJECT *obj, const OBJECT_TRANSFORM &xf, int from) {
    for (int i = from; i < obj->num_vertices; ++i) {
        VERTEX &vx = obj->vertices[i];
        vx.cam = xf.to_camera(vx.pos);
    }
}

// The camera-space normals of the listed faces.
void transform_face_normals(const FACE_LIGHT *list, int count, const OBJECT_TRANSFORM &xf) {
    int i = 0;
#if VELMORA_AVX2
    if (xf.vector && use_avx2) i = transform_face_normals_avx2(list, count, xf);
#endif
    for (; i < count; ++i) xf.to_camera_normal(list[i].face->normal, list[i].face->cam_normal);
}

// Each warp point but the one of the object's own index pushes the vertices
// away from it along their rays; each starts again from the unwarped position,
// so the last applicable one decides, and it alone is taken.
void warp_vertex(VERTEX &vx, const WARP &w) {
    const VEC4 c0 = vx.cam;
    const float dx = c0.x - w.cam.x, dy = c0.y - w.cam.y, dz = c0.z - w.cam.z;
    const float len = float(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
    vx.cam.w = len;
    const double l2 = double(len) * double(len);
    const double k = l2 == 0.0 ? 1.0 : double(w.strength) / l2 + 1.0;
    vx.cam.x = float(double(dx) * k) + w.cam.x;
    vx.cam.y = float(double(dy) * k) + w.cam.y;
    vx.cam.z = float(double(dz) * k) + w.cam.z;
}

#if VELMORA_AVX2
// Four vertices at a time, warp_vertex's operations lane by lane (the double
// ones in four double lanes); returns how many it did.
AVX2_FN int warp_avx2(OBJECT *obj, const WARP &w, int from) {
    const __m128 wx = _mm_set1_ps(w.cam.x), wy = _mm_set1_ps(w.cam.y), wz = _mm_set1_ps(w.cam.z);
    const __m256d strength = _mm256_set1_pd(double(w.strength));
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    int i = 0;
    for (; from + i + 4 <= obj->num_vertices; i += 4) {
        VERTEX *v = obj->vertices + from + i;
        __m128 x = _mm_loadu_ps(&v[0].cam.x), y = _mm_loadu_ps(&v[1].cam.x);
        __m128 z = _mm_loadu_ps(&v[2].cam.x), l = _mm_loadu_ps(&v[3].cam.x);
        _MM_TRANSPOSE4_PS(x, y, z, l);
        const __m128 dx = _mm_sub_ps(x, wx), dy = _mm_sub_ps(y, wy), dz = _mm_sub_ps(z, wz);
        const __m128 sum =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        l = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(sum)));
        const __m256d len = _mm256_cvtps_pd(l);
        const __m256d l2 = _mm256_mul_pd(len, len);
        const __m256d k = _mm256_blendv_pd(_mm256_add_pd(_mm256_div_pd(strength, l2), one), one,
                                           _mm256_cmp_pd(l2, zero, _CMP_EQ_OQ));
        x = _mm_add_ps(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(dx), k)), wx);
        y = _mm_add_ps(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(dy), k)), wy);
        z = _mm_add_ps(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(dz), k)), wz);
        _MM_TRANSPOSE4_PS(x, y, z, l);
        _mm_storeu_ps(&v[0].cam.x, x);
        _mm_storeu_ps(&v[1].cam.x, y);
        _mm_storeu_ps(&v[2].cam.x, z);
        _mm_storeu_ps(&v[3].cam.x, l);
    }
    return i;
}
#endif

// The warp point that decides for the object of this index, or null.
const WARP *deciding_warp(const SCENE *scene, int index) {
    int m = scene->num_warps - 1;
    if (m == index) --m;
    return m < 0 ? nullptr : scene->warps[m];
}

// The vertices from `from` on.
void apply_warps(const SCENE *scene, OBJECT *obj, int index, int from) {
    const WARP *w = deciding_warp(scene, index);
    if (!w) return;
    int i = from;
#if VELMORA_AVX2
    if (vector_loops && use_avx2) i += warp_avx2(obj, *w, from);
#endif
    for (; i < obj->num_vertices; ++i) warp_vertex(obj->vertices[i], *w);
}

// Per vertex of one object, once per frame: which frustum planes it is not
// inside (bit p for plane p, only when the object is clipped), whether it has
// no projection or a projection off any position, whether its depth is beyond
// the 16.16 range, and its projected position. A face whose corners are all
// inside every plane comes out of the five clipping steps as it went in: its
// one triangle has these corners, projected as project would.
class VERTEX_VIEW {
  public:
    static constexpr unsigned OUTSIDE = 31;       // not inside some plane
    static constexpr unsigned NO_PROJECTION = 32; // at or behind the eye, or not finite
    static constexpr unsigned NOWHERE = 64;       // a projected coordinate is NaN
    static constexpr unsigned BEYOND = 128;       // depth not below FIX_RANGE

    // Sizes the records for obj and forgets which vertices were lit.
    void begin(const OBJECT *obj) {
        const size_t n = size_t(obj->num_vertices);
        if (points_.size() < n) {
            points_.resize(n), lit_.resize(n);
            for (std::vector<float> &c : cams_) c.resize(n);
        }
        std::fill_n(lit_.begin(), n, uint8_t(0));
    }

    // The record of vertex i as four words: x, y, z and the bits.
    float *record(size_t i) {
        static_assert(sizeof(POINT) == 16);
        return &points_[i].x;
    }

    // The vertices' camera-space coordinate axis (0 to 2), one array each.
    float *cams(int axis) { return cams_[axis].data(); }

    // Marks the vertices from `from` on, after begin; those before are
    // marked already.
    void mark(const OBJECT *obj, const FRUSTUM *frustum, bool clipping, float persp,
              size_t from = 0) {
        const size_t n = size_t(obj->num_vertices);
        // Local copies: the stores below could otherwise alias them.
        PLANE planes[5];
        for (int p = 0; p < 5; ++p) planes[p] = frustum->planes[p];
        // With the vector loops planes 0 to 3 are taken in the lanes of one
        // vector, plane_distance's operations in its order on each.
        const bool lanes = VELMORA_SSE2 && vector_loops;
#if VELMORA_SSE2
        const __m128 a = _mm_setr_ps(planes[0].normal[0], planes[1].normal[0], planes[2].normal[0],
                                     planes[3].normal[0]);
        const __m128 b = _mm_setr_ps(planes[0].normal[1], planes[1].normal[1], planes[2].normal[1],
                                     planes[3].normal[1]);
        const __m128 cz = _mm_setr_ps(planes[0].normal[2], planes[1].normal[2], planes[2].normal[2],
                                      planes[3].normal[2]);
        const __m128 offset = _mm_setr_ps(float(planes[0].offset), float(planes[1].offset),
                                          float(planes[2].offset), float(planes[3].offset));
#endif
        size_t i = from;
#if VELMORA_SSE2
        if (lanes) i = mark_lanes(obj, planes, clipping, persp, from);
#endif
        for (; i < n; ++i) {
            const VEC4 &c = obj->vertices[i].cam;
            unsigned bits = 0;
#if VELMORA_SSE2
            if (clipping && lanes) {
                const __m128 x = _mm_set1_ps(c.x), y = _mm_set1_ps(c.y), z = _mm_set1_ps(c.z);
                __m128 d = _mm_mul_ps(y, b);
                d = _mm_add_ps(d, _mm_mul_ps(x, a));
                d = _mm_add_ps(d, _mm_mul_ps(z, cz));
                d = _mm_sub_ps(d, offset);
                bits = unsigned(_mm_movemask_ps(_mm_cmpnge_ps(d, _mm_setzero_ps())));
                bits |= unsigned(!(plane_distance(planes[4], &c.x) >= 0.0f)) << 4;
            }
#endif
            if (clipping && !lanes)
                for (int p = 0; p < 5; ++p)
                    bits |= unsigned(!(plane_distance(planes[p], &c.x) >= 0.0f)) << p;
            if (!(c.z < FIX_RANGE)) bits |= BEYOND;
            POINT s{0.0f, 0.0f, c.z, 0};
            if (!(c.z > 0.0f) || !finite_corner(&c.x)) {
                bits |= NO_PROJECTION;
            } else {
                const float k = persp / c.z;
                s.x = c.x * k + SCREEN_CX;
                s.y = c.y * k + SCREEN_CY;
                if (std::isnan(s.x) || std::isnan(s.y)) bits |= NOWHERE;
            }
            s.bits = bits;
            points_[i] = s;
        }
        for (i = from; i < n; ++i) {
            const VEC4 &c = obj->vertices[i].cam;
            cams_[0][i] = c.x, cams_[1][i] = c.y, cams_[2][i] = c.z;
        }
    }

    // The index of the vertex in obj, or -1 when it is not one of obj's.
    static std::ptrdiff_t index(const OBJECT *obj, const VERTEX *v) {
        const std::ptrdiff_t i = v - obj->vertices;
        return i >= 0 && i < obj->num_vertices ? i : -1;
    }

    bool all_inside(const OBJECT *obj, const FACE &face) const {
        unsigned bits = 0;
        for (const VERTEX *v : {face.va, face.vb, face.vc}) {
            const std::ptrdiff_t i = index(obj, v);
            if (i < 0) return false;
            bits |= points_[size_t(i)].bits;
        }
        return (bits & OUTSIDE) == 0;
    }

    unsigned bits(std::ptrdiff_t i) const { return points_[size_t(i)].bits; }

    // True the first time it is asked for a vertex since mark: that vertex
    // is to be lit.
    bool first_light(std::ptrdiff_t i) {
        if (lit_[size_t(i)]) return false;
        lit_[size_t(i)] = 1;
        return true;
    }

    // The corner as project makes it from the vertex, then put on the target
    // (with lanes, by vector instructions).
    SCREEN_VERTEX corner(std::ptrdiff_t i, [[maybe_unused]] bool lanes) const {
        const POINT &s = points_[size_t(i)];
#if VELMORA_SSE2
        if (lanes) {
            // std::clamp's choices on x and y without branches: maxps(0, x)
            // is 0 below 0 and x otherwise, minps(limit, x) the limit above
            // it and x otherwise (NaN passes both).
            const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(&s.x)));
            const __m128 high = _mm_setr_ps(float(SCREEN_W), float(SCREEN_H), 0.0f, 0.0f);
            const __m128 p = _mm_min_ps(high, _mm_max_ps(_mm_setzero_ps(), xy));
            // x, y, z and u in one store, which a later load of the corner
            // can take whole.
            SCREEN_VERTEX v;
            _mm_storeu_ps(&v.x, _mm_movelh_ps(p, _mm_load_ss(&s.z)));
            v.v = 0.0f;
            return v;
        }
#endif
        return SCREEN_VERTEX{std::clamp(s.x, 0.0f, float(SCREEN_W)),
                             std::clamp(s.y, 0.0f, float(SCREEN_H)), s.z, 0.0f, 0.0f};
    }

    // Facing of the projected corners, as draw_triangle judges it.
    bool faces_away(std::ptrdiff_t ia, std::ptrdiff_t ib, std::ptrdiff_t ic) const {
        const POINT &a = points_[size_t(ia)], &b = points_[size_t(ib)], &c = points_[size_t(ic)];
        const float e = (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
        return e < 0.0f;
    }

  private:
#if VELMORA_SSE2
    // Four vertices at a time, vertex j in lane j: the scalar loop's
    // operations in its order on each lane, the records by a transpose.
    // Returns how many vertices it did.
    size_t mark_lanes(const OBJECT *obj, const PLANE *planes, bool clipping, float persp,
                      size_t from) {
        const size_t n = size_t(obj->num_vertices);
        __m128 pa[5], pb[5], pc[5], po[5];
        __m128i pbit[5];
        for (int p = 0; p < 5; ++p) {
            pa[p] = _mm_set1_ps(planes[p].normal[0]);
            pb[p] = _mm_set1_ps(planes[p].normal[1]);
            pc[p] = _mm_set1_ps(planes[p].normal[2]);
            po[p] = _mm_set1_ps(float(planes[p].offset));
            pbit[p] = _mm_set1_epi32(1 << p);
        }
        const __m128 zero = _mm_setzero_ps(), fix = _mm_set1_ps(FIX_RANGE);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 infinite = _mm_set1_ps(HUGE_VALF), k_persp = _mm_set1_ps(persp);
        const __m128 cx = _mm_set1_ps(SCREEN_CX), cy = _mm_set1_ps(SCREEN_CY);
        const __m128i beyond = _mm_set1_epi32(BEYOND),
                      no_projection = _mm_set1_epi32(NO_PROJECTION),
                      nowhere = _mm_set1_epi32(NOWHERE);
        size_t i = from;
        for (; i + 4 <= n; i += 4) {
            __m128 x = _mm_loadu_ps(&obj->vertices[i].cam.x);
            __m128 y = _mm_loadu_ps(&obj->vertices[i + 1].cam.x);
            __m128 z = _mm_loadu_ps(&obj->vertices[i + 2].cam.x);
            __m128 w = _mm_loadu_ps(&obj->vertices[i + 3].cam.x);
            _MM_TRANSPOSE4_PS(x, y, z, w);
            __m128i bits = _mm_setzero_si128();
            if (clipping)
                for (int p = 0; p < 5; ++p) {
                    __m128 d = _mm_mul_ps(y, pb[p]);
                    d = _mm_add_ps(d, _mm_mul_ps(x, pa[p]));
                    d = _mm_add_ps(d, _mm_mul_ps(z, pc[p]));
                    d = _mm_sub_ps(d, po[p]);
                    bits = _mm_or_si128(
                        bits, _mm_and_si128(_mm_castps_si128(_mm_cmpnge_ps(d, zero)), pbit[p]));
                }
            bits =
                _mm_or_si128(bits, _mm_and_si128(_mm_castps_si128(_mm_cmpnlt_ps(z, fix)), beyond));
            const __m128 finite =
                _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, magnitude), infinite),
                                      _mm_cmplt_ps(_mm_and_ps(y, magnitude), infinite)),
                           _mm_cmplt_ps(_mm_and_ps(z, magnitude), infinite));
            const __m128 projected = _mm_and_ps(_mm_cmpgt_ps(z, zero), finite);
            bits = _mm_or_si128(bits, _mm_andnot_si128(_mm_castps_si128(projected), no_projection));
            const __m128 k = _mm_div_ps(k_persp, z);
            const __m128 sx = _mm_and_ps(projected, _mm_add_ps(_mm_mul_ps(x, k), cx));
            const __m128 sy = _mm_and_ps(projected, _mm_add_ps(_mm_mul_ps(y, k), cy));
            const __m128 nan = _mm_or_ps(_mm_cmpunord_ps(sx, sx), _mm_cmpunord_ps(sy, sy));
            bits = _mm_or_si128(bits, _mm_and_si128(_mm_castps_si128(nan), nowhere));
            __m128 r0 = sx, r1 = sy, r2 = z, r3 = _mm_castsi128_ps(bits);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float *out = &points_[i].x;
            _mm_storeu_ps(out, r0);
            _mm_storeu_ps(out + 4, r1);
            _mm_storeu_ps(out + 8, r2);
            _mm_storeu_ps(out + 12, r3);
        }
        return i;
    }
#endif

    // What the faces read of a vertex, in one record: the projected
    // position, the camera depth and the bits above.
    struct POINT {
        float x, y, z;
        unsigned bits;
    };
    std::vector<POINT> points_; // grow only for a larger object
    std::vector<float> cams_[3];
    std::vector<uint8_t> lit_;
};

#if VELMORA_AVX2
// Eight vertices at a time, vertex j in lane j of each coordinate's vector:
// to_camera (and in vertex_normals_avx2 to_camera_normal) component by
// component, each by the operations of transform_point in its order, so the
// same bits as the pair lanes and the scalar form. With MARK the same pass makes the vertices'
// records as VERTEX_VIEW::mark does (its operations lane by lane).
struct SOA_MATRIX {
    // Per output component c: m[c], m[4 + c], m[8 + c], pair[c], m[4c + 3].
    __m256 row0[3], row1[3], row2[3], pair[3], move[3];
};

AVX2_FN SOA_MATRIX soa_matrix(const MATRIX &mat) {
    SOA_MATRIX s;
    for (int c = 0; c < 3; ++c) {
        s.row0[c] = _mm256_set1_ps(mat.m[c]);
        s.row1[c] = _mm256_set1_ps(mat.m[4 + c]);
        s.row2[c] = _mm256_set1_ps(mat.m[8 + c]);
        s.pair[c] = _mm256_set1_ps(mat.pair[c]);
        s.move[c] = _mm256_set1_ps(mat.m[4 * c + 3]);
    }
    return s;
}

AVX2_FN inline void soa_transform(const SOA_MATRIX &m, __m256 &x, __m256 &y, __m256 &z) {
    const __m256 t = _mm256_mul_ps(x, y);
    __m256 q[3];
    for (int c = 0; c < 3; ++c) {
        __m256 r = _mm256_mul_ps(_mm256_add_ps(m.row0[c], y), _mm256_add_ps(m.row1[c], x));
        r = _mm256_add_ps(r, _mm256_mul_ps(m.row2[c], z));
        r = _mm256_sub_ps(r, m.pair[c]);
        r = _mm256_sub_ps(r, t);
        q[c] = _mm256_add_ps(r, m.move[c]);
    }
    x = q[0], y = q[1], z = q[2];
}

// warp_vertex's k on four lanes of the float sums of squares, and the length.
AVX2_FN inline __m256d warp_factor(__m128 sum, __m256d strength, __m256d one, __m256d zero,
                                   __m128 &len) {
    len = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(sum)));
    const __m256d l = _mm256_cvtps_pd(len);
    const __m256d l2 = _mm256_mul_pd(l, l);
    return _mm256_blendv_pd(_mm256_add_pd(_mm256_div_pd(strength, l2), one), one,
                            _mm256_cmp_pd(l2, zero, _CMP_EQ_OQ));
}

// float(double(d) * k) on the eight lanes of d, k in two halves.
AVX2_FN inline __m256 scaled(__m256 d, __m256d k_lo, __m256d k_hi) {
    const __m128 lo =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(d)), k_lo));
    const __m128 hi =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)), k_hi));
    return _mm256_set_m128(hi, lo);
}

// The vertex pass in eight lanes (see above); with a warp point (the one that
// decides, see apply_warps) the positions are warped in the same pass, by
// warp_vertex's operations lane by lane. Returns how many vertices it did (a
// multiple of eight).
template <bool MARK>
AVX2_FN size_t transform_soa_avx2(OBJECT *obj, const OBJECT_TRANSFORM &xf, VERTEX_VIEW *view,
                                  const PLANE *planes, bool clipping, float persp,
                                  const WARP *warp) {
    const size_t n = size_t(obj->num_vertices);
    const WARP no_warp{};
    const WARP &w = warp ? *warp : no_warp;
    const __m256 wx = _mm256_set1_ps(w.cam.x), wy = _mm256_set1_ps(w.cam.y),
                 wz = _mm256_set1_ps(w.cam.z);
    const __m256d strength = _mm256_set1_pd(double(w.strength));
    const __m256d one = _mm256_set1_pd(1.0), zero_d = _mm256_setzero_pd();
    const SOA_MATRIX S = soa_matrix(xf.S), T = soa_matrix(xf.T), R = soa_matrix(xf.R),
                     V = soa_matrix(xf.V);
    const __m256 px = _mm256_set1_ps(xf.pivot.x), py = _mm256_set1_ps(xf.pivot.y),
                 pz = _mm256_set1_ps(xf.pivot.z);
    __m256 pa[5], pb[5], pc[5], po[5], pbit[5];
    for (int p = 0; p < 5; ++p) {
        pa[p] = _mm256_set1_ps(planes[p].normal[0]);
        pb[p] = _mm256_set1_ps(planes[p].normal[1]);
        pc[p] = _mm256_set1_ps(planes[p].normal[2]);
        po[p] = _mm256_set1_ps(float(planes[p].offset));
        pbit[p] = _mm256_castsi256_ps(_mm256_set1_epi32(1 << p));
    }
    const __m256 zero = _mm256_setzero_ps(), fix = _mm256_set1_ps(FIX_RANGE);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 infinite = _mm256_set1_ps(HUGE_VALF), k_persp = _mm256_set1_ps(persp);
    const __m256 cx = _mm256_set1_ps(SCREEN_CX), cy = _mm256_set1_ps(SCREEN_CY);
    const __m256 beyond = _mm256_castsi256_ps(_mm256_set1_epi32(VERTEX_VIEW::BEYOND));
    const __m256 no_projection = _mm256_castsi256_ps(_mm256_set1_epi32(VERTEX_VIEW::NO_PROJECTION));
    const __m256 nowhere = _mm256_castsi256_ps(_mm256_set1_epi32(VERTEX_VIEW::NOWHERE));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        VERTEX *v = obj->vertices + i;
        float *pos[8], *cam[8];
        for (int k = 0; k < 8; ++k) pos[k] = &v[k].pos.x, cam[k] = &v[k].cam.x;
        __m256 p[4];
        soa8::load(pos, p);
        __m256 x = _mm256_sub_ps(p[0], px), y = _mm256_sub_ps(p[1], py),
               z = _mm256_sub_ps(p[2], pz);
        soa_transform(R, x, y, z);
        soa_transform(S, x, y, z);
        x = _mm256_add_ps(x, px), y = _mm256_add_ps(y, py), z = _mm256_add_ps(z, pz);
        soa_transform(T, x, y, z);
        soa_transform(V, x, y, z);
        __m256 q[4] = {x, y, z, p[3]};
        if (warp) {
            const __m256 dx = _mm256_sub_ps(x, wx), dy = _mm256_sub_ps(y, wy),
                         dz = _mm256_sub_ps(z, wz);
            const __m256 sum = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
            __m128 len_lo, len_hi;
            const __m256d k_lo =
                warp_factor(_mm256_castps256_ps128(sum), strength, one, zero_d, len_lo);
            const __m256d k_hi =
                warp_factor(_mm256_extractf128_ps(sum, 1), strength, one, zero_d, len_hi);
            x = _mm256_add_ps(scaled(dx, k_lo, k_hi), wx);
            y = _mm256_add_ps(scaled(dy, k_lo, k_hi), wy);
            z = _mm256_add_ps(scaled(dz, k_lo, k_hi), wz);
            q[0] = x, q[1] = y, q[2] = z, q[3] = _mm256_set_m128(len_hi, len_lo);
        }
        soa8::store<false>(cam, q);
        if constexpr (MARK) {
            __m256 bits = zero;
            if (clipping)
                for (int q = 0; q < 5; ++q) {
                    __m256 d = _mm256_mul_ps(y, pb[q]);
                    d = _mm256_add_ps(d, _mm256_mul_ps(x, pa[q]));
                    d = _mm256_add_ps(d, _mm256_mul_ps(z, pc[q]));
                    d = _mm256_sub_ps(d, po[q]);
                    bits = _mm256_or_ps(
                        bits, _mm256_and_ps(_mm256_cmp_ps(d, zero, _CMP_NGE_UQ), pbit[q]));
                }
            bits = _mm256_or_ps(bits, _mm256_and_ps(_mm256_cmp_ps(z, fix, _CMP_NLT_UQ), beyond));
            const __m256 finite = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), infinite, _CMP_LT_OQ),
                              _mm256_cmp_ps(_mm256_and_ps(y, magnitude), infinite, _CMP_LT_OQ)),
                _mm256_cmp_ps(_mm256_and_ps(z, magnitude), infinite, _CMP_LT_OQ));
            const __m256 projected = _mm256_and_ps(_mm256_cmp_ps(z, zero, _CMP_GT_OQ), finite);
            bits = _mm256_or_ps(bits, _mm256_andnot_ps(projected, no_projection));
            const __m256 k = _mm256_div_ps(k_persp, z);
            const __m256 sx = _mm256_and_ps(projected, _mm256_add_ps(_mm256_mul_ps(x, k), cx));
            const __m256 sy = _mm256_and_ps(projected, _mm256_add_ps(_mm256_mul_ps(y, k), cy));
            const __m256 nan = _mm256_or_ps(_mm256_cmp_ps(sx, sx, _CMP_UNORD_Q),
                                            _mm256_cmp_ps(sy, sy, _CMP_UNORD_Q));
            bits = _mm256_or_ps(bits, _mm256_and_ps(nan, nowhere));
            const __m256 rec[4] = {sx, sy, z, bits};
            float *out[8];
            for (int k = 0; k < 8; ++k) out[k] = view->record(i + size_t(k));
            soa8::store<false>(out, rec);
            _mm256_storeu_ps(view->cams(0) + i, x);
            _mm256_storeu_ps(view->cams(1) + i, y);
            _mm256_storeu_ps(view->cams(2) + i, z);
        }
    }
    return i;
}
#endif

#if VELMORA_AVX2
// The vertices' camera-space normals eight at a time, one component per
// vector (transform_point's operations in its order, as to_camera_normal).
// Returns how many it did (a multiple of eight).
AVX2_FN size_t vertex_normals_avx2(OBJECT *obj, const OBJECT_TRANSFORM &xf) {
    const SOA_MATRIX N = soa_matrix(xf.N);
    const size_t n = size_t(obj->num_vertices);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        VERTEX *v = obj->vertices + i;
        float *normal[8], *cam_normal[8];
        for (int k = 0; k < 8; ++k) normal[k] = v[k].normal, cam_normal[k] = &v[k].cam_normal.x;
        __m256 nv[4];
        soa8::load(normal, nv);
        soa_transform(N, nv[0], nv[1], nv[2]);
        soa8::store<true>(cam_normal, nv);
    }
    return i;
}
#endif

// Every vertex's camera-space normal, which only the faces drawn from the
// vertices' normals read (environment-mapped and lit-texture ones): the
// face loop has it done once per object, before the first such face is
// drawn.
void transform_vertex_normals(OBJECT *obj, const OBJECT_TRANSFORM &xf) {
    size_t i = 0;
#if VELMORA_AVX2
    if (xf.vector && use_avx2) i = vertex_normals_avx2(obj, xf);
#endif
    for (; i < size_t(obj->num_vertices); ++i)
        xf.to_camera_normal(obj->vertices[i].normal, obj->vertices[i].cam_normal);
}

#if VELMORA_AVX2
// The camera-space normals of the batch's faces, eight at a time as
// vertex_normals_avx2 takes the vertex normals: into each face's cam_normal
// and the batch's arrays.
AVX2_FN void transform_batch_normals(FACE_BATCH &b, const OBJECT_TRANSFORM &xf) {
    const SOA_MATRIX N = soa_matrix(xf.N);
    int j = 0;
    for (; j + 8 <= b.count; j += 8) {
        float *normal[8], *cam_normal[8];
        for (int k = 0; k < 8; ++k)
            normal[k] = b.face[j + k]->normal, cam_normal[k] = &b.face[j + k]->cam_normal.x;
        __m256 n[4];
        soa8::load(normal, n);
        soa_transform(N, n[0], n[1], n[2]);
        soa8::store<true>(cam_normal, n);
        _mm256_store_ps(b.nx + j, n[0]);
        _mm256_store_ps(b.ny + j, n[1]);
        _mm256_store_ps(b.nz + j, n[2]);
    }
    for (; j < b.count; ++j) {
        FACE *face = b.face[j];
        xf.to_camera_normal(face->normal, face->cam_normal);
        b.nx[j] = face->cam_normal.x, b.ny[j] = face->cam_normal.y, b.nz[j] = face->cam_normal.z;
    }
}
#endif

// A face through clipping (unless the object or the face is wholly inside),
// the far limit of the 16.16 depth walkers, then its fan triangles.
void draw_clipped(const FRAME &fr, OBJECT *obj, FACE &face, bool clipping, const VERTEX_VIEW &view,
                  POLYGON *&poly) {
    const FRUSTUM *frustum = fr.scene->frustum;
    const PLANE far_plane{{0.0f, 0.0f, -1.0f}, 0, -int(DEPTH_LIMIT)};
    MATERIAL *mat = face.material;
    const int type = mat ? mat->type : 0;

    fill_polygon(poly, face, type);
    const ClipFn clip = clip_variant(mat);
    if (clipping && !view.all_inside(obj, face))
        for (int p = 0; p < 5; ++p) poly = clip(poly, frustum->planes[p]);
    if (poly->count < 3) return;
    if (!mat) engine_error(0x301);

    if (fixed_point_depth(type)) {
        bool beyond = false;
        for (int k = 0; k < poly->count; ++k) beyond |= !(poly->records[k].pos.z < FIX_RANGE);
        if (beyond) {
            poly = clip(poly, far_plane);
            if (poly->count < 3) return;
        }
    }

    bool lit = false;
    for (int j = 0; j < poly->count - 2; ++j)
        draw_triangle(fr, face, poly->records[0], poly->records[j + 1], poly->records[j + 2], lit);
}

bool face_lit(int type) { return type == MAT_METAL || type == MAT_FLAT || type == MAT_ADDITIVE; }

// Each face: either the clipped path or, for a face that needs no clipping
// and no far cut, its one triangle from the vertices' projections. Faces are
// taken in runs: the first pass over a run judges facing and queues the faces
// to draw, the flat-lit ones have their normals turned into camera space and
// are lit together (and the vertices of lit-texture ones, each once per
// object), the second pass draws in face order.
void draw_faces(const FRAME &fr, OBJECT *obj, const OBJECT_TRANSFORM &xf, bool clipping,
                VERTEX_VIEW &view, POLYGON *&poly) {
    constexpr int RUN = 256;
    // A face to draw from its corners' vertex indices, or (face < 0) the
    // complement of one for the clipped path.
    struct QUEUED {
        int face, a, b, c;
    };
    static QUEUED queue[RUN];
    static FACE_LIGHT lights[RUN];
    static VERTEX *vertex_lights[3 * RUN]; // each vertex once per object
    static SCREEN_VERTEX flat_corners[3 * RUN];
    static RGBA flat_colours[RUN];
    // With AVX2 the flat-lit faces go to the lights in a batch, with their
    // corner sums from the view's camera-space coordinates.
    static_assert(FACE_BATCH::SIZE >= RUN);
    static FACE_BATCH batch;
    const bool batched = VELMORA_AVX2 && xf.vector && use_avx2, lanes = xf.vector;
    const float *cx = view.cams(0), *cy = view.cams(1), *cz = view.cams(2);
    // The counts live in the loop below and are handed to flush.
    // Whether a face of the object reads its vertices' normals, and whether
    // they are turned already.
    bool need_normals = false, have_normals = false;
    auto flush = [&](int queued, int lit, [[maybe_unused]] int batch_count, int vertices_lit) {
        if (need_normals && !have_normals) {
            transform_vertex_normals(obj, xf);
            have_normals = true;
        }
#if VELMORA_AVX2
        if (batched) {
            batch.count = batch_count;
            transform_batch_normals(batch, xf);
            light_face_batch(fr.scene, batch);
        }
#endif
        transform_face_normals(lights, lit, xf);
        light_faces(fr.scene, lights, lit);
        light_vertices(fr.scene, vertex_lights, vertices_lit);
        // The flat depth-tested faces and the additive ones (lit above) are
        // gathered in runs of one kind for tri_flat_z_faces and
        // tri_additive_faces, each run drawn before the next face of another
        // kind.
        int flat = 0;
        bool additive = false;
        auto draw_flat = [&] {
            if (additive)
                tri_additive_faces(flat_corners, flat_colours, flat, fr.target);
            else
                tri_flat_z_faces(flat_corners, flat_colours, flat, fr.target);
            flat = 0;
        };
        for (int q = 0; q < queued; ++q) {
            const QUEUED &e = queue[q];
            if (e.face < 0) {
                draw_flat();
                draw_clipped(fr, obj, obj->faces[~e.face], clipping, view, poly);
                continue;
            }
            FACE &face = obj->faces[e.face];
            const int type = face.material->type;
            const bool add = type == MAT_ADDITIVE;
            if (add || type == MAT_METAL || type == MAT_FLAT || type == MAT_SOLID) {
                if (add != additive) {
                    draw_flat();
                    additive = add;
                }
                SCREEN_VERTEX *v = flat_corners + 3 * flat;
                v[0] = view.corner(e.a, lanes);
                v[1] = view.corner(e.b, lanes);
                v[2] = view.corner(e.c, lanes);
                flat_colours[flat++] = type == MAT_SOLID ? face.material->colour : face.colour;
                continue;
            }
            draw_flat();
            SCREEN_VERTEX a = view.corner(e.a, lanes);
            SCREEN_VERTEX b = view.corner(e.b, lanes);
            SCREEN_VERTEX c = view.corner(e.c, lanes);
            bool done = face_lit(type) || type == MAT_LIT_TEXTURE;
            draw_corners<false>(fr, face, a, b, c, *face.va, *face.vb, *face.vc, done);
        }
        draw_flat();
    };

    // What the loop asks of a face's material, found again only when the
    // material differs from the last face's.
    const MATERIAL *last = nullptr;
    bool draws = false, two_sided = false, lit_face = false, lit_vertices = false;
    bool fixed_depth = false, own_colour = false;

    // A face's normal is turned into camera space only where it is lit.
    const int n = obj->num_vertices;
    VERTEX *const vertices = obj->vertices;
    int queued = 0, lit = 0, batch_count = 0, vertices_lit = 0;
    for (int f = 0; f < obj->num_faces; ++f) {
        FACE &face = obj->faces[f];
        MATERIAL *mat = face.material;
        // A face with a material that draws nothing has nothing more to do;
        // one without a material goes on to the error below if any of it is
        // left after clipping, after every face before it is drawn.
        if (!mat) {
            flush(queued, lit, batch_count, vertices_lit);
            queued = lit = batch_count = vertices_lit = 0;
            draw_clipped(fr, obj, face, clipping, view, poly);
            continue;
        }
        if (mat != last) {
            last = mat;
            const int type = mat->type;
            draws = draws_faces(type);
            two_sided = mat->two_sided;
            lit_face = face_lit(type);
            lit_vertices = type == MAT_LIT_TEXTURE;
            fixed_depth = fixed_point_depth(type);
            own_colour = type == MAT_FLAT;
            need_normals |= type == MAT_ENVMAP || type == MAT_LIT_TEXTURE;
        }
        if (!draws) continue;
        // The corners are taken from the vertex projections when they are
        // the object's vertices of the face's indices (as link_faces sets
        // them), the face needs no clipping and no far cut.
        const int ia = face.a, ib = face.b, ic = face.c;
        const bool linked = unsigned(ia) < unsigned(n) && unsigned(ib) < unsigned(n) &&
                            unsigned(ic) < unsigned(n) && face.va == vertices + ia &&
                            face.vb == vertices + ib && face.vc == vertices + ic;
        const unsigned bits = linked ? view.bits(ia) | view.bits(ib) | view.bits(ic) : 0;
        const bool direct = linked && !(clipping && (bits & VERTEX_VIEW::OUTSIDE)) &&
                            !(fixed_depth && (bits & VERTEX_VIEW::BEYOND));
        if (!direct) {
            queue[queued++] = QUEUED{~f, 0, 0, 0};
            if (lit_face) xf.to_camera_normal(face.normal, face.cam_normal);
        } else {
            if (bits & (VERTEX_VIEW::NO_PROJECTION | VERTEX_VIEW::NOWHERE)) continue;
            if (!two_sided && view.faces_away(ia, ib, ic)) continue;
            queue[queued++] = QUEUED{f, ia, ib, ic};
            if (lit_face) {
                if (batched) {
                    const int j = batch_count++;
                    batch.face[j] = &face;
                    batch.material_colour[j] = !own_colour;
                    batch.sx[j] = (cx[ia] + cx[ib]) + cx[ic];
                    batch.sy[j] = (cy[ia] + cy[ib]) + cy[ic];
                    batch.sz[j] = (cz[ia] + cz[ib]) + cz[ic];
                } else {
                    lights[lit++] = FACE_LIGHT{&face, !own_colour};
                }
            }
            if (lit_vertices)
                for (int i : {ia, ib, ic})
                    if (view.first_light(i)) vertex_lights[vertices_lit++] = vertices + i;
        }
        if (queued == RUN) {
            flush(queued, lit, batch_count, vertices_lit);
            queued = lit = batch_count = vertices_lit = 0;
        }
    }
    flush(queued, lit, batch_count, vertices_lit);
}

void draw_object(const FRAME &fr, OBJECT *obj, int index, const MATRIX &V, const MATRIX &view_rot,
                 POLYGON *&poly) {
    const SCENE *scene = fr.scene;
    const OBJECT_TRANSFORM xf = object_transform(obj, V, view_rot);

    // Warp points move this object unless the only ones share its index.
    const bool warped = scene->num_warps > 1 || (scene->num_warps == 1 && index != 0);

    bool clipping = true;
    if (obj->bbox_test && scene->num_warps > 0 && obj->bbox) {
        const BOX box = box_test(scene, obj->bbox, xf, poly);
        if (box == BOX::OUTSIDE) return;
        // Warped vertices can leave the box: such objects stay clipped.
        if (box == BOX::INSIDE && !warped) clipping = false;
    }

    static VERTEX_VIEW view;
    view.begin(obj);
    size_t marked = 0;
#if VELMORA_AVX2
    // Without warps and smoothing the records are made in the same pass.
    if (xf.vector && use_avx2) {
        PLANE planes[5];
        for (int p = 0; p < 5; ++p) planes[p] = scene->frustum->planes[p];
        const WARP *warp = warped ? deciding_warp(scene, index) : nullptr;
        const size_t done =
            obj->smooth_passes <= 0
                ? transform_soa_avx2<true>(obj, xf, &view, planes, clipping, fr.persp, warp)
                : transform_soa_avx2<false>(obj, xf, nullptr, planes, clipping, fr.persp, warp);
        if (obj->smooth_passes <= 0) marked = done;
        transform_vertices(obj, xf, int(done));
        if (warp) apply_warps(scene, obj, index, int(done));
    } else
#endif
    {
        transform_vertices(obj, xf, 0);
        if (warped) apply_warps(scene, obj, index, 0);
    }
    for (int pass = 0; pass < obj->smooth_passes; ++pass) relax(obj);
    view.mark(obj, scene->frustum, clipping, fr.persp, marked);
    draw_faces(fr, obj, xf, clipping, view, poly);
}

void draw_particles(const FRAME &fr) {
    SCENE *scene = fr.scene;
    // The sprites' kept tile lives for one frame: built again from the
    // scene's image at its first particle, so a changed image is never stale.
    forget_sprite_tile();
    for (int o = 0; o < scene->num_objects; ++o) {
        const OBJECT *obj = scene->objects[o];
        if (obj->num_faces < 1 || !obj->faces[0].material) continue;
        const MATERIAL *mat = obj->faces[0].material;
        if (mat->type != MAT_PARTICLES) continue;
        for (int i = 0; i < obj->num_vertices; ++i) {
            const VEC4 &c = obj->vertices[i].cam;
            const float X = c.x * fr.persp / c.z + SCREEN_CX;
            const float Y = c.y * fr.persp / c.z + SCREEN_CY;
            // A vertex on the eye plane (or not finite) has no position on
            // the screen; one far enough off it draws nothing anyway.
            if (!(std::fabs(X) < 1.0e9f && std::fabs(Y) < 1.0e9f && std::isfinite(c.z))) continue;
            draw_sprite(scene->sprite, fr.target, mat->sprite_size, mat->sprite_size, int(X),
                        int(Y), trunc_i32(c.z), mat->colour.r, mat->colour.g, mat->colour.b);
        }
    }
}

} // namespace

void update_camera(CAMERA *camera) {
    const VEC4 p = camera->position, t = camera->target;
    float f[3] = {t.x - p.x, t.y - p.y, t.z - p.z};
    normalise(f);
    float u[3] = {t.x - p.x, (t.y + 1.0f) - p.y, t.z - p.z};
    const float uf = dot3(u, f);
    u[0] = u[0] - uf * f[0];
    u[1] = u[1] - uf * f[1];
    u[2] = u[2] - uf * f[2];
    normalise(u);
    float r[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    normalise(r);

    const float pp[3] = {p.x, p.y, p.z};
    MATRIX L;
    L.m[0] = r[0], L.m[4] = r[1], L.m[8] = r[2];
    L.m[1] = u[0], L.m[5] = u[1], L.m[9] = u[2];
    L.m[2] = f[0], L.m[6] = f[1], L.m[10] = f[2];
    MATRIX L0 = L;
    L.m[3] = -dot3(r, pp);
    L.m[7] = -dot3(u, pp);
    L.m[11] = -dot3(f, pp);

    MATRIX Zr, Xr, Yr;
    matrix_rotate_z(Zr, -camera->angles[2]);
    matrix_rotate_x(Xr, -camera->angles[1]);
    matrix_rotate_y(Yr, -camera->angles[0]);
    camera->view = matrix_multiply(matrix_multiply(matrix_multiply(L, Zr), Xr), Yr);
    camera->view_rot = matrix_multiply(matrix_multiply(matrix_multiply(L0, Zr), Xr), Yr);
}

void render_scene(SCENE *scene, RGBA *target) {
    if (scene->num_cameras < 1) return;
    if (scene->camera_index > scene->num_cameras - 1) scene->camera_index = scene->num_cameras - 1;
    if (scene->camera_index < 0) scene->camera_index = 0;
    CAMERA *camera = scene->cameras[scene->camera_index];

    update_camera(camera);
    MATRIX V = camera->view;
    matrix_prepare(V);
    const FRAME fr{scene, target, float(trunc_i32(camera->persp))};

    for (int i = 0; i < scene->num_omnis; ++i)
        scene->omnis[i]->cam = transform_point(V, scene->omnis[i]->position);
    for (int i = 0; i < scene->num_warps; ++i)
        scene->warps[i]->cam = transform_point(V, scene->warps[i]->position);
    for (int i = 0; i < scene->num_spots; ++i) {
        SPOT *s = scene->spots[i];
        s->cam_position = transform_point(V, s->position);
        s->cam_target = transform_point(V, s->target);
        spot_direction(s);
    }

    POLYGON *poly = polygon_obtain();
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *obj = scene->objects[i];
        if (obj->flags & 1) draw_object(fr, obj, i, V, camera->view_rot, poly);
    }
    draw_particles(fr);
    polygon_release(poly);
}
