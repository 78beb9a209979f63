/*
 * Draws small hand-made scenes through render_scene and checks the pixels, the depths and the
 * camera-space vertices it leaves. Expected values are worked out by hand or taken from a second
 * scene that must give the same picture; the random scenes check only that the writes stay inside
 * the target. A fixture holds the guarded canvas, the scene and the textures, while zbuffer and
 * use_mmx are globals that outlive a test, so SetUp puts them back. Tests that loop over cases
 * replace the scene and call SetUp again themselves. SetUp resets the depths but not the pixels,
 * so such a loop also fills the canvas wherever it counts or compares colours.
 */
#include "engine/error.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "tests/support/canvas.h"
#include "tests/support/mesh.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace {

// With the camera at the origin looking along +z and factor 256, a point at
// depth 256 lands on screen at (x + 200, y + 150).
constexpr float D = 256.0f;
// Undoes the projection x * 256 / z + 200 and y * 256 / z + 150, so the point lands on (sx, sy)
// whatever z is. For example (100, 100) at depth 256 gives (-100, -50, 256). A negative z puts the
// point behind the camera.
VEC4 screen_point(float sx, float sy, float z = D) {
    return pt((sx - 200.0f) * z / D, (sy - 150.0f) * z / D, z);
}

// Each texel stores its own u in red and v in green, with blue fixed at 9, so the colour of a
// drawn pixel tells which texel was read: rgba(5, 6, 9) means u 5, v 6.
std::vector<RGBA> coordinate_texture() {
    std::vector<RGBA> tex(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) tex[size_t(v * 256 + u)] = rgba(uint8_t(u), uint8_t(v), 9);
    return tex;
}

// The scene holds plain pointers into the fixture's buffers: SetUp hands it the sprite, and the
// tests set the texture on their materials. Replacing the scene drops its camera and its sprite
// pointer, so SetUp has to run again before the next render.
struct RenderTest : ::testing::Test {
    GuardedCanvas canvas;
    std::unique_ptr<SCENE> scene = std::make_unique<SCENE>();
    std::vector<RGBA> texture = coordinate_texture();
    // Full value everywhere, so a particle's sprite shows as a solid square of its size.
    std::vector<uint8_t> sprite = std::vector<uint8_t>(65536, 255);

    // Also called by hand inside tests, after a new scene has been made. The canvas pixels are
    // left as they are, so anything drawn for an earlier case stays unless the test fills the
    // canvas.
    void SetUp() override {
        use_mmx = 0;
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        // At the origin, aimed at (0, 0, 10), with factor 256: the set-up that screen_point
        // assumes. Tests that move this camera can't rely on screen_point any more.
        add_camera(scene.get(), "cam", 0, 0, 0, 0, 0, 10, 256);
        scene->sprite = sprite.data();
    }
    // Every test ends with this check, so a write beyond the target fails even those that look
    // only at vertices.
    void TearDown() override { EXPECT_TRUE(canvas.guards_intact()); }

    // A screen-space triangle at depth z, as one object.
    OBJECT *triangle(float ax, float ay, float bx, float by, float cx, float cy, MATERIAL *m,
                     float z = D) {
        // The corner order is kept as given and decides which side faces the camera; exchanging b
        // and c turns the face round. As screen_point scales with z, another depth leaves the
        // outline on screen unchanged.
        return add_mesh(scene.get(),
                        {screen_point(ax, ay, z), screen_point(bx, by, z), screen_point(cx, cy, z)},
                        {{0, 1, 2}}, m);
    }
    // Compares whole pixel words, so the fourth byte has to match as well as the three colours.
    int count(RGBA c) {
        int n = 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) n += word_of(canvas.target()[i]) == word_of(c);
        return n;
    }
    // Counts words that are not zero, so it is only meaningful on a canvas that was all zero
    // before the render. Over the grey background of other tests it would count untouched pixels
    // too.
    int changed() {
        int n = 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) n += word_of(canvas.target()[i]) != 0;
        return n;
    }
    void render() { render_scene(scene.get(), canvas.target()); }
};

// The cameras stand at z -100 and -200, so element 11 of the view, the shift along z, comes out as
// 100 or 200 and tells which of them was used. Index 5 ends as 1 and -3 as 0.
TEST_F(RenderTest, CameraIndexIsClampedAndStoredBack) {
    add_camera(scene.get(), "second", 0, 0, -200, 0, 0, 10, 256);
    scene->cameras[0]->position = pt(0, 0, -100);
    const struct { int index, used; } cases[] = {{5, 1}, {-3, 0}, {0, 0}, {1, 1}};
    for (const auto &c : cases) {
        // Clears what the previous case computed; otherwise an old shift of 100 or 200 would
        // remain in the camera that is expected to stay untouched.
        scene->cameras[0]->view = MATRIX();
        scene->cameras[1]->view = MATRIX();
        scene->camera_index = c.index;
        render();
        EXPECT_EQ(scene->camera_index, c.used) << c.index;
        EXPECT_FLOAT_EQ(scene->cameras[c.used]->view.m[11], c.used == 0 ? 100.0f : 200.0f);
        EXPECT_EQ(scene->cameras[1 - c.used]->view.m[11], 0.0f) << "the other camera is untouched";
    }
}

