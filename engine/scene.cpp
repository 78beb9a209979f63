/*
 * Builds, fills, prepares and frees the scene data that the renderer draws. The add functions
 * allocate an item, copy its name where it has one, and append it to a list that SCENE owns until
 * its destructor runs. The setters write plain fields and recompute nothing. Once vertices, faces
 * and material names are in place, prepare_scene derives what depends on them: corner pointers,
 * normals, pivot, bounding box and material pointers. Geometry edited after that needs them
 * derived again.
 */
#include "engine/scene.h"

#include "cpu/forms.h"
#include "engine/error.h"
#include "engine/screen.h"

#include <cmath>
#include <cstring>

// The AVX2 form is chosen at run time, in functions compiled for it alone.
#if VELMORA_AVX2
#include "engine/soa8.h"
#include <immintrin.h>
#endif

namespace {

// The fourth component starts at zero, and set_xyz and add_xyz leave it alone afterwards.
VEC4 point(float x, float y, float z) { return VEC4{x, y, z, 0.0f}; }

// Keeps the low eight bits of each channel, so values wrap instead of saturating: 300 becomes 44,
// not 255. Blue comes first because RGBA stores its bytes as b, g, r, a.
RGBA colour_rgb(int r, int g, int b) {
    return RGBA{uint8_t(b & 0xFF), uint8_t(g & 0xFF), uint8_t(r & 0xFF), 0};
}

} // namespace

