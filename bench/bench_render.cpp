// Fill rate of the triangle fillers on small, medium and large triangles,
// render_scene on a lit torus of about 10000 faces, and particle sprites.
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "tests/support/mesh.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<RGBA> target(SCREEN_PIXELS);

std::vector<RGBA> make_texture() {
    std::vector<RGBA> tex(65536);
    for (int i = 0; i < 65536; ++i) tex[size_t(i)] = RGBA{uint8_t(i), uint8_t(i >> 8), 90, 0};
    return tex;
}
const std::vector<RGBA> texture = make_texture();

struct TRI {
    SCREEN_VERTEX a, b, c;
};

// 256 triangles of roughly the given area, randomly turned and placed, with
// texture coordinates spanning their corners.
std::vector<TRI> make_triangles(float area, int &pixels) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float leg = std::sqrt(2.0f * area);
    std::vector<TRI> tris;
    while (tris.size() < 256) {
        const float t = unit(rng) * 6.2831853f;
        const float cx = unit(rng) * 400.0f, cy = unit(rng) * 300.0f;
        const float dx = std::cos(t) * leg, dy = std::sin(t) * leg;
        TRI tri{{cx, cy, 100.0f, 0.0f, 0.0f},
                {cx + dx, cy + dy, 120.0f, 255.0f, 0.0f},
                {cx - dy, cy + dx, 140.0f, 0.0f, 255.0f}};
        bool inside = true;
        for (const SCREEN_VERTEX *v : {&tri.a, &tri.b, &tri.c})
            inside &= v->x >= 0.0f && v->x <= 400.0f && v->y >= 0.0f && v->y <= 300.0f;
        if (inside) tris.push_back(tri);
    }
    // The pixels they cover, counted by adding 1 per covered pixel.
    std::vector<RGBA> count(SCREEN_PIXELS);
    pixels = 0;
    for (const TRI &tri : tris) {
        std::fill(count.begin(), count.end(), RGBA{0, 0, 0, 0});
        tri_additive(&tri.a, &tri.b, &tri.c, RGBA{1, 0, 0, 0}, count.data());
        for (const RGBA &p : count) pixels += p.b;
    }
    return tris;
}

enum Filler { FLAT, FLAT_Z, TEXTURE_Z, ADDITIVE, ADDITIVE_PACKED };

void BM_fill(benchmark::State &state) {
    const Filler filler = Filler(state.range(0));
    int pixels = 0;
    const std::vector<TRI> tris = make_triangles(float(state.range(1)), pixels);
    use_mmx = filler == ADDITIVE_PACKED ? 128 : 0;
    std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
    // Every pass draws nearer than the last so that the depth test passes.
    float depth_shift = 0.0f;
    for (auto _ : state) {
        for (const TRI &t : tris) {
            TRI d = t;
            d.a.z -= depth_shift, d.b.z -= depth_shift, d.c.z -= depth_shift;
            switch (filler) {
            case FLAT:
                tri_flat(&d.a, &d.b, &d.c, RGBA{1, 2, 3, 0}, target.data());
                break;
            case FLAT_Z:
                tri_flat_z(&d.a, &d.b, &d.c, RGBA{1, 2, 3, 0}, target.data());
                break;
            case TEXTURE_Z:
                tri_texture_z(&d.a, &d.b, &d.c, texture.data(), target.data());
                break;
            case ADDITIVE:
            case ADDITIVE_PACKED:
                tri_additive(&d.a, &d.b, &d.c, RGBA{1, 2, 3, 0}, target.data());
                break;
            }
        }
        depth_shift = depth_shift >= 90.0f ? 0.0f : depth_shift + 1.0f;
        if (depth_shift == 0.0f) std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    state.counters["px/tri"] = double(pixels) / double(tris.size());
    use_mmx = 0;
}

void fill_args(benchmark::internal::Benchmark *b) {
    for (int f : {FLAT, FLAT_Z, TEXTURE_Z, ADDITIVE, ADDITIVE_PACKED})
        // 3 and 40: the faces of the densest meshes the show draws (spans of
        // a pixel or two, and of about four).
        for (int area : {3, 20, 40, 500, 20000}) b->Args({f, area});
    b->ArgNames({"filler", "area"});
}
BENCHMARK(BM_fill)->Apply(fill_args);

// A torus of rings x sides quads, two faces each.
OBJECT *add_torus(SCENE *scene, int rings, int sides, MATERIAL *m) {
    std::vector<VEC4> pts;
    std::vector<std::array<int, 3>> faces;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const float a = 6.2831853f * float(i) / float(rings);
            const float b = 6.2831853f * float(j) / float(sides);
            const float r = 100.0f + 40.0f * std::cos(b);
            pts.push_back(pt(r * std::cos(a), 40.0f * std::sin(b), r * std::sin(a)));
            const int p = i * sides + j, q = ((i + 1) % rings) * sides + j;
            const int p1 = i * sides + (j + 1) % sides,
                      q1 = ((i + 1) % rings) * sides + (j + 1) % sides;
            faces.push_back({p, q, q1});
            faces.push_back({p, q1, p1});
        }
    OBJECT *obj = add_mesh(scene, pts, faces, m);
    for (int i = 0; i < obj->num_vertices; ++i) {
        obj->vertices[i].u = uint8_t(i * 7);
        obj->vertices[i].v = uint8_t(i * 13);
    }
    return obj;
}