// By hand: 1 * 256 / 10 + 200 = 225.6 and 2 * 256 / 10 + 150 = 201.2, which cut down to pixel
// (225, 201).
TEST_F(RenderTest, CameraExampleLandsOn225And201) {
    CAMERA *cam = scene->cameras[0];
    update_camera(cam);
    // A copy, so that preparing it for transform_point leaves the camera's own matrix alone.
    MATRIX v = cam->view;
    matrix_prepare(v);
    const VEC4 q = transform_point(v, pt(1, 2, 10));
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
    EXPECT_NEAR(q.y, 2.0f, 1e-6f);
    EXPECT_NEAR(q.z, 10.0f, 1e-6f);

    // As a particle of size 1, the point lights exactly pixel (225, 201).
    MATERIAL *m = add_typed_material(scene.get(), MAT_PARTICLES, 255, 255, 255);
    set_sprite_size(m, 1);
    // The other two corners project to x = -1000 * 256 / 10 + 200 = -25400, far off the target, so
    // just the first vertex can show a sprite.
    add_mesh(scene.get(), {pt(1, 2, 10), pt(-1000, 0, 10), pt(-1000, 5, 10)}, {{0, 1, 2}}, m);
    render();
    EXPECT_EQ(changed(), 1);
    // Full sprite value and full colour give 254 here, not 255.
    EXPECT_EQ(canvas.word(225, 201), word_of(rgba(254, 254, 254)));
}

TEST_F(RenderTest, CameraAnglesTurnTheViewAfterTheLookAt) {
    CAMERA *cam = scene->cameras[0];
    cam->angles[2] = float(M_PI / 2); // a2 turns about the view axis
    update_camera(cam);
    MATRIX v = cam->view;
    matrix_prepare(v);
    const VEC4 q = transform_point(v, pt(1, 0, 10));
    // rotate_z(-pi/2) maps (1, 0, 0) to (0, 1, 0).
    EXPECT_NEAR(q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(q.y, 1.0f, 1e-5f);
    EXPECT_NEAR(q.z, 10.0f, 1e-5f);
    EXPECT_EQ(cam->view_rot.m[11], 0.0f);
}

// One face drawn with either corner order. The expected number of pixels is 0 only for the
// reversed order on a one-sided material.
struct CullCase {
    bool swapped;
    uint8_t two_sided;
    int pixels;
};

// The 55 pixels come from the fill rule: row 100 + k covers the columns from 100 up to, but not
// including, 110 - k, so the ten rows hold 10 + 9 + ... + 1 pixels. Row 110 is excluded.
TEST_F(RenderTest, BackFacesAreDroppedUnlessTwoSided) {
    const CullCase cases[] = {{false, 0, 55}, {true, 0, 0}, {true, 1, 55}, {false, 1, 55}};
    for (const CullCase &cc : cases) {
        scene = std::make_unique<SCENE>();
        SetUp();
        canvas.fill(rgba(0, 0, 0));
        MATERIAL *m = add_typed_material(scene.get(), MAT_SOLID, 200, 0, 0);
        m->two_sided = cc.two_sided;
        if (cc.swapped)
            triangle(100, 100, 100, 110, 110, 100, m);
        else
            triangle(100, 100, 110, 100, 100, 110, m);
        render();
        EXPECT_EQ(count(rgba(200, 0, 0)), cc.pixels) << cc.swapped << " " << int(cc.two_sided);
    }
}

// Faces of one object whose materials change in runs of one to three faces
// (types that draw and one that does not, one- and two-sided, lit and not),
// some of them crossing the frustum: the object draws the pixels and depths
// of the same faces drawn one object each, in the same order.
TEST_F(RenderTest, FacesOfManyMaterialsInOneObjectDrawAsEachAlone) {
    // With a light in the scene the lit types get colours that depend on it, so lighting is part
    // of the comparison as well.
    add_omni(scene.get(), "o", 40, -60, 50, 255, 180, 90, 600);
    std::vector<MATERIAL *> materials;
    for (int type : {MAT_SOLID, MAT_SOLID, MAT_FLAT, MAT_GOURAUD, MAT_ADDITIVE, MAT_METAL})
        materials.push_back(add_typed_material(scene.get(), type, 40 + 30 * int(materials.size()),
                                               200 - 25 * int(materials.size()), 90));
    materials[1]->two_sided = 1;
    materials[4]->two_sided = 1;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xy(-160.0f, 160.0f), z(60.0f, 400.0f);
    std::vector<VEC4> points;
    for (int i = 0; i < 60; ++i) points.push_back(pt(xy(rng), xy(rng), z(rng)));
    std::vector<std::array<int, 3>> corners;
    std::vector<MATERIAL *> face_material;
    // The size is checked only between runs, so the last run may carry the list past 240, to 242
    // at most. The corner indices are drawn independently and may repeat, which adds faces without
    // area.
    while (corners.size() < 240) {
        MATERIAL *m = materials[rng() % materials.size()];
        for (unsigned k = 1 + rng() % 3; k > 0; --k) {
            corners.push_back({int(rng() % 60), int(rng() % 60), int(rng() % 60)});
            face_material.push_back(m);
        }
    }
    OBJECT *whole = add_mesh(scene.get(), points, corners, materials[0]);
    // add_mesh gives one material to the whole mesh; the mix is written over it here, face by face
    // in the order of corners.
    for (size_t f = 0; f < corners.size(); ++f) whole->faces[f].material = face_material[f];

    canvas.fill(rgba(20, 20, 20));
    render();
    const std::vector<RGBA> want(canvas.target(), canvas.target() + SCREEN_PIXELS);
    const std::vector<int32_t> want_depth(zbuffer, zbuffer + SCREEN_PIXELS);

    // Hides the big object, so the second render shows only the single-face objects added below.
    whole->flags = 0;
    for (size_t f = 0; f < corners.size(); ++f)
        add_mesh(scene.get(), points, {corners[f]}, face_material[f]);
    canvas.fill(rgba(20, 20, 20));
    // Without this the second render would be tested against the depths of the first. The depth
    // test wants a strictly smaller value, so equal faces would be rejected.
    GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
    render();
    int drawn = 0, differ = 0;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        drawn += zbuffer[i] != 0x7FFFFFFF;
        differ += word_of(canvas.target()[i]) != word_of(want[size_t(i)]) ||
                  zbuffer[i] != want_depth[size_t(i)];
    }
    // Guards against an empty success: two blank pictures would also be equal.
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(differ, 0);
}

