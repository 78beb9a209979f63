#include "engine/scene.h"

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

} // namespace

TEST(Scene, NewSceneDefaults) {
    SCENE s;
    EXPECT_EQ(s.num_objects, 0);
    EXPECT_EQ(s.num_cameras, 0);
    EXPECT_EQ(s.camera, nullptr);
    EXPECT_EQ(s.keyframer->start_frame, 0);
    EXPECT_EQ(s.keyframer->end_frame, 0);
    EXPECT_EQ(s.keyframer->loop, 1);
    FRUSTUM f256;
    build_frustum(&f256, 256.0f);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.frustum->planes[i].normal[k], f256.planes[i].normal[k]);
    EXPECT_EQ(s.frustum->planes[4].offset, -10);
    EXPECT_EQ(s.frustum->planes[0].offset, 0);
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
    FRUSTUM f300;
    build_frustum(&f300, 300.0f);
    EXPECT_EQ(s.frustum->planes[0].normal[0], f300.planes[0].normal[0]);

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

TEST(Scene, SettersStoreAndAdd) {
    OBJECT o;
    set_rotation(&o, 1, 2, 3);
    add_rotation(&o, 0.5f, -1, 0);
    EXPECT_EQ(o.rotation.x, 1.5f);
    EXPECT_EQ(o.rotation.y, 1.0f);
    EXPECT_EQ(o.rotation.z, 3.0f);
    add_scale(&o, 1, 0, -0.5f);
    EXPECT_EQ(o.scale.x, 2.0f);
    EXPECT_EQ(o.scale.y, 1.0f);
    EXPECT_EQ(o.scale.z, 0.5f);
    set_position(&o, 1, 1, 1);
    add_position(&o, 1, 2, 3);
    EXPECT_EQ(o.position.z, 4.0f);
    bbox_test_off(&o);
    EXPECT_EQ(o.bbox_test, 0);
    bbox_test_on(&o);
    EXPECT_EQ(o.bbox_test, 1);

    MATERIAL m;
    EXPECT_EQ(m.sprite_size, 20);
    set_material_shading(&m, 9, 200, 100, 50);
    set_sprite_size(&m, 50);
    EXPECT_EQ(m.type, 9);
    EXPECT_EQ(m.colour.r, 200);
    EXPECT_EQ(m.colour.b, 50);
    EXPECT_EQ(m.sprite_size, 50);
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
