#include "engine/scene.h"

#include "engine/clip.h"
#include "engine/render.h"
#include "tests/support/canvas.h"
#include "tests/support/mesh.h"
#include "tests/support/process.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// One mesh with the given vertices and faces, added to the scene unprepared.
OBJECT *add_mesh(SCENE &scene, const std::vector<VEC4> &verts,
                 const std::vector<std::array<int, 3>> &tris) {
    OBJECT *o = new OBJECT;
    o->num_vertices = int(verts.size());
    o->vertices = new VERTEX[verts.size()]();
    for (size_t i = 0; i < verts.size(); ++i) o->vertices[i].pos = verts[i];
    o->num_faces = int(tris.size());
    o->faces = new FACE[tris.size()];
    for (size_t i = 0; i < tris.size(); ++i) {
        o->faces[i].a = tris[i][0];
        o->faces[i].b = tris[i][1];
        o->faces[i].c = tris[i][2];
    }
    list_append(scene.objects, scene.num_objects, o);
    return o;
}

VEC4 p(float x, float y, float z) { return VEC4{x, y, z, 0.0f}; }

// The camera-space point that a camera of factor persp shows at screen
// position (sx, sy), at depth z.
VEC4 seen_at(float persp, float sx, float sy, float z) {
    return p((sx - 200.0f) * z / persp, (sy - 150.0f) * z / persp, z);
}

// Whether the point lies on the inner side of all five planes.
bool in_view(const FRUSTUM &f, VEC4 q) {
    for (const PLANE &plane : f.planes)
        if (!(plane_distance(plane, &q.x) >= 0.0f)) return false;
    return true;
}

// Points just inside each border of the 400 x 300 target for a camera of
// factor persp, and just outside.
void expect_frustum_fits_the_target(const FRUSTUM &f, float persp) {
    const struct {
        float sx, sy;
        bool inside;
    } cases[] = {
        {200, 150, true},     {0.5f, 150, true},   {399.5f, 150, true},    {200, 0.5f, true},
        {200, 299.5f, true},  {0.5f, 0.5f, true},  {399.5f, 299.5f, true}, {-0.5f, 150, false},
        {400.5f, 150, false}, {200, -0.5f, false}, {200, 300.5f, false},
    };
    for (const auto &c : cases)
        for (float z : {1.0f, 50.0f, 5000.0f})
            EXPECT_EQ(in_view(f, seen_at(persp, c.sx, c.sy, z)), c.inside)
                << "factor " << persp << ", screen (" << c.sx << ", " << c.sy << "), depth " << z;
}

} // namespace

TEST(Scene, NewSceneDefaults) {
    SCENE s;
    EXPECT_EQ(s.num_objects, 0);
    EXPECT_EQ(s.num_cameras, 0);
    EXPECT_EQ(s.camera, nullptr);
    EXPECT_EQ(s.keyframer->start_frame, 0);
    EXPECT_EQ(s.keyframer->end_frame, 0);
    EXPECT_EQ(s.keyframer->loop, 1);
    // Before any camera, the frustum is that of factor 256.
    expect_frustum_fits_the_target(*s.frustum, 256.0f);
}

// For every factor a camera can have, clipped corners land on the target.
TEST(Scene, FrustumFitsTheTargetForEveryFactor) {
    for (float persp : {50.0f, 100.0f, 187.0f, 208.0f, 256.0f, 400.0f, 512.0f}) {
        FRUSTUM f;
        build_frustum(&f, persp);
        expect_frustum_fits_the_target(f, persp);
    }
}

TEST(Scene, FrustumPlanesFollowPerspective) {
    // For f = 200 the horizontal half-angle is atan(1) - 0.0001.
    FRUSTUM f;
    build_frustum(&f, 200.0f);
    const float ax = float(std::atan(1.0) - 0.0001);
    EXPECT_FLOAT_EQ(f.planes[0].normal[0], std::cos(ax));
    EXPECT_FLOAT_EQ(f.planes[0].normal[2], std::sin(ax));
    EXPECT_FLOAT_EQ(f.planes[1].normal[0], -std::cos(ax));
    EXPECT_EQ(f.planes[0].normal[1], 0.0f);
    const float ay = float(std::atan(0.75) - 0.0001);
    EXPECT_FLOAT_EQ(f.planes[2].normal[1], std::cos(ay));
    EXPECT_FLOAT_EQ(f.planes[3].normal[1], -std::cos(ay));
    EXPECT_FLOAT_EQ(f.planes[3].normal[2], std::sin(ay));
    EXPECT_EQ(f.planes[4].normal[2], 1.0f);
}