// What each material type puts at the middle of a triangle drawn over grey,
// with ambient (b 10, g 20, r 30) and one spot that adds its full colour.
struct TypeCase {
    int type;
    RGBA want;
    // False both for types that draw without storing a depth and for those that draw nothing at
    // all, whose expected colour is the grey background.
    bool writes_depth;
};

// The sampled pixel (200, 130) lies well inside the triangle, away from edge rounding. The
// additive case adds ambient plus material colour to the grey: 30 + 40, 20 + 50 and 10 + 60 are
// each 70, so every channel ends at 170.
TEST_F(RenderTest, EveryMaterialTypeUsesItsDrawer) {
    const RGBA grey = rgba(100, 100, 100);
    const TypeCase cases[] = {
        {MAT_METAL, rgba(30 + 40, 20 + 50, 10 + 60), true},        // material colour per light
        {MAT_FLAT, rgba(30 + 7, 20 + 35, 10 + 3), true},           // light colour
        {MAT_TEXTURE, rgba(5, 6, 9), true},                        // the vertices' u, v
        {MAT_ENVMAP, rgba(128, 128, 9), true},                     // normal (0, 0, -1)
        {MAT_SOLID, rgba(40, 50, 60), true},                       // material colour
        {MAT_ADDITIVE, rgba(100 + 70, 100 + 70, 100 + 70), false}, // lit as type 2
        {MAT_LIT_TEXTURE, rgba(200, 200, 9), true},                // 255 - (20 + 35)
        {MAT_SOLID_NO_DEPTH, rgba(40, 50, 60), false},
        {MAT_GOURAUD, grey, false},
        {MAT_CLIP_ONLY, grey, false},
        {0, grey, false},
        {33, grey, false},
    };
    for (const TypeCase &tc : cases) {
        scene = std::make_unique<SCENE>();
        SetUp();
        canvas.fill(grey);
        scene->ambient = COLOUR{10, 20, 30};
        // Perpendicular to the face normal: a = 0, full colour.
        add_spot(scene.get(), "s", 100, 0, 256, 0, 0, 256, 7, 35, 3, 10.0f, 20.0f);
        MATERIAL *m = add_typed_material(scene.get(), tc.type, 40, 50, 60);
        m->texture = texture.data();
        m->two_sided = 1;
        OBJECT *obj = triangle(150, 100, 250, 100, 200, 200, m);
        // All three corners share one texture coordinate, so interpolation can't change it and the
        // textured type must show texel (5, 6) at any pixel of the face.
        for (int k = 0; k < 3; ++k) obj->vertices[k].u = 5, obj->vertices[k].v = 6;
        render();
        EXPECT_EQ(canvas.word(200, 130), word_of(tc.want)) << "type " << tc.type;
        const int32_t depth = zbuffer[130 * SCREEN_W + 200];
        // The triangle lies in the plane z = 256, so that is the stored depth. Types that store
        // none must leave the reset value.
        EXPECT_EQ(depth, tc.writes_depth ? 256 : 0x7FFFFFFF) << "type " << tc.type;
    }
}

