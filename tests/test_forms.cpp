// The choice of forms: with the vector loops off (what --plain asks) every
// pixel loop gives the bytes of its vector form, in both byte rules, all four
// bytes of every pixel.
#include "cpu/forms.h"
#include "effects/blur.h"
#include "effects/fade.h"
#include "effects/passes.h"
#include "effects/tiles.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/sprite.h"
#include "tests/support/canvas.h"
#include "tests/support/mesh.h"
#include "video/flips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

// Every byte from a fixed-seed generator.
void fill_random(RGBA *p, size_t n, uint32_t seed) {
    // The sequence of mt19937 is fixed by the standard, so a seed gives the same pixels on every
    // platform. The alpha byte is random too, which lets a loop that treats alpha differently show
    // up.
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = rng();
        std::memcpy(&p[i], &v, 4);
    }
}

// One piece of work to be run in both forms. The test calls run twice from the same starting plane
// and depth buffer and compares what is left, so run has to be repeatable: it seeds its own
// generators and keeps no state between calls that would change the output.
struct Operation {
    const char *name;
    // Draws into a 400 x 300 plane that holds random bytes; may write zbuffer
    // and extra bytes (for output that is not a plane).
    std::function<void(RGBA *plane, std::vector<uint8_t> &extra)> run;
};

SCREEN_VERTEX sv(float x, float y, float z, float u, float v) {
    return SCREEN_VERTEX{x, y, z, u, v};
}

std::vector<RGBA> random_texture() {
    std::vector<RGBA> t(65536);
    fill_random(t.data(), t.size(), 77);
    return t;
}

// A few triangles of every size, corners on and off the borders.
template <class Draw> void triangles(Draw draw) {
    // Seeded anew in each call, so the two forms meet the same 60 triangles. C++ leaves the order
    // in which the arguments below are evaluated open, so another compiler may draw other
    // triangles, but within one build both forms get the same ones.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0.0f, 400.0f), y(0.0f, 300.0f), z(1.0f, 3000.0f),
        uv(-600.0f, 600.0f);
    for (int n = 0; n < 60; ++n) {
        SCREEN_VERTEX a = sv(x(rng), y(rng), z(rng), uv(rng), uv(rng));
        SCREEN_VERTEX b = sv(x(rng), y(rng), z(rng), uv(rng), uv(rng));
        SCREEN_VERTEX c = sv(x(rng), y(rng), z(rng), uv(rng), uv(rng));
        // Puts a corner exactly on x = 400, one past the last column 399, where a span must stop
        // before the next row.
        if (n % 7 == 0) c.x = 400.0f;
        // The casts wrap, which spreads the colours: n = 7 gives 7 * 37 = 259, stored as 3.
        draw(a, b, c, RGBA{uint8_t(n * 37), uint8_t(n * 11), uint8_t(200 - n), uint8_t(n)});
    }
}

// Many faces a few pixels wide, as a dense mesh gives: spans of one to a few
// pixels, some against the first and the last columns.
template <class Draw> void small_triangles(Draw draw) {
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> x(0.0f, 400.0f), y(0.0f, 300.0f), d(-4.0f, 4.0f);
    for (int n = 0; n < 3000; ++n) {
        float x0 = x(rng);
        // Every fifth face is moved to an edge: odd n to column 2, even n to column 398. With
        // corners up to 4 away, x0 = 2 can give -2, which the clamp below turns into 0.
        if (n % 5 == 0) x0 = (n & 1) ? 2.0f : 398.0f;
        const float y0 = y(rng);
        // The clamp keeps corners within 0 to 400 and 0 to 300, borders included. Depth and
        // texture coordinates are constant here; an operation that needs them to vary sets them in
        // its own callback before drawing.
        auto corner = [&] {
            return sv(std::clamp(x0 + d(rng), 0.0f, 400.0f), std::clamp(y0 + d(rng), 0.0f, 300.0f),
                      100.0f, 0.0f, 0.0f);
        };
        SCREEN_VERTEX a = corner(), b = corner(), c = corner();
        draw(a, b, c, RGBA{uint8_t(n * 37), uint8_t(n * 11), uint8_t(200 - n), uint8_t(n)});
    }
}