// Copies at most NAME_SIZE - 1 characters and always terminates dst. A longer name is cut, so a
// later strcmp against the full name no longer matches the stored one.
void copy_name(char *dst, const char *src) {
    int i = 0;
    for (; i < NAME_SIZE - 1 && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

// ---------------------------------------------------------------------------
// Constructors and destructors

MATERIAL::MATERIAL()
    : texture(nullptr), colour{0, 0, 0, 0}, type(0), two_sided(0), sprite_size(20), name{} {}

FACE::FACE()
    : a(0), b(0), c(0), va(nullptr), vb(nullptr), vc(nullptr),
      material(nullptr), normal{0.0f, 0.0f, 0.0f},
      inv_len(0.0f), cam_normal{0.0f, 0.0f, 0.0f, 0.0f},
      edge_flags(0), colour{0, 0, 0, 0}, material_name{} {}

TRACK::TRACK() : num_keys(0), keys(nullptr), track_flags(0) {}

TRACK::~TRACK() { delete[] keys; }

KEYFRAMER::KEYFRAMER() : start_frame(0), end_frame(0), loop(1) {}

// 256 is also the persp a new CAMERA starts with, so a fresh scene's planes suit a default camera
// until add_camera rebuilds them.
FRUSTUM::FRUSTUM() : planes{} { build_frustum(this, 256.0f); }

// Scale starts at 1 on each axis, since zero would collapse the object to a point. The four tracks
// are allocated here and stay owned by the object; bbox stays null until build_bbox runs.
OBJECT::OBJECT()
    : vertices(nullptr), faces(nullptr), num_vertices(0), num_faces(0), bbox(nullptr), name{},
      flags(1), bbox_test(1), has_uv(0), smooth_passes(0), rotation(point(0.0f, 0.0f, 0.0f)),
      scale(point(1.0f, 1.0f, 1.0f)), position(point(0.0f, 0.0f, 0.0f)),
      pivot(point(0.0f, 0.0f, 0.0f)), pos_track(new TRACK), rot_track(new TRACK),
      scale_track(new TRACK), extra_track(new TRACK) {}

// Frees what the object owns. The materials its faces point to are left alone, because they belong
// to the scene and may be shared by many faces.
OBJECT::~OBJECT() {
    delete[] vertices;
    delete[] faces;
    // The box is itself an OBJECT, so this runs the same destructor for its vertices, faces and
    // tracks. Its own bbox is null, which ends the recursion.
    delete[] bbox;
    delete pos_track;
    delete rot_track;
    delete scale_track;
    delete extra_track;
}

CAMERA::CAMERA()
    : persp(256.0f), name{}, position(point(0.0f, 0.0f, 0.0f)), target(point(0.0f, 0.0f, 0.0f)),
      pos_track(new TRACK), target_track(new TRACK), roll_track(new TRACK),
      extra_track(new TRACK), angles{0.0f, 0.0f, 0.0f} {}

CAMERA::~CAMERA() {
    delete pos_track;
    delete target_track;
    delete roll_track;
    delete extra_track;
}

SCENE::SCENE()
    : objects(nullptr), num_objects(0), camera(nullptr), cameras(nullptr), num_cameras(0),
      camera_index(0), omnis(nullptr), num_omnis(0), spots(nullptr), num_spots(0), warps(nullptr),
      num_warps(0), materials(nullptr), num_materials(0), frustum(new FRUSTUM),
      keyframer(new KEYFRAMER), current_frame(0), ambient{0, 0, 0}, sprite(nullptr) {}

// Items are deleted one by one before the arrays that hold their pointers, so each item must come
// from plain new and be listed once. The camera pointer is not deleted, as it normally refers to
// an entry of cameras; sprite is not freed here either.
SCENE::~SCENE() {
    for (int i = 0; i < num_objects; ++i) delete objects[i];
    for (int i = 0; i < num_omnis; ++i) delete omnis[i];
    for (int i = 0; i < num_spots; ++i) delete spots[i];
    for (int i = 0; i < num_cameras; ++i) delete cameras[i];
    for (int i = 0; i < num_materials; ++i) delete materials[i];
    for (int i = 0; i < num_warps; ++i) delete warps[i];
    delete keyframer;
    delete frustum;
    delete[] objects;
    delete[] omnis;
    delete[] spots;
    delete[] cameras;
    delete[] materials;
    delete[] warps;
}

// ---------------------------------------------------------------------------
// Frustum

void build_frustum(FRUSTUM *frustum, float persp) {
    // Half-angles of the 400 x 300 picture, each narrowed by 0.0001 radian.
    const float ax = float(std::atan(double(SCREEN_CX / persp)) - 0.0001);
    // With a half width of 200 and persp 256, ax comes from atan(0.78125), about 38 degrees. A
    // larger persp gives a narrower view.
    const float ay = float(std::atan(double(SCREEN_CY / persp)) - 0.0001);
    const float cx = float(std::cos(double(ax))), sx = float(std::sin(double(ax)));
    const float cy = float(std::cos(double(ay))), sy = float(std::sin(double(ay)));
    PLANE *p = frustum->planes;
    // Unit normals pointing into the view. On the edge where x = -z * tan(ax), x * cx + z * sx is
    // 0; for a point straight ahead it is z * sx, which is positive. The second pair does the same
    // for y.
    const float normals[5][3] = {
        {cx, 0.0f, sx}, {-cx, 0.0f, sx}, {0.0f, cy, sy}, {0.0f, -cy, sy}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 5; ++i) {
        p[i].normal[0] = normals[i][0];
        p[i].normal[1] = normals[i][1];
        p[i].normal[2] = normals[i][2];
        p[i].offset = 0;
    }
    // The four side planes pass through the eye, so their offset stays 0. The last one faces
    // straight along z and is the only one moved away from the eye.
    p[4].offset = -10;
}

// ---------------------------------------------------------------------------
// Scene building

MATERIAL *add_material(SCENE *scene, const char *name) {
    MATERIAL *material = new MATERIAL;
    copy_name(material->name, name);
    list_append(scene->materials, scene->num_materials, material);
    return material;
}

// The newest camera becomes the active one, and the scene's single frustum is rebuilt for its
// persp.
CAMERA *add_camera(SCENE *scene, const char *name, int px, int py, int pz, int tx, int ty, int tz,
                   int persp) {
    CAMERA *camera = new CAMERA;
    copy_name(camera->name, name);
    camera->position = point(float(px), float(py), float(pz));
    camera->target = point(float(tx), float(ty), float(tz));
    camera->persp = float(persp);
    list_append(scene->cameras, scene->num_cameras, camera);
    scene->camera = camera;
    // Relies on list_append having already raised num_cameras, so this must stay after the append.
    scene->camera_index = scene->num_cameras - 1;
    build_frustum(scene->frustum, camera->persp);
    return camera;
}

OMNI *add_omni(SCENE *scene, const char *name, int x, int y, int z, int r, int g, int b,
               float range) {
    OMNI *omni = new OMNI{};
    copy_name(omni->name, name);
    omni->position = point(float(x), float(y), float(z));
    omni->colour = colour_rgb(r, g, b);
    omni->range = range;
    list_append(scene->omnis, scene->num_omnis, omni);
    return omni;
}

SPOT *add_spot(SCENE *scene, const char *name, int px, int py, int pz, int tx, int ty, int tz,
               int r, int g, int b, float hotspot, float falloff) {
    SPOT *spot = new SPOT{};
    copy_name(spot->name, name);
    spot->position = point(float(px), float(py), float(pz));
    spot->target = point(float(tx), float(ty), float(tz));
    spot->colour = colour_rgb(r, g, b);
    spot->hotspot = hotspot;
    spot->falloff = falloff;
    list_append(scene->spots, scene->num_spots, spot);
    return spot;
}

WARP *add_warp(SCENE *scene, float x, float y, float z, float strength) {
    WARP *warp = new WARP{};
    warp->position = point(x, y, z);
    warp->strength = strength;
    list_append(scene->warps, scene->num_warps, warp);
    return warp;
}

// Changes every material with this name, not just the first, and leaves sprite_size as it was. A
// name without a match changes nothing.
void set_material_by_name(SCENE *scene, const char *name, int type, RGBA *texture, int r, int g,
                          int b, int two_sided) {
    for (int i = 0; i < scene->num_materials; ++i) {
        MATERIAL *m = scene->materials[i];
        if (std::strcmp(m->name, name) != 0) continue;
        m->texture = texture;
        m->type = type;
        m->colour = colour_rgb(r, g, b);
        m->two_sided = uint8_t(two_sided);
    }
}

// Swaps the pointer only: camera_index and the frustum keep their values, so the planes remain
// those of the camera last added.
void set_camera(SCENE *scene, CAMERA *camera) { scene->camera = camera; }

// The index must lie in 0 to num_cameras - 1, as it is used unchecked. The frustum is not rebuilt
// here.
void select_camera(SCENE *scene, int index) {
    scene->camera_index = index;
    scene->camera = scene->cameras[index];
}

// ---------------------------------------------------------------------------
// Setters

void set_material_shading(MATERIAL *material, int type, int r, int g, int b) {
    material->type = type;
    material->colour = colour_rgb(r, g, b);
}

void set_material_texture(MATERIAL *material, int type, RGBA *texture) {
    material->type = type;
    material->texture = texture;
}

void set_material_colour(MATERIAL *material, int r, int g, int b) {
    material->colour = colour_rgb(r, g, b);
}

void set_material(MATERIAL *material, int type, RGBA *texture, int r, int g, int b) {
    material->type = type;
    material->texture = texture;
    material->colour = colour_rgb(r, g, b);
}

void set_sprite_size(MATERIAL *material, int size) { material->sprite_size = size; }

static void set_xyz(VEC4 &p, float x, float y, float z) {
    p.x = x;
    p.y = y;
    p.z = z;
}

static void add_xyz(VEC4 &p, float x, float y, float z) {
    p.x = p.x + x;
    p.y = p.y + y;
    p.z = p.z + z;
}

void set_camera_position(CAMERA *camera, float x, float y, float z) {
    set_xyz(camera->position, x, y, z);
}
void set_camera_target(CAMERA *camera, float x, float y, float z) {
    set_xyz(camera->target, x, y, z);
}
void set_omni_position(OMNI *omni, float x, float y, float z) { set_xyz(omni->position, x, y, z); }
void set_omni_range(OMNI *omni, float range) { omni->range = range; }
void set_spot_position(SPOT *spot, float x, float y, float z) { set_xyz(spot->position, x, y, z); }
void set_spot_target(SPOT *spot, float x, float y, float z) { set_xyz(spot->target, x, y, z); }
void set_warp_position(WARP *warp, float x, float y, float z) { set_xyz(warp->position, x, y, z); }
void set_warp_strength(WARP *warp, float strength) { warp->strength = strength; }
void set_rotation(OBJECT *object, float x, float y, float z) { set_xyz(object->rotation, x, y, z); }
void set_scale(OBJECT *object, float x, float y, float z) { set_xyz(object->scale, x, y, z); }
void set_position(OBJECT *object, float x, float y, float z) { set_xyz(object->position, x, y, z); }
void set_pivot(OBJECT *object, float x, float y, float z) { set_xyz(object->pivot, x, y, z); }
void add_rotation(OBJECT *object, float dx, float dy, float dz) {
    add_xyz(object->rotation, dx, dy, dz);
}
// Adds to the factors instead of multiplying them: a scale of 1 with a step of 0.5 gives 1.5, then
// 2.0.
void add_scale(OBJECT *object, float dx, float dy, float dz) { add_xyz(object->scale, dx, dy, dz); }
void add_position(OBJECT *object, float dx, float dy, float dz) {
    add_xyz(object->position, dx, dy, dz);
}
void bbox_test_off(OBJECT *object) { object->bbox_test = 0; }
void bbox_test_on(OBJECT *object) { object->bbox_test = 1; }
void set_smooth_passes(OBJECT *object, int count) { object->smooth_passes = count; }

// Overrides the material of every face. If prepare_scene or bind_materials runs afterwards, faces
// whose material_name matches a scene material are bound to that one again, so call this last.
void set_object_material(OBJECT *object, MATERIAL *material) {
    for (int i = 0; i < object->num_faces; ++i) object->faces[i].material = material;
}

// ---------------------------------------------------------------------------
// Preparation

void link_faces(OBJECT *object) {
    // Comparing as unsigned catches negative indices with the same test: -1 turns into 4294967295,
    // which is never below the vertex count.
    const unsigned n = unsigned(object->num_vertices);
    for (int i = 0; i < object->num_faces; ++i) {
        FACE &f = object->faces[i];
        // A damaged file may name vertices the object does not have.
        if (unsigned(f.a) >= n || unsigned(f.b) >= n || unsigned(f.c) >= n) engine_error(0x202);
        // These point into the vertices array itself, so replacing that array leaves them dangling
        // until link_faces runs again.
        f.va = &object->vertices[f.a];
        f.vb = &object->vertices[f.b];
        f.vc = &object->vertices[f.c];
    }
}

namespace {

// A face's unit normal and the reciprocal of the length it had, into
// normal[0..2] and inv_len.
void face_normal(FACE &f) {
    // The normal is the cross product of edges AB and AC, so swapping two corners flips its
    // direction. For A (0,0,0), B (2,0,0), C (0,3,0) the product is (0,0,6), giving inv_len 1/6
    // and normal (0,0,1).
    const VEC4 &A = f.va->pos, &B = f.vb->pos, &C = f.vc->pos;
    const float e1x = B.x - A.x, e1y = B.y - A.y, e1z = B.z - A.z;
    const float e2x = C.x - A.x, e2y = C.y - A.y, e2z = C.z - A.z;
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    const float sq = nx * nx + ny * ny + nz * nz;
    f.inv_len = 1.0f / float(std::sqrt(double(sq)));
    f.normal[0] = nx * f.inv_len;
    f.normal[1] = ny * f.inv_len;
    f.normal[2] = nz * f.inv_len;
}

// Adds the unit normal, so a large face and a small one pull equally on a shared vertex.
void add_to_corners(const FACE &f) {
    VERTEX *corners[3] = {f.va, f.vb, f.vc};
    for (VERTEX *v : corners)
        for (int k = 0; k < 3; ++k) v->normal[k] = v->normal[k] + f.normal[k];
}

// Turns the sum left by add_to_corners into a unit vector. Faces facing (1,0,0) and (0,1,0) sum to
// (1,1,0), so inv_len is about 0.7071 and the normal about (0.7071, 0.7071, 0).
void unit_vertex_normal(VERTEX &v) {
    const float sq =
        v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2];
    v.inv_len = 1.0f / float(std::sqrt(double(sq)));
    for (int k = 0; k < 3; ++k) v.normal[k] = v.normal[k] * v.inv_len;
}

#if VELMORA_AVX2
// 1 / float(sqrt(double(sq))) on eight lanes, the square roots in double
// lanes.
AVX2_FN inline __m256 inverse_length(__m256 sq) {
    // A 256-bit register holds only four doubles, so the eight floats are handled in two halves
    // and joined again in their original order.
    const __m128 lo = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sq))));
    const __m128 hi =
        _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sq, 1))));
    return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_set_m128(hi, lo));
}