// An environment-mapped face reads its vertices' normals as turned in the
// frame it is drawn in, also where the faces before it in its object are
// drawn without them.
TEST_F(RenderTest, EnvironmentMapTakesTheNormalsOfEachFrame) {
    MATERIAL *solid = add_typed_material(scene.get(), MAT_SOLID, 40, 50, 60);
    MATERIAL *env = add_typed_material(scene.get(), MAT_ENVMAP, 0, 0, 0);
    env->texture = texture.data();
    solid->two_sided = env->two_sided = 1;
    OBJECT *obj = add_mesh(scene.get(),
                           {screen_point(10, 10), screen_point(40, 10), screen_point(25, 40),
                            screen_point(150, 100), screen_point(250, 100), screen_point(200, 200)},
                           {{0, 1, 2}, {3, 4, 5}}, solid);
    // The first face keeps the solid material, which puts a face that does without normals ahead
    // of the environment-mapped one in the same object.
    obj->faces[1].material = env;
    // All three have length 1, for instance 0.28 * 0.28 + 0.96 * 0.96 = 1, so a normalising step
    // would not change them beyond rounding.
    const float normals[][3] = {{0.6f, 0.0f, -0.8f}, {0.0f, -0.6f, -0.8f}, {-0.28f, 0.96f, 0.0f}};
    for (const auto &n : normals) {
        for (int k = 3; k < 6; ++k) std::copy(n, n + 3, obj->vertices[k].normal);
        // The faces keep the same depth in every frame. With the old depths in place the strict
        // test would reject them and the pixel of the first normal would remain.
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        render();
        // The camera looks along +z from the origin: camera space is the
        // object's.
        const VEC4 &c = obj->vertices[3].cam_normal;
        EXPECT_NEAR(c.x, n[0], 1e-5f);
        EXPECT_NEAR(c.y, n[1], 1e-5f);
        EXPECT_NEAR(c.z, n[2], 1e-5f);
        // The texel follows from the turned normal: x = 0.6 gives 127 * 0.6 + 128 = 204.2, so u is
        // 204, and y = 0 gives v 128. The computed cam_normal is used rather than n, because a
        // tiny rounding difference could move the cut value to the neighbouring texel.
        EXPECT_EQ(canvas.word(200, 130),
                  word_of(rgba(uint8_t(127.0f * c.x + 128.0f), uint8_t(127.0f * c.y + 128.0f), 9)))
            << n[0] << " " << n[1];
        EXPECT_EQ(canvas.word(25, 20), word_of(rgba(40, 50, 60)));
    }
}

// Bit 4 of the face flags stands for the edge A-B, bit 2 for B-C and bit 1 for C-A. Each case
// samples the middle of all three edges, so an edge drawn without its bit fails too.
TEST_F(RenderTest, WireframeDrawsTheFlaggedEdges) {
    const struct {
        uint16_t flags;
        bool ab, bc, ca;
    } cases[] = {{7, true, true, true},
                 {4, true, false, false},
                 {2, false, true, false},
                 {1, false, false, true},
                 {0, false, false, false}};
    for (const auto &c : cases) {
        scene = std::make_unique<SCENE>();
        SetUp();
        canvas.fill(rgba(0, 0, 0));
        MATERIAL *m = add_typed_material(scene.get(), MAT_WIREFRAME, 0, 255, 0);
        add_mesh(scene.get(),
                 {screen_point(100, 100), screen_point(200, 100), screen_point(100, 200)},
                 {{0, 1, 2}}, m, c.flags);
        render();
        const RGBA g = rgba(0, 255, 0);
        EXPECT_EQ(canvas.word(150, 100) == word_of(g), c.ab) << c.flags; // A-B, top
        EXPECT_EQ(canvas.word(150, 150) == word_of(g), c.bc) << c.flags; // B-C, diagonal
        EXPECT_EQ(canvas.word(100, 150) == word_of(g), c.ca) << c.flags; // C-A, left
        EXPECT_NE(canvas.word(120, 120), word_of(g));                    // no fill
    }
}