// Vertices that are NaN, infinite, huge, on the eye plane or behind it, in
// every drawing type; with warps and smoothing, or (where the per-vertex pass
// is one with the transform) without, with a camera whose projections reach
// past the target. The camera-space positions and normals go to extra, NaN
// as one value.
void extreme_vertices(RGBA *p, std::vector<uint8_t> &extra, bool warped) {
    // Static, so both forms sample the same texels and the pointer handed to the materials
    // outlives the scene.
    static const std::vector<RGBA> texture = random_texture();
    SCENE scene;
    add_camera(&scene, "cam", 10, -20, -300, 0, 0, 0, 200);
    // Without warps the camera projects wider than the frustum it was built
    // with: corners off the target.
    if (!warped) scene.cameras[0]->persp = 420.0f;
    add_omni(&scene, "a", 100, -100, -200, 255, 200, 150, 300);
    add_omni(&scene, "b", 0, 0, 0, 60, 120, 255, 1e30f);
    if (warped) {
        add_warp(&scene, 5, 5, 5, 900);
        add_warp(&scene, -40, 30, 10, -300);
    }
    scene.ambient = COLOUR{3, 2, 1};
    const int types[] = {MAT_WIREFRAME, MAT_METAL,       MAT_FLAT,
                         MAT_TEXTURE,   MAT_ENVMAP,      MAT_SOLID,
                         MAT_ADDITIVE,  MAT_LIT_TEXTURE, MAT_SOLID_NO_DEPTH};
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> d(-250.0f, 250.0f);
    // Five of the 50 picks are special, so about one coordinate in ten, and roughly a quarter of
    // the vertices, is out of the ordinary. More would leave too few faces that can be drawn at
    // all. The return type is deduced, so all branches have to give a float.
    auto coord = [&] {
        const unsigned pick = rng() % 50;
        if (pick == 0) return NAN;
        if (pick == 1) return INFINITY;
        if (pick == 2) return -INFINITY;
        if (pick == 3) return 0.0f;
        // Reaches 2.5e9, past the largest 32-bit integer, 2147483647, so conversions to int meet
        // values that do not fit.
        if (pick == 4) return d(rng) * 1e7f;
        return d(rng);
    };
    for (int type : types) {
        MATERIAL *m =
            add_typed_material(&scene, type, int(rng() % 256), int(rng() % 256), int(rng() % 256));
        // The material takes a pointer to non-const texels although the texture is shared by all
        // materials and both forms, so drawing must leave it unchanged.
        m->texture = const_cast<RGBA *>(texture.data());
        m->two_sided = uint8_t(rng() & 1);
        std::vector<VEC4> pts;
        std::vector<std::array<int, 3>> faces;
        // The type number also varies the counts, the rotation, the box test and the smoothing, so
        // the objects leave different remainders when vertices are taken in groups.
        const int nv = 31 + type;
        for (int i = 0; i < nv; ++i) pts.push_back(pt(coord(), coord(), coord()));
        pts.push_back(pt(0, 0, -300)); // on the eye
        // Index nv is the extra vertex added just above, hence the modulus nv + 1. Indexes may
        // repeat within a face, which gives faces without area.
        for (int i = 0; i < 2 * nv; ++i)
            faces.push_back({int(rng() % (nv + 1)), int(rng() % (nv + 1)), int(rng() % (nv + 1))});
        OBJECT *obj = add_mesh(&scene, pts, faces, m);
        obj->rotation = pt(0.1f * float(type), -0.5f, 0.25f);
        // The mean of such vertices is no point: a pivot that is one lets
        // the finite vertices through.
        obj->pivot = pt(1, 2, 3);
        obj->bbox_test = uint8_t(type & 1);
        obj->smooth_passes = warped ? type % 3 : 0;
        // Set after add_mesh because the coordinate belongs to the object's own vertices. The
        // bound includes nv, the extra vertex.
        for (int i = 0; i <= nv; ++i) obj->vertices[i].u = uint8_t(rng());
    }
    for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = 0x7FFFFFFF;
    render_scene(&scene, p);
    for (int o = 0; o < scene.num_objects; ++o) {
        const OBJECT *obj = scene.objects[o];
        for (int i = 0; i < obj->num_vertices; ++i)
            for (const VEC4 &v : {obj->vertices[i].cam, obj->vertices[i].cam_normal})
                for (float f : {v.x, v.y, v.z, v.w}) {
                    // NaNs can differ in sign and payload from one form to the other while meaning
                    // the same, so they are replaced by one constant before the bytes are
                    // compared. Other values keep their bits, and -0 still differs from +0.
                    const float k = std::isnan(f) ? NAN : f;
                    const auto *b = reinterpret_cast<const uint8_t *>(&k);
                    extra.insert(extra.end(), b, b + sizeof k);
                }
    }
}