TEST(Scene, AddCameraMakesItActiveAndRebuildsFrustum) {
    SCENE s;
    add_camera(&s, "first", 1, 2, 3, 4, 5, 6, 100);
    CAMERA *second = add_camera(&s, "second", -1, -2, -3, 0, 0, 0, 300);
    ASSERT_EQ(s.num_cameras, 2);
    EXPECT_EQ(s.camera, second);
    EXPECT_EQ(s.camera_index, 1);
    EXPECT_EQ(second->persp, 300.0f);
    EXPECT_EQ(second->position.x, -1.0f);
    EXPECT_EQ(second->position.z, -3.0f);
    // The frustum is now the narrower one of factor 300: what the first
    // camera showed near the right border is out of view.
    expect_frustum_fits_the_target(*s.frustum, 300.0f);
    EXPECT_FALSE(in_view(*s.frustum, seen_at(100.0f, 395.0f, 150.0f, 50.0f)));

    set_camera(&s, s.cameras[0]);
    EXPECT_EQ(s.camera, s.cameras[0]);
    EXPECT_EQ(s.camera_index, 1);
    select_camera(&s, 0);
    EXPECT_EQ(s.camera_index, 0);
    EXPECT_EQ(s.camera, s.cameras[0]);
}

TEST(Scene, ColoursAreStoredBlueGreenRed) {
    SCENE s;
    OMNI *o = add_omni(&s, "lamp", 1, 2, 3, 10, 20, 30, 1000.0f);
    EXPECT_EQ(o->colour.r, 10);
    EXPECT_EQ(o->colour.g, 20);
    EXPECT_EQ(o->colour.b, 30);
    uint8_t bytes[4];
    std::memcpy(bytes, &o->colour, 4);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[2], 10);
    SPOT *sp = add_spot(&s, "spot", 0, 0, 0, 1, 1, 1, 200, 100, 50, 20.0f, 40.0f);
    EXPECT_EQ(sp->colour.b, 50);
    EXPECT_EQ(sp->colour.r, 200);
    EXPECT_EQ(sp->falloff, 40.0f);
}