// A sprite of size 2 covers the pixel at its vertex and the one before it on both axes: the vertex
// at (300, 100) lights columns 299 and 300 in rows 99 and 100. Pixel (200, 180) lies inside the
// triangle and has to stay dark.
TEST_F(RenderTest, ParticleFacesDrawNothingButTheirVerticesAppear) {
    MATERIAL *m = add_typed_material(scene.get(), MAT_PARTICLES, 255, 0, 0);
    set_sprite_size(m, 2);
    triangle(100, 100, 300, 100, 200, 250, m);
    render();
    EXPECT_EQ(changed(), 12); // three 2 x 2 sprites
    EXPECT_EQ(canvas.at(100, 100).r, 254);
    EXPECT_EQ(canvas.at(299, 99).r, 254);
    EXPECT_EQ(canvas.at(200, 180).r, 0);
}

// The triangle covers about 200 * 150 / 2 = 15000 pixels, so the bound of 1000 only separates
// drawn from not drawn.
TEST_F(RenderTest, HiddenObjectsDrawNoFaces) {
    MATERIAL *m = add_typed_material(scene.get(), MAT_SOLID, 10, 20, 30);
    OBJECT *obj = triangle(100, 100, 300, 100, 200, 250, m);
    obj->flags = 0;
    render();
    EXPECT_EQ(changed(), 0);
    obj->flags = 1;
    render();
    EXPECT_GT(changed(), 1000);
}

// The new distance from the warp point is d * (1 + strength / (d * d)), along the same direction.
// The material draws no pixels, so the test reads the camera-space positions left in the vertices.
TEST_F(RenderTest, WarpPushesVerticesAlongTheirRay) {
    MATERIAL *m = add_typed_material(scene.get(), MAT_GOURAUD, 0, 0, 0);
    // Object 0 shares the warp point's index and is not moved; object 1 is.
    OBJECT *same =
        add_mesh(scene.get(), {pt(0, 0, 110), pt(1, 0, 110), pt(0, 1, 110)}, {{0, 1, 2}}, m);
    OBJECT *other =
        add_mesh(scene.get(), {pt(0, 0, 110), pt(0, 0, 100), pt(6, 8, 100)}, {{0, 1, 2}}, m);
    add_warp(scene.get(), 0, 0, 100, 300.0f);
    render();
    // Positions pass through pivot and matrices: allow for their rounding.
    const float eps = 1e-3f;
    EXPECT_NEAR(same->vertices[0].cam.z, 110.0f, eps);
    const VEC4 a = other->vertices[0].cam, b = other->vertices[1].cam, c = other->vertices[2].cam;
    EXPECT_NEAR(a.z, 140.0f, eps); // distance 10 becomes 10 * (1 + 300 / 100)
    // The w component keeps the distance from before the push, 10 and not 40.
    EXPECT_NEAR(a.w, 10.0f, eps);
    // The distance is 0 here, so the formula would divide by zero; the vertex has to keep its
    // place.
    EXPECT_NEAR(b.z, 100.0f, eps); // at the warp point itself: stays
    EXPECT_NEAR(c.x, 24.0f, eps);  // (6, 8) at distance 10: 40 along the same ray
    EXPECT_NEAR(c.y, 32.0f, eps);
}