// The table of work that the comparison runs. A loop is only compared if some entry here reaches
// it, so a new vector loop needs an entry. The tables are static: the lambdas can use texture
// without capturing it, and both byte rules run the same entries.
const std::vector<Operation> &operations() {
    static const std::vector<RGBA> texture = random_texture();
    static const std::vector<Operation> ops = {
        {"tri_flat",
         [](RGBA *p, std::vector<uint8_t> &) {
             triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 tri_flat(&a, &b, &c, k, p);
             });
         }},
        {"tri_flat_z",
         [](RGBA *p, std::vector<uint8_t> &) {
             triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 tri_flat_z(&a, &b, &c, k, p);
             });
         }},
        {"tri_texture_z",
         [](RGBA *p, std::vector<uint8_t> &) {
             triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA) {
                 tri_texture_z(&a, &b, &c, texture.data(), p);
             });
         }},
        {"tri_additive",
         [](RGBA *p, std::vector<uint8_t> &) {
             triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 tri_additive(&a, &b, &c, k, p);
             });
         }},
        {"tri_additive, small faces",
         [](RGBA *p, std::vector<uint8_t> &) {
             small_triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 tri_additive(&a, &b, &c, k, p);
             });
         }},
        {"tri_flat, small faces",
         [](RGBA *p, std::vector<uint8_t> &) {
             small_triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 tri_flat(&a, &b, &c, k, p);
             });
         }},
        {"tri_flat_z, small faces",
         [](RGBA *p, std::vector<uint8_t> &) {
             int n = 0;
             small_triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA k) {
                 // Depths that rise across the faces and between them, so
                 // that the test passes for some pixels and fails for others.
                 a.z = 100.0f + float(n % 17), b.z = a.z + 9.0f, c.z = a.z - 5.0f;
                 ++n;
                 tri_flat_z(&a, &b, &c, k, p);
             });
         }},
        {"tri_texture_z, small faces",
         [](RGBA *p, std::vector<uint8_t> &) {
             int n = 0;
             small_triangles([&](SCREEN_VERTEX &a, SCREEN_VERTEX &b, SCREEN_VERTEX &c, RGBA) {
                 a.z = 100.0f + float(n % 17), b.z = a.z + 9.0f, c.z = a.z - 5.0f;
                 // Across a face u spans 10.5 texels and v 17.25, with fractions that exercise the
                 // rounding. Values run past both ends of 0 to 255: a.u = 0 gives c.u = -3, and
                 // a.u = 255 gives b.u = 262.5.
                 a.u = float(n % 256), b.u = a.u + 7.5f, c.u = a.u - 3.0f;
                 a.v = float(n * 3 % 256), b.v = a.v - 6.0f, c.v = a.v + 11.25f;
                 ++n;
                 tri_texture_z(&a, &b, &c, texture.data(), p);
             });
         }},
        {"radial_blur",
         [](RGBA *p, std::vector<uint8_t> &) { radial_blur(p, 133, 97, 3000, 170); }},
        {"glow_neighbours",
         [](RGBA *p, std::vector<uint8_t> &) {
             // A second plane with its own seed, so that the glow and the picture under it are
             // unrelated and a mix-up of the two would change the result.
             std::vector<RGBA> glow(SCREEN_PIXELS);
             fill_random(glow.data(), glow.size(), 8);
             glow_neighbours(p, glow.data());
         }},
        {"soften_rows", [](RGBA *p, std::vector<uint8_t> &) { soften_rows(p); }},
        {"fill_colour",
         [](RGBA *p, std::vector<uint8_t> &) {
             // Start 3 and count 1001 are not multiples of four, so a loop that fills in groups
             // has to deal with an uneven beginning and end.
             fill_colour(p + 3, 1001, RGBA{1, 2, 3, 4});
         }},
        {"tiles",
         [](RGBA *p, std::vector<uint8_t> &) {
             std::vector<uint8_t> mask(1600);
             std::vector<RGBA> tile(1600);
             // The product wraps in a byte and, 7 being odd, passes through all 256 mask values.
             for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i * 7);
             fill_random(tile.data(), tile.size(), 9);
             tile_darken(mask.data(), p, 40, 35);
             tile_add(tile.data(), p, 220, 140);
         }},
        {"draw_sprite",
         [](RGBA *p, std::vector<uint8_t> &) {
             std::vector<uint8_t> image(65536);
             // The added i >> 8 makes the rows differ. 13 * 256 is a multiple of 256, so without
             // it every run of 256 bytes would be the same and a wrong row would go unnoticed.
             for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + (i >> 8));
             // Depths go 50, 500, 500 along the plane, so any four neighbours hold both values and
             // a group of pixels cannot be decided as one.
             for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = i % 3 ? 500 : 50;
             draw_sprite(image.data(), p, 90, 70, 380, 20, 100, 250, 120, 30);
             draw_sprite(image.data(), p, 33, 41, 150, 150, 400, 40, 255, 90);
         }},
        {"fade runs",
         [](RGBA *p, std::vector<uint8_t> &) {
             std::vector<RGBA> src(SCREEN_PIXELS);
             fill_random(src.data(), src.size(), 10);
             std::vector<uint8_t> levels(SCREEN_PIXELS);
             for (size_t i = 0; i < levels.size(); ++i) levels[i] = uint8_t(i * 5);
             // The runs work one after another on the same plane, each on what the earlier ones
             // left. Starts such as p + 5 and src + 3 put the two sides at different offsets, and
             // counts such as 40001 leave a remainder for the end of the loop.
             fade_darken(p, 40001, 77);
             fade_brighten(p + 5, 30003, 20);
             fade_add_darkened(p, src.data(), 50005, 99);
             fade_darken_copy(p + 60001, src.data() + 3, 40003, 66);
             rgba_add_sat_const(p + 1, 999, RGBA{40, 50, 60, 70});
             rgba_sub_sat_const(p + 2, 9999, RGBA{4, 5, 6, 7});
             rgba_add_sat_run(p, src.data() + 1, 77777);
             rgba_sub_sat_run(p + 100, src.data(), 55555);
             rgba_add_sub_sat_run(p, src.data(), 12345, RGBA{9, 8, 7, 6});
             rgba_sub_add_sat_run(p, src.data(), 54321, RGBA{9, 8, 7, 6});
             rgba_sub_grey8_run(p + 7, levels.data(), 100001);
         }},
        {"pack_rgb565",
         [](RGBA *p, std::vector<uint8_t> &extra) {
             // Two bytes per pixel for the whole plane, though three pixels fewer are packed. The
             // last 6 bytes should stay zero, so a form that writes past its count differs from
             // one that does not.
             extra.assign(size_t(SCREEN_PIXELS) * 2, 0);
             pack_rgb565(p, extra.data(), SCREEN_PIXELS - 3);
         }},
        {"render_scene",
         [](RGBA *p, std::vector<uint8_t> &) {
             SCENE scene;
             add_camera(&scene, "cam", 30, -40, -300, 0, 0, 0, 256);
             add_omni(&scene, "o", 100, -100, -200, 255, 200, 150, 1000);
             MATERIAL *m = add_typed_material(&scene, MAT_FLAT, 200, 100, 50);
             std::mt19937 rng(12);
             std::uniform_real_distribution<float> d(-120.0f, 120.0f);
             std::vector<VEC4> pts;
             std::vector<std::array<int, 3>> faces;
             for (int i = 0; i < 40; ++i) pts.push_back(pt(d(rng), d(rng), d(rng)));
             for (int i = 0; i < 60; ++i)
                 faces.push_back({int(rng() % 40), int(rng() % 40), int(rng() % 40)});
             m->two_sided = 1;
             OBJECT *obj = add_mesh(&scene, pts, faces, m);
             obj->rotation = pt(0.3f, 1.1f, -0.4f);
             // The scale differs per axis and comes with a rotation and an offset, so each part of
             // the object's transform has an effect on the pixels.
             obj->scale = pt(1.5f, 0.75f, 1.25f);
             obj->position = pt(10.0f, 5.0f, 20.0f);
             for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = 0x7FFFFFFF;
             render_scene(&scene, p);
         }},
        {"render_scene, lit faces",
         [](RGBA *p, std::vector<uint8_t> &) {
             // Several omni lights on metal, flat and additive faces, many
             // of them crossing the frustum, so that faces are lit in lanes
             // and on the clipped path.
             SCENE scene;
             add_camera(&scene, "cam", 20, 30, -260, 0, 0, 0, 256);
             add_omni(&scene, "a", 100, -100, -200, 255, 200, 150, 300);
             add_omni(&scene, "b", -150, 80, -50, 60, 120, 255, 250);
             add_omni(&scene, "c", 0, 0, 0, 255, 255, 255, 40);
             add_omni(&scene, "d", 30, 200, 90, 200, 90, 30, 5000);
             scene.ambient = COLOUR{12, 24, 36};
             const int types[] = {MAT_METAL, MAT_FLAT, MAT_ADDITIVE};
             std::mt19937 rng(31);
             std::uniform_real_distribution<float> d(-200.0f, 200.0f);
             for (int type : types) {
                 MATERIAL *m = add_typed_material(&scene, type, 40 + int(rng() % 200),
                                                  int(rng() % 256), int(rng() % 256));
                 m->two_sided = type == MAT_ADDITIVE;
                 std::vector<VEC4> pts;
                 std::vector<std::array<int, 3>> faces;
                 // Odd and even counts, for the pairs of the vector transforms.
                 const int nv = 200 + type, nf = 300 + type;
                 for (int i = 0; i < nv; ++i) pts.push_back(pt(d(rng), d(rng), d(rng)));
                 for (int i = 0; i < nf; ++i)
                     faces.push_back({int(rng() % nv), int(rng() % nv), int(rng() % nv)});
                 OBJECT *obj = add_mesh(&scene, pts, faces, m);
                 obj->rotation = pt(0.2f * float(type), 0.7f, -0.3f);
             }
             // The depth buffer is a global that outlives the scene; filling it here keeps the
             // entry independent of what ran before.
             for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = 0x7FFFFFFF;
             render_scene(&scene, p);
         }},
        {"compute_normals",
         [](RGBA *, std::vector<uint8_t> &extra) {
             // Random, huge, tiny, NaN and repeated corners (faces of no
             // area), with a face count and a vertex count that are not
             // whole groups of lanes; the normals and lengths to extra, NaN
             // as one value.
             SCENE scene;
             std::mt19937 rng(8);
             std::uniform_real_distribution<float> d(-100.0f, 100.0f);
             std::vector<VEC4> pts;
             for (int i = 0; i < 203; ++i) {
                 const unsigned pick = rng() % 40;
                 // Only x is scaled. At 1e19 it can reach 1e21, whose square is beyond the largest
                 // float, about 3.4e38, so lengths overflow to infinity in some faces and must do
                 // so alike in both forms.
                 const float scale = pick == 0 ? 1e19f : pick == 1 ? 1e-19f : 1.0f;
                 pts.push_back(pick == 2 ? pt(NAN, 1, 2) : pt(d(rng) * scale, d(rng), d(rng)));
             }
             std::vector<std::array<int, 3>> faces;
             for (int i = 0; i < 397; ++i) {
                 const int a = int(rng() % 203), b = int(rng() % 203);
                 // Every thirteenth face takes its first corner again as its third, so its area is
                 // exactly zero and its normal has no direction to normalise.
                 faces.push_back({a, b, i % 13 == 0 ? a : int(rng() % 203)});
             }
             // Nothing is drawn, so there is no camera and no material. The normals are read
             // straight after this call, which makes add_mesh the step under test.
             const OBJECT *obj = add_mesh(&scene, pts, faces, nullptr);
             auto put = [&extra](const float *f) {
                 for (int k = 0; k < 4; ++k) {
                     const float v = std::isnan(f[k]) ? NAN : f[k];
                     const auto *b = reinterpret_cast<const uint8_t *>(&v);
                     extra.insert(extra.end(), b, b + sizeof v);
                 }
             };
             for (int i = 0; i < obj->num_faces; ++i) put(obj->faces[i].normal);
             for (int i = 0; i < obj->num_vertices; ++i) put(obj->vertices[i].normal);
         }},
        {"render_scene, extreme vertices",
         [](RGBA *p, std::vector<uint8_t> &extra) { extreme_vertices(p, extra, true); }},
        {"render_scene, extreme vertices without warps",
         [](RGBA *p, std::vector<uint8_t> &extra) { extreme_vertices(p, extra, false); }},
    };
    return ops;
}