AVX2_FN inline __m256 sum_of_squares(__m256 x, __m256 y, __m256 z) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)),
                         _mm256_mul_ps(z, z));
}

// face_normal on eight faces at once, lane by lane, then add_to_corners in
// face order; returns how many faces it did.
AVX2_FN int face_normals_avx2(OBJECT *object) {
    int i = 0;
    // Takes whole groups of eight only: of 19 faces it does 16, and the caller's scalar loop
    // finishes the last three.
    for (; i + 8 <= object->num_faces; i += 8) {
        FACE *f = object->faces + i;
        const float *pa[8], *pb[8], *pc[8];
        float *out[8];
        for (int k = 0; k < 8; ++k) {
            pa[k] = &f[k].va->pos.x, pb[k] = &f[k].vb->pos.x, pc[k] = &f[k].vc->pos.x;
            out[k] = f[k].normal;
        }
        __m256 A[4], B[4], C[4];
        soa8::load(pa, A);
        soa8::load(pb, B);
        soa8::load(pc, C);
        const __m256 e1x = _mm256_sub_ps(B[0], A[0]), e1y = _mm256_sub_ps(B[1], A[1]),
                     e1z = _mm256_sub_ps(B[2], A[2]);
        const __m256 e2x = _mm256_sub_ps(C[0], A[0]), e2y = _mm256_sub_ps(C[1], A[1]),
                     e2z = _mm256_sub_ps(C[2], A[2]);
        const __m256 nx = _mm256_sub_ps(_mm256_mul_ps(e1y, e2z), _mm256_mul_ps(e1z, e2y));
        const __m256 ny = _mm256_sub_ps(_mm256_mul_ps(e1z, e2x), _mm256_mul_ps(e1x, e2z));
        const __m256 nz = _mm256_sub_ps(_mm256_mul_ps(e1x, e2y), _mm256_mul_ps(e1y, e2x));
        const __m256 inv = inverse_length(sum_of_squares(nx, ny, nz));
        const __m256 n[4] = {_mm256_mul_ps(nx, inv), _mm256_mul_ps(ny, inv), _mm256_mul_ps(nz, inv),
                             inv};
        // inv goes out as the fourth float after each normal, so inv_len must directly follow
        // normal in FACE.
        soa8::store<false>(out, n);
        // Done one face at a time because faces in a group may share a vertex; adding in parallel
        // would lose some of the contributions.
        for (int k = 0; k < 8; ++k) add_to_corners(f[k]);
    }
    return i;
}