// With several warp points each object takes the last one that is not of its
// own index: objects 0 and 1 the third, object 2 the second.
TEST_F(RenderTest, TheLastWarpPointNotOfTheObjectsIndexDecides) {
    // The pushes don't add up: only the chosen warp point acts, on the original position. Object 2
    // passes over the third, which has its own index, and gets 90 + 20 * 1.25 = 115 from the
    // second.
    MATERIAL *m = add_typed_material(scene.get(), MAT_GOURAUD, 0, 0, 0);
    OBJECT *objects[3];
    for (OBJECT *&o : objects)
        o = add_mesh(scene.get(), {pt(0, 0, 110), pt(1, 0, 110), pt(0, 1, 110)}, {{0, 1, 2}}, m);
    add_warp(scene.get(), 0, 0, 100, 300.0f);
    add_warp(scene.get(), 0, 0, 90, 100.0f); // distance 20: 20 * (1 + 100 / 400)
    add_warp(scene.get(), 0, 0, 80, 50.0f);  // distance 30: 30 * (1 + 50 / 900)
    render();
    const float eps = 1e-3f;
    const struct {
        float z, w;
    } want[3] = {{80.0f + 30.0f * (1.0f + 50.0f / 900.0f), 30.0f},
                 {80.0f + 30.0f * (1.0f + 50.0f / 900.0f), 30.0f},
                 {115.0f, 20.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(objects[i]->vertices[0].cam.z, want[i].z, eps) << i;
        EXPECT_NEAR(objects[i]->vertices[0].cam.w, want[i].w, eps) << i;
    }
}

TEST_F(RenderTest, BoundingBoxTestRunsOnlyInScenesWithWarpPoints) {
    MATERIAL *m = add_typed_material(scene.get(), MAT_SOLID, 10, 20, 30);
    OBJECT *obj = triangle(100, 100, 300, 100, 200, 250, m);
    // A box that lies wholly behind the camera.
    for (int i = 0; i < 8; ++i) obj->bbox->vertices[i].pos.z -= 5000.0f;
    render();
    EXPECT_GT(changed(), 1000) << "no warp points: no test, the face is drawn";
    canvas.fill(rgba(0, 0, 0));
    GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
    add_warp(scene.get(), 0, 0, 0, 0.0f); // index 0: does not move object 0
    render();
    EXPECT_EQ(changed(), 0) << "the box is outside: the object is skipped";
    // Nothing was drawn by the render before, so pixels and depths are still clear and need no
    // second reset.
    bbox_test_off(obj);
    render();
    EXPECT_GT(changed(), 1000);
}

// A warp point may push the vertices of an object whose box was judged
// inside far off the screen: the object is still clipped.
TEST_F(RenderTest, WarpedObjectsJudgedInsideAreStillClipped) {
    for (int type : {MAT_SOLID, MAT_TEXTURE, MAT_SOLID_NO_DEPTH, MAT_ADDITIVE, MAT_WIREFRAME}) {
        scene = std::make_unique<SCENE>();
        SetUp();
        canvas.fill(rgba(0, 0, 0));
        MATERIAL *m = add_typed_material(scene.get(), type, 10, 20, 30);
        m->texture = texture.data();
        m->two_sided = 1;
        scene->ambient = COLOUR{10, 20, 30};           // the additive type adds it
        // It has a single vertex and no faces and is there to take index 0. The triangle becomes
        // object 1, which the warp point of index 0 does move.
        add_mesh(scene.get(), {pt(0, 0, 500)}, {}, m); // object 0, owner of the warp
        triangle(180, 140, 220, 140, 200, 160, m);
        // The warp point lies in the triangle's plane, so the depth stays at 256 while the corners
        // fly apart. The corner at (-20, -10) has a squared distance of 500, is scaled by 1 +
        // 1000000 / 500 = 2001 and ends at x = -40020. The enlarged triangle still covers the
        // middle of the screen.
        add_warp(scene.get(), 0, 0, 256, 1.0e6f);
        render();
        EXPECT_TRUE(canvas.guards_intact()) << type;
        EXPECT_GT(changed(), 0) << type;
    }
}

// Depths are walked as 16.16 fixed point in 32 bits, whose whole part ends at 32767. The far edge
// at 100000 does not fit, so the strip has to be cut before it is filled.
TEST_F(RenderTest, DepthBeyondTheFixedPointRangeIsCut) {
    for (int type : {MAT_SOLID, MAT_TEXTURE, MAT_FLAT}) {
        scene = std::make_unique<SCENE>();
        SetUp();
        MATERIAL *m = add_typed_material(scene.get(), type, 10, 20, 30);
        m->texture = texture.data();
        m->two_sided = 1;
        // A ground strip from depth 1000 to 100000 straight ahead.
        add_mesh(
            scene.get(),
            {pt(-300, 100, 1000), pt(300, 100, 1000), pt(-300, 100, 100000), pt(300, 100, 100000)},
            {{0, 1, 2}, {1, 3, 2}}, m);
        render();
        int drawn = 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            if (zbuffer[i] == 0x7FFFFFFF) continue;
            ++drawn;
            // One below the nearest depth of 1000, which leaves room for rounding down in the
            // fixed-point walk.
            ASSERT_GE(zbuffer[i], 999) << "type " << type << " pixel " << i;
            ASSERT_LE(zbuffer[i], 32767) << "type " << type << " pixel " << i;
        }
        EXPECT_GT(drawn, 500) << type;
    }
}

// The bad corners are not numbers, infinite, at the eye's depth or behind it. The last is finite,
// but 1e30 * 256 / 1e-30 exceeds the float range once projected. Only the guards are checked, not
// what the rest of the face looks like.
TEST_F(RenderTest, DegenerateCornersAreDroppedBeforeProjection) {
    const float inf = INFINITY, nan = NAN;
    const VEC4 bad[] = {pt(nan, 0, 100), pt(inf, 0, 100), pt(0, -inf, 100),        pt(0, 0, 0),
                        pt(0, 0, -30),   pt(5, 5, inf),   pt(1e30f, 1e30f, 1e-30f)};
    for (const VEC4 &b : bad) {
        for (int type : {MAT_SOLID, MAT_TEXTURE, MAT_ENVMAP, MAT_SOLID_NO_DEPTH, MAT_ADDITIVE,
                         MAT_WIREFRAME, MAT_PARTICLES}) {
            scene = std::make_unique<SCENE>();
            SetUp();
            MATERIAL *m = add_typed_material(scene.get(), type, 10, 20, 30);
            m->texture = texture.data();
            m->two_sided = 1;
            OBJECT *obj = add_mesh(scene.get(), {screen_point(100, 100), b, screen_point(200, 250)},
                                   {{0, 1, 2}}, m);
            // A box judged inside and a warp point that does not move this
            // object: clipping is switched off.
            for (int i = 0; i < 8; ++i) {
                // The three low bits of i pick the sides, giving a box of edge 2 around (0, 0,
                // 100), well inside the view. It deliberately disagrees with the bad vertex, so
                // the box can't get the object rejected or clipped.
                VEC4 &p = obj->bbox->vertices[i].pos;
                p = pt(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 101.0f : 99.0f);
            }
            obj->pivot = pt(0, 0, 100);
            // A warp point must exist for the box to be tested at all. This one has the object's
            // own index, so the vertices stay as set.
            add_warp(scene.get(), 0, 0, 0, 0.0f);
            render();
            ASSERT_TRUE(canvas.guards_intact()) << type << " " << b.x << "," << b.y << "," << b.z;
        }
    }
}