TEST(Scene, NamesKeepAtMostFifteenCharacters) {
    SCENE s;
    MATERIAL *m = add_material(&s, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(m->name, "abcdefghijklmno");
}

TEST(Scene, ListsGrowByOneAndKeepOrder) {
    SCENE s;
    WARP *w[5];
    for (int i = 0; i < 5; ++i) w[i] = add_warp(&s, float(i), 0, 0, 300.0f);
    ASSERT_EQ(s.num_warps, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.warps[i], w[i]);
    EXPECT_EQ(s.warps[3]->position.x, 3.0f);
}

TEST(Scene, MaterialByNameChangesEveryMatchAndBindingTakesTheLast) {
    SCENE s;
    MATERIAL *m1 = add_material(&s, "steel");
    MATERIAL *other = add_material(&s, "wood");
    MATERIAL *m2 = add_material(&s, "steel");
    RGBA tex[1];
    set_material_by_name(&s, "steel", 5, tex, 1, 2, 3, 1);
    for (MATERIAL *m : {m1, m2}) {
        EXPECT_EQ(m->type, 5);
        EXPECT_EQ(m->texture, tex);
        EXPECT_EQ(m->colour.r, 1);
        EXPECT_EQ(m->colour.b, 3);
        EXPECT_EQ(m->two_sided, 1);
    }
    EXPECT_EQ(other->type, 0);

    OBJECT *o = add_mesh(s, {p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {{0, 1, 2}, {0, 2, 1}});
    copy_name(o->faces[0].material_name, "steel");
    prepare_scene(&s);
    EXPECT_EQ(o->faces[0].material, m2);
    EXPECT_EQ(o->faces[1].material, nullptr);
    set_object_material(o, other);
    EXPECT_EQ(o->faces[0].material, other);
    EXPECT_EQ(o->faces[1].material, other);
}

TEST(Scene, NormalsOfOneTriangle) {
    SCENE s;
    OBJECT *o = add_mesh(s, {p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {{0, 1, 2}});
    prepare_scene(&s);
    EXPECT_EQ(o->faces[0].va, &o->vertices[0]);
    EXPECT_EQ(o->faces[0].vc, &o->vertices[2]);
    EXPECT_EQ(o->faces[0].normal[0], 0.0f);
    EXPECT_EQ(o->faces[0].normal[1], 0.0f);
    EXPECT_EQ(o->faces[0].normal[2], 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o->vertices[i].normal[2], 1.0f);
        EXPECT_EQ(o->vertices[i].inv_len, 1.0f);
    }
}

TEST(Scene, VertexNormalsWeighEveryFaceTheSame) {
    // A big face in the x-y plane and a small one in the x-z plane share the
    // edge 0-1: the shared vertices get the normalised mean of both normals.
    SCENE s;
    OBJECT *o =
        add_mesh(s, {p(0, 0, 0), p(10, 0, 0), p(0, 10, 0), p(0, 0, 1)}, {{0, 1, 2}, {0, 3, 1}});
    prepare_scene(&s);
    EXPECT_FLOAT_EQ(o->faces[1].normal[1], 1.0f);
    EXPECT_FLOAT_EQ(o->faces[0].inv_len, 1.0f / 100.0f);
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(o->vertices[0].normal[1], h, 1e-6);
    EXPECT_NEAR(o->vertices[0].normal[2], h, 1e-6);
    EXPECT_NEAR(o->vertices[0].inv_len, h, 1e-6);
    EXPECT_FLOAT_EQ(o->vertices[2].normal[2], 1.0f);
    EXPECT_FLOAT_EQ(o->vertices[3].normal[1], 1.0f);
}

TEST(Scene, PivotIsTheMeanOfTheVertices) {
    SCENE s;
    OBJECT *o = add_mesh(s, {p(0, 0, 0), p(4, 0, 2), p(2, 6, -2), p(2, 2, 4)}, {{0, 1, 2}});
    prepare_scene(&s);
    EXPECT_EQ(o->pivot.x, 2.0f);
    EXPECT_EQ(o->pivot.y, 2.0f);
    EXPECT_EQ(o->pivot.z, 1.0f);
}

TEST(Scene, BoundingBoxIsWidenedAndLinked) {
    SCENE s;
    OBJECT *o = add_mesh(s, {p(1, -2, 3), p(-1, 5, 0), p(0, 0, 7)}, {{0, 1, 2}});
    prepare_scene(&s);
    OBJECT *b = o->bbox;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->num_vertices, 8);
    ASSERT_EQ(b->num_faces, 12);
    EXPECT_EQ(b->bbox, nullptr);
    struct Corner {
        int i;
        float x, y, z;
    };
    const float nx = -1 - 0.2f, xx = 1 + 0.2f, ny = -2 - 0.2f, xy = 5 + 0.2f, nz = 0 - 0.2f,
                xz = 7 + 0.2f;
    const Corner corners[] = {{0, nx, ny, nz}, {1, nx, xy, nz}, {2, xx, xy, nz}, {3, xx, ny, nz},
                              {4, nx, ny, xz}, {5, nx, xy, xz}, {6, xx, xy, xz}, {7, xx, ny, xz}};
    for (const Corner &c : corners) {
        EXPECT_EQ(b->vertices[c.i].pos.x, c.x) << c.i;
        EXPECT_EQ(b->vertices[c.i].pos.y, c.y) << c.i;
        EXPECT_EQ(b->vertices[c.i].pos.z, c.z) << c.i;
    }
    // Faces (4, 7, 6) and (7, 3, 0).
    EXPECT_EQ(b->faces[2].va, &b->vertices[4]);
    EXPECT_EQ(b->faces[2].vb, &b->vertices[7]);
    EXPECT_EQ(b->faces[2].vc, &b->vertices[6]);
    EXPECT_EQ(b->faces[11].va, &b->vertices[7]);
    EXPECT_EQ(b->faces[11].vc, &b->vertices[0]);
}

TEST(Scene, BoundingBoxOfOnePointAndOfNoPoints) {
    SCENE s;
    OBJECT *one = add_mesh(s, {p(0, 0, 0)}, {});
    OBJECT *none = add_mesh(s, {}, {});
    prepare_scene(&s);
    for (OBJECT *o : {one, none}) {
        EXPECT_EQ(o->bbox->vertices[0].pos.x, -0.2f);
        EXPECT_EQ(o->bbox->vertices[6].pos.z, 0.2f);
        EXPECT_EQ(o->pivot.x, 0.0f);
    }
}

TEST(Scene, FaceWithABadVertexIndexIsAnEngineError) {
    struct Case {
        int a, b, c;
    };
    const Case cases[] = {{3, 0, 1}, {0, 7, 1}, {0, 1, 65535}, {0, -1, 2}};
    for (const Case &k : cases) {
        ProcessResult r = run_in_child([&] {
            SCENE s;
            add_mesh(s, {p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {{0, 1, 2}, {k.a, k.b, k.c}});
            prepare_scene(&s);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out,
                  "[RUVOZA ENGINE ERROR]:\nA 3d object has a face with a bad vertex index.\n");
    }
}

// The object and material setters as the renderer sees them: particles of
// size 1 light one pixel per vertex, and with the camera at the origin looking
// along +z with factor 256, a point at depth 256 lands on (x + 200, y + 150).
// Offsets of half a pixel keep float rounding away from the pixel borders.
struct Lit {
    int x, y;
};

std::vector<Lit> lit_pixels(SCENE &s, GuardedCanvas &canvas) {
    canvas.fill(rgba(0, 0, 0));
    GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
    render_scene(&s, canvas.target());
    std::vector<Lit> lit;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            if (canvas.word(x, y) != 0) lit.push_back({x, y});
    return lit;
}

bool has(const std::vector<Lit> &lit, int x, int y) {
    for (const Lit &l : lit)
        if (l.x == x && l.y == y) return true;
    return false;
}

TEST(Scene, ObjectSettersPlaceTurnAndScaleWhatIsDrawn) {
    GuardedCanvas canvas;
    use_mmx = 0;
    SCENE s;
    add_camera(&s, "cam", 0, 0, 0, 0, 0, 10, 256);
    std::vector<uint8_t> sprite(65536, 255);
    s.sprite = sprite.data();
    MATERIAL *m = add_typed_material(&s, MAT_PARTICLES, 255, 255, 255);
    set_sprite_size(m, 1);
    // Pivot at the middle vertex, the others 10 to either side along x.
    OBJECT *o = ::add_mesh(&s, {p(-10, 0, 0), p(0, 0, 0), p(10, 0, 0)}, {{0, 1, 2}}, m);

    set_position(o, 0.5f, 0.5f, 256.0f);
    add_position(o, 5.0f, -3.0f, 0.0f); // adds to the position set
    auto lit = lit_pixels(s, canvas);
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_TRUE(has(lit, 195, 147) && has(lit, 205, 147) && has(lit, 215, 147));

    // A quarter turn about z, in two steps, stands the row up about the pivot.
    add_rotation(o, 0.0f, 0.0f, float(M_PI / 4));
    add_rotation(o, 0.0f, 0.0f, float(M_PI / 4));
    lit = lit_pixels(s, canvas);
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_TRUE(has(lit, 205, 137) && has(lit, 205, 147) && has(lit, 205, 157));
    set_rotation(o, 0.0f, 0.0f, 0.0f); // replaces the turn

    // Scale 1 plus 1 doubles the spread along x about the pivot.
    add_scale(o, 1.0f, 0.0f, 0.0f);
    lit = lit_pixels(s, canvas);
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_TRUE(has(lit, 185, 147) && has(lit, 205, 147) && has(lit, 225, 147));
}

// A new material's particles are 20 pixels square; the shading setter gives
// the type and the colour they are drawn in, the size setter their size.
TEST(Scene, MaterialSettersGiveTheParticlesTheirColourAndSize) {
    GuardedCanvas canvas;
    use_mmx = 0;
    SCENE s;
    add_camera(&s, "cam", 0, 0, 0, 0, 0, 10, 256);
    std::vector<uint8_t> sprite(65536, 255);
    s.sprite = sprite.data();
    MATERIAL *m = add_material(&s, "dust");
    set_material_shading(m, MAT_PARTICLES, 200, 100, 50);
    ::add_mesh(&s, {p(0.5f, 0.5f, 256), p(0.5f, 0.5f, 256), p(0.5f, 0.5f, 256)}, {{0, 1, 2}}, m);
    for (int size : {20, 3}) {
        if (size != 20) set_sprite_size(m, size);
        const auto lit = lit_pixels(s, canvas);
        EXPECT_EQ(int(lit.size()), size * size) << size;
        // Three sprites on one spot: 3 x ((200 x 255) >> 8), 3 x 99, 3 x 49.
        EXPECT_EQ(canvas.word(200, 150), word_of(rgba(255, 255, 147))) << size;
    }
}

TEST(Scene, SpotDirectionPointsFromTargetToSpot) {
    SPOT s{};
    s.cam_position = p(3, 4, 12);
    s.cam_target = p(0, 0, 0);
    spot_direction(&s);
    EXPECT_FLOAT_EQ(s.inv_len, 1.0f / 13.0f);
    EXPECT_FLOAT_EQ(s.direction[0], 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(s.direction[1], 4.0f / 13.0f);
    EXPECT_FLOAT_EQ(s.direction[2], 12.0f / 13.0f);
}