// unit_vertex_normal on eight vertices at once; returns how many it did.
AVX2_FN int vertex_normals_avx2(OBJECT *object) {
    int i = 0;
    for (; i + 8 <= object->num_vertices; i += 8) {
        float *p[8];
        for (int k = 0; k < 8; ++k) p[k] = object->vertices[i + k].normal;
        __m256 v[4];
        soa8::load(p, v);
        // The fourth loaded lane is the old inv_len. It takes no part in the sum and is
        // overwritten by the store below.
        const __m256 inv = inverse_length(sum_of_squares(v[0], v[1], v[2]));
        const __m256 n[4] = {_mm256_mul_ps(v[0], inv), _mm256_mul_ps(v[1], inv),
                             _mm256_mul_ps(v[2], inv), inv};
        soa8::store<false>(p, n);
    }
    return i;
}
#endif

} // namespace

// Needs link_faces first, as face normals are read through va, vb and vc. All faces must be summed
// before any vertex normal is scaled to unit length.
void compute_normals(OBJECT *object) {
    // Clearing the sums lets this run again after vertices move, without adding to the previous
    // result.
    for (int i = 0; i < object->num_vertices; ++i) {
        float *n = object->vertices[i].normal;
        n[0] = n[1] = n[2] = 0.0f;
    }
    // The wide loops need the build to include them and both run-time switches to be on. Otherwise
    // f and v stay 0 and the scalar loops do all the work.
    [[maybe_unused]] const bool lanes = VELMORA_AVX2 && vector_loops && use_avx2;
    int f = 0, v = 0;
#if VELMORA_AVX2
    if (lanes) f = face_normals_avx2(object);
#endif
    for (; f < object->num_faces; ++f) {
        face_normal(object->faces[f]);
        add_to_corners(object->faces[f]);
    }
#if VELMORA_AVX2
    if (lanes) v = vertex_normals_avx2(object);
#endif
    for (; v < object->num_vertices; ++v) unit_vertex_normal(object->vertices[v]);
}