// Very close to the eye the clipped corners' projections overshoot the
// target by float rounding (a few pixels): they are put back onto its border,
// so a wall passing just before the camera still covers (nearly) every pixel
// instead of vanishing.
TEST_F(RenderTest, FacesJustBeforeTheEyeAreDrawn) {
    // Depth of the wall straight ahead of the eye, and how much it changes per unit of x and y.
    struct WallCase {
        float depth, slope_x, slope_y;
    };
    const WallCase cases[] = {
        {0.014f, 0.3f, -0.2f}, {0.02f, -0.25f, 0.4f}, {0.03f, 0.1f, 0.1f}, {0.012f, -0.4f, -0.3f}};
    for (const WallCase &w : cases)
        for (int type : {MAT_SOLID, MAT_TEXTURE, MAT_SOLID_NO_DEPTH}) {
            scene = std::make_unique<SCENE>();
            SetUp();
            canvas.fill(rgba(0, 0, 0));
            MATERIAL *m = add_typed_material(scene.get(), type, 10, 20, 30);
            m->texture = texture.data();
            m->two_sided = 1;
            // One face in the plane z = depth + sx x + sy y, far wider than
            // the view.
            auto at = [&](float x, float y) {
                // All corners come from the one plane equation. With these slopes parts of the
                // wall lie behind the eye, so near clipping is exercised too.
                return pt(x, y, w.depth + w.slope_x * x + w.slope_y * y);
            };
            add_mesh(scene.get(), {at(-500, -500), at(1500, -500), at(-500, 1500)}, {{0, 1, 2}}, m);
            render();
            EXPECT_TRUE(canvas.guards_intact()) << w.depth << " " << type;
            // The target has 400 * 300 = 120000 pixels, so at most 1000 may be missed at the
            // borders.
            EXPECT_GE(changed(), 119000) << "depth " << w.depth << " type " << type;
        }
}

// Both renders run the same arithmetic on the same positions, so the comparison is exact, with no
// tolerance. Smoothing may alter normals, but not where a vertex stands.
TEST_F(RenderTest, SmoothingPassesLeavePositionsWhereTheyWere) {
    MATERIAL *m = add_typed_material(scene.get(), MAT_GOURAUD, 0, 0, 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-500, 500);
    std::vector<VEC4> pts;
    std::vector<std::array<int, 3>> faces;
    for (int i = 0; i < 60; ++i) pts.push_back(pt(d(rng), d(rng), d(rng) + 1000.0f));
    for (int i = 0; i < 100; ++i)
        faces.push_back({int(rng() % 60), int(rng() % 60), int(rng() % 60)});
    OBJECT *obj = add_mesh(scene.get(), pts, faces, m);
    render();
    std::vector<VEC4> before;
    // Copied out, because the next render writes the same cam fields again.
    for (int i = 0; i < 60; ++i) before.push_back(obj->vertices[i].cam);
    set_smooth_passes(obj, 3);
    render();
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(obj->vertices[i].cam.x, before[size_t(i)].x) << i;
        EXPECT_EQ(obj->vertices[i].cam.y, before[size_t(i)].y) << i;
        EXPECT_EQ(obj->vertices[i].cam.z, before[size_t(i)].z) << i;
    }
}