// The three switches are global to the process. TearDown runs after a failed test as well, so
// tests that follow start from the build's and the processor's own choice, with byte rule 0.
struct FormsTest : ::testing::Test {
    void TearDown() override {
        use_mmx = 0;
        vector_loops = VELMORA_SSE2 || VELMORA_NEON;
        use_avx2 = detect_avx2();
    }
};

// Runs each operation under each byte rule twice, form 0 with the vector loops and form 1 without,
// from identical pixels and depths. Pixels, depth buffer and extra bytes must then agree exactly.
// Results of the two byte rules are not compared with each other.
TEST_F(FormsTest, PlainLoopsGiveTheBytesOfTheVectorOnes) {
    if (!(VELMORA_SSE2 || VELMORA_NEON)) GTEST_SKIP() << "this build has no vector loops";
    GuardedCanvas canvas;
    for (const int rule : {0, 128})
        for (const Operation &op : operations()) {
            use_mmx = rule;
            std::vector<uint32_t> result[2];
            std::vector<int32_t> depth[2];
            std::vector<uint8_t> extra[2];
            for (int form = 0; form < 2; ++form) {
                vector_loops = form == 0;
                // A switch of its own, so it has to be cleared separately for the plain form. In
                // the vector form it follows the processor, so the AVX2 loops are compared only on
                // a machine that has them.
                use_avx2 = form == 0 && detect_avx2();
                // Both buffers are filled again for each form, because the first run has
                // overwritten them.
                fill_random(canvas.target(), SCREEN_PIXELS, 1234);
                GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
                op.run(canvas.target(), extra[form]);
                result[form].resize(SCREEN_PIXELS);
                // The canvas is reused by the second form, so its pixels are copied out before the
                // loop goes on.
                std::memcpy(result[form].data(), canvas.target(), SCREEN_PIXELS * 4);
                depth[form].assign(zbuffer, zbuffer + SCREEN_PIXELS);
            }
            // Looked at once after both forms: a failure names the operation but not which form
            // wrote outside the target.
            EXPECT_TRUE(canvas.guards_intact()) << op.name;
            // The vectors are compared inside EXPECT_TRUE so that a failure prints the operation's
            // name and not 120000 values.
            EXPECT_TRUE(result[0] == result[1]) << op.name << " byte rule " << rule;
            EXPECT_TRUE(depth[0] == depth[1]) << op.name << " byte rule " << rule;
            EXPECT_TRUE(extra[0] == extra[1]) << op.name << " byte rule " << rule;
        }
}

// With plain forms asked for, all three switches must be off whatever the processor offers.
// Otherwise they follow build and processor, and AVX2 also depends on vector_loops, so a build
// without vector loops keeps it off even where the processor has it.
TEST_F(FormsTest, ChoiceAtStartUp) {
    choose_forms(true);
    EXPECT_EQ(use_mmx, 0);
    EXPECT_FALSE(vector_loops);
    EXPECT_FALSE(use_avx2);
    choose_forms(false);
    EXPECT_EQ(use_mmx, detect_mmx());
    EXPECT_EQ(vector_loops, bool(VELMORA_SSE2 || VELMORA_NEON));
    EXPECT_EQ(use_avx2, vector_loops && detect_avx2());
}

} // namespace