void compute_pivot(OBJECT *object) {
    // An object without vertices keeps its pivot at the origin.
    if (object->num_vertices == 0) return;
    // The pivot is the mean of the vertices, not the middle of the box: x values 0, 0 and 3 give
    // 1, where the box centre is 1.5. It replaces a pivot set earlier by set_pivot.
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < object->num_vertices; ++i) {
        const VEC4 &p = object->vertices[i].pos;
        sx = sx + p.x;
        sy = sy + p.y;
        sz = sz + p.z;
    }
    const float n = float(object->num_vertices);
    set_xyz(object->pivot, sx / n, sy / n, sz / n);
}

void build_bbox(OBJECT *object) {
    // An object without vertices gets the box of a single point at the origin.
    VEC4 lo = point(0.0f, 0.0f, 0.0f), hi = lo;
    if (object->num_vertices > 0) lo = hi = object->vertices[0].pos;
    for (int i = 1; i < object->num_vertices; ++i) {
        const VEC4 &p = object->vertices[i].pos;
        if (p.x < lo.x) lo.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
        if (p.z < lo.z) lo.z = p.z;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z > hi.z) hi.z = p.z;
    }
    // The margin gives even a flat object a box with some thickness: x from 1 to 3 becomes 0.8 to
    // 3.2, and a constant z gets a depth of 0.4.
    lo = point(lo.x - 0.2f, lo.y - 0.2f, lo.z - 0.2f);
    hi = point(hi.x + 0.2f, hi.y + 0.2f, hi.z + 0.2f);

    // Frees the box of an earlier call, so rebuilding does not leak; on the first call the pointer
    // is null and this does nothing.
    delete[] object->bbox;
    // Allocated as an array of one because the box is released with delete[].
    OBJECT *box = new OBJECT[1];
    box->num_vertices = 8;
    box->vertices = new VERTEX[8]();
    box->num_faces = 12;
    box->faces = new FACE[12];
    // For each corner: which of x, y, z take the maximum.
    static const int corner_max[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                         {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    for (int i = 0; i < 8; ++i)
        box->vertices[i].pos = point(corner_max[i][0] ? hi.x : lo.x, corner_max[i][1] ? hi.y : lo.y,
                                     corner_max[i][2] ? hi.z : lo.z);
    static const int tris[12][3] = {{0, 1, 2}, {0, 3, 2}, {4, 7, 6}, {6, 5, 4},
                                    {4, 0, 1}, {1, 5, 4}, {7, 3, 6}, {6, 2, 3},
                                    {6, 5, 1}, {1, 2, 6}, {0, 4, 7}, {7, 3, 0}};
    // Winding is not uniform: 0,1,2 and 0,3,2 run opposite ways round the low-z side. The box
    // faces also get no normals here, only corners.
    for (int i = 0; i < 12; ++i) {
        box->faces[i].a = tris[i][0];
        box->faces[i].b = tris[i][1];
        box->faces[i].c = tris[i][2];
    }
    link_faces(box);
    object->bbox = box;
}

void bind_materials(SCENE *scene, OBJECT *object) {
    for (int i = 0; i < object->num_faces; ++i) {
        FACE &f = object->faces[i];
        // The search does not stop at a match, so with duplicate names the last material wins. A
        // face whose name matches none keeps the material it had.
        for (int m = 0; m < scene->num_materials; ++m)
            if (std::strcmp(f.material_name, scene->materials[m]->name) == 0)
                f.material = scene->materials[m];
    }
}

// Call this after the objects and materials have been added. It can be repeated, since each step
// replaces its earlier result.
void prepare_scene(SCENE *scene) {
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *object = scene->objects[i];
        // Comes first, because compute_normals follows the corner pointers set here.
        link_faces(object);
        compute_normals(object);
        compute_pivot(object);
        build_bbox(object);
        bind_materials(scene, object);
    }
}