// render_scene on a torus of 100 x 50 x 2 = 10000 faces turning in front of
// the camera, with one omni light and one spotlight. Argument: material type;
// the second argument adds a warp point that moves the torus's vertices
// (clipping then on for every face).
void BM_render_scene(benchmark::State &state) {
    SCENE scene;
    add_camera(&scene, "cam", 0, -60, -330, 0, 0, 0, 256);
    add_omni(&scene, "o", 200, -200, -300, 255, 220, 180, 1000.0f);
    add_spot(&scene, "s", -300, -100, -200, 0, 0, 0, 60, 90, 200, 20.0f, 50.0f);
    MATERIAL *m = add_typed_material(&scene, int(state.range(0)), 200, 150, 100);
    m->texture = const_cast<RGBA *>(texture.data());
    if (state.range(1)) {
        // A warp point moves every object but the one of its own index: a
        // one-point mesh takes index 0, so that the torus is warped.
        add_mesh(&scene, {pt(0, 0, 0)}, {}, m);
        add_warp(&scene, 0.0f, 0.0f, -150.0f, 200.0f);
    }
    OBJECT *torus = add_torus(&scene, 100, 50, m);
    float angle = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
        std::fill(target.begin(), target.end(), RGBA{0, 0, 0, 0});
        angle += 0.01f;
        set_rotation(torus, 1.1f + angle, angle * 0.7f, 0.3f);
        state.ResumeTiming();
        render_scene(&scene, target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * torus->num_faces);
}
BENCHMARK(BM_render_scene)
    ->ArgNames({"type", "warp"})
    ->Args({MAT_FLAT, 0})
    ->Args({MAT_TEXTURE, 0})
    ->Args({MAT_ENVMAP, 0})
    ->Args({MAT_LIT_TEXTURE, 0})
    ->Args({MAT_FLAT, 1})
    ->Unit(benchmark::kMicrosecond);

// Particle sprites: 400 sprites of 50 x 50 from a radial intensity map at
// random places and depths over a random depth buffer, in the plain and the
// packed form (argument: 0 plain, 1 packed).
void BM_sprites(benchmark::State &state) {
    std::vector<uint8_t> image(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float d = std::hypot(float(x) - 127.5f, float(y) - 127.5f);
            image[size_t(y * 256 + x)] = uint8_t(d < 128.0f ? 255.0f * (1.0f - d / 128.0f) : 0.0f);
        }
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> px(-20, 420), py(-20, 320), depth(0, 1000);
    std::vector<std::array<int, 3>> spots(400);
    for (auto &s : spots) s = {px(rng), py(rng), depth(rng)};
    for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = depth(rng);
    const bool packed = state.range(0) != 0;
    for (auto _ : state) {
        for (const auto &s : spots) {
            if (packed)
                draw_sprite_packed(image.data(), target.data(), 50, 50, s[0], s[1], s[2], 90, 60,
                                   30);
            else
                draw_sprite_plain(image.data(), target.data(), 50, 50, s[0], s[1], s[2], 90, 60,
                                  30);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(spots.size()) * 2500);
}
BENCHMARK(BM_sprites)->ArgName("packed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