TEST_F(RenderTest, FaceWithoutMaterialIsAnEngineError) {
    triangle(100, 100, 300, 100, 200, 250, nullptr);
    // The engine error ends the process with status 1, so the render runs in a child and the test
    // itself can go on.
    ProcessResult r = run_in_child([&] { render(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("[RUVOZA ENGINE ERROR]:\n") + engine_error_message(0x301));

    // Clipped away entirely, the same face raises nothing.
    scene = std::make_unique<SCENE>();
    SetUp();
    // At depth -256 the whole face is behind the camera. The missing material is an error only for
    // a face that survives clipping, so this render must finish with status 0 and no output.
    triangle(100, 100, 300, 100, 200, 250, nullptr, -D);
    r = run_in_child([&] { render(); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// Uses a scene of its own, because SetUp gives the fixture's scene a camera. The triangle would be
// in view of that camera, so the missing camera is the reason for the empty canvas.
TEST_F(RenderTest, SceneWithoutCamerasDrawsNothing) {
    SCENE empty;
    MATERIAL *m = add_typed_material(&empty, MAT_SOLID, 10, 20, 30);
    add_mesh(&empty, {pt(0, 0, 100), pt(10, 0, 100), pt(0, 10, 100)}, {{0, 1, 2}}, m);
    render_scene(&empty, canvas.target());
    EXPECT_EQ(changed(), 0);
}

// Random scenes of every material type, with warps, several cameras of
// different factors, degenerate and far-away vertices: nothing is ever
// written outside the target or zbuffer.
TEST_F(RenderTest, RandomScenesNeverWriteOutside) {
    // The fixed seed makes the 200 scenes repeat from run to run, so the round number in a failure
    // message finds the same scene again. Adding or moving a draw from rng changes every scene
    // after it.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int types[] = {0,
                         MAT_WIREFRAME,
                         MAT_METAL,
                         MAT_FLAT,
                         MAT_TEXTURE,
                         MAT_ENVMAP,
                         MAT_SOLID,
                         MAT_GOURAUD,
                         MAT_PARTICLES,
                         MAT_ADDITIVE,
                         MAT_LIT_TEXTURE,
                         MAT_CLIP_ONLY,
                         MAT_SOLID_NO_DEPTH};
    // One value in ten is special: NaN, infinity, zero or up to ten million in size, each with a
    // chance of 1 in 40. Every return has to be a float, since the lambda's return type is deduced
    // from all of them.
    auto coord = [&](float scale) {
        const unsigned pick = rng() % 40;
        if (pick == 0) return NAN;
        if (pick == 1) return INFINITY;
        if (pick == 2) return 0.0f;
        if (pick == 3) return unit(rng) * 1e7f;
        return unit(rng) * scale;
    };
    for (int round = 0; round < 200; ++round) {
        scene = std::make_unique<SCENE>();
        SetUp();
        SCENE *s = scene.get();
        s->ambient = COLOUR{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        add_camera(s, "c1", 0, 0, 0, 0, 0, 1, 60 + int(rng() % 600));
        s->cameras[1]->position = pt(coord(300), coord(300), coord(300));
        s->cameras[1]->target = pt(coord(50), coord(50), coord(50));
        s->cameras[0]->persp = float(60 + rng() % 600);
        s->cameras[1]->angles[0] = unit(rng) * 3.0f;
        // Ranges from -1 to 1, so the clamping of the index is exercised along with both cameras.
        s->camera_index = int(rng() % 3) - 1;
        add_omni(s, "o", 0, 0, 0, 255, 200, 100, 1000)->position =
            pt(coord(200), coord(200), coord(200));
        SPOT *sp = add_spot(s, "s", 0, 0, 0, 0, 0, 0, 50, 60, 70, 20, 40);
        sp->position = pt(coord(200), coord(200), coord(200));
        sp->target = pt(coord(200), coord(200), coord(200));
        // Zero, one or two warp points. As four objects follow, some scenes have objects whose
        // index matches a warp point and others whose index doesn't.
        for (int w = int(rng() % 3); w > 0; --w)
            add_warp(s, coord(100), coord(100), coord(100), coord(2000));
        for (int o = 0; o < 4; ++o) {
            MATERIAL *m = add_typed_material(s, types[rng() % std::size(types)], 200, 100, 50);
            m->texture = texture.data();
            m->two_sided = uint8_t(rng() & 1);
            set_sprite_size(m, int(rng() % 40));
            std::vector<VEC4> pts;
            std::vector<std::array<int, 3>> faces;
            const int nv = 3 + int(rng() % 12);
            for (int i = 0; i < nv; ++i) pts.push_back(pt(coord(400), coord(400), coord(400)));
            for (int f = 0; f < nv * 2; ++f)
                faces.push_back({int(rng() % nv), int(rng() % nv), int(rng() % nv)});
            OBJECT *obj = add_mesh(s, pts, faces, m, uint16_t(rng() & 7));
            obj->rotation = pt(unit(rng) * 4, unit(rng) * 4, unit(rng) * 4);
            obj->scale = pt(1 + unit(rng) * 0.5f, 1, 1 + unit(rng));
            obj->bbox_test = uint8_t(rng() & 1);
            for (int i = 0; i < nv; ++i) obj->vertices[i].u = uint8_t(rng());
        }
        render();
        // Checked after every round, so the first scene that writes outside stops the test and is
        // named.
        ASSERT_TRUE(canvas.guards_intact()) << "round " << round;
    }
}

} // namespace
