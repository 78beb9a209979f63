// The fillers against a direct walk of the same rules, written as plainly as
// possible: one edge structure per edge, a scan of every row of each half,
// std::ceil for the row and column ceilings, and one pixel at a time. Both
// forms of the fillers (vector and plain loops) must leave exactly its
// pixels and depths, for faces of every size, on and off the target, and
// for the degenerate ones (flat halves, equal slopes, edges of tiny height,
// NaN and infinite corners).
#include "cpu/forms.h"
#include "engine/raster.h"
#include "tests/support/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

enum Kind { FLAT, FLAT_Z, TEXTURE_Z, ADDITIVE };

struct RefEdge {
    float x, z, u, v;
    float dxdy, dzdy, dudy, dvdy;
    int32_t zf, uf, vf;
    int32_t dzf, duf, dvf;
};

int32_t ref_ceil(float t) { return trunc_i32(std::ceil(t)); }
int32_t ref_fixed(float t) { return trunc_i32(t * 65536.0f); }
int32_t wrap(int32_t a, int64_t k, int32_t d) {
    return int32_t(uint32_t(a) + uint32_t(k) * uint32_t(d));
}

RefEdge ref_edge(const SCREEN_VERTEX *p, const SCREEN_VERTEX *q, float pre) {
    RefEdge e{};
    const float k = 1.0f / (q->y - p->y);
    e.dxdy = (q->x - p->x) * k;
    e.dzdy = (q->z - p->z) * k;
    e.dudy = (q->u - p->u) * k;
    e.dvdy = (q->v - p->v) * k;
    e.x = p->x + pre * e.dxdy;
    e.z = p->z + pre * e.dzdy;
    e.u = p->u + pre * e.dudy;
    e.v = p->v + pre * e.dvdy;
    e.zf = ref_fixed(e.z), e.uf = ref_fixed(e.u), e.vf = ref_fixed(e.v);
    e.dzf = ref_fixed(e.dzdy), e.duf = ref_fixed(e.dudy), e.dvf = ref_fixed(e.dvdy);
    return e;
}

// Whether everything the filler of this kind walks along the edge is finite.
bool ref_finite(const RefEdge &e, Kind kind) {
    bool ok = std::isfinite(e.x) && std::isfinite(e.dxdy);
    if (kind == FLAT_Z || kind == TEXTURE_Z) ok = ok && std::isfinite(e.z) && std::isfinite(e.dzdy);
    if (kind == TEXTURE_Z)
        ok = ok && std::isfinite(e.u) && std::isfinite(e.v) && std::isfinite(e.dudy) &&
             std::isfinite(e.dvdy);
    return ok;
}

// Down one row, or n rows at once (rows above the target).
void ref_step(RefEdge &e) {
    e.x = e.x + e.dxdy;
    e.zf = wrap(e.zf, 1, e.dzf), e.uf = wrap(e.uf, 1, e.duf), e.vf = wrap(e.vf, 1, e.dvf);
}
void ref_skip(RefEdge &e, int64_t n) {
    e.x = e.x + float(n) * e.dxdy;
    e.zf = wrap(e.zf, n, e.dzf), e.uf = wrap(e.uf, n, e.duf), e.vf = wrap(e.vf, n, e.dvf);
}

struct Ref {
    Kind kind;
    RGBA colour;
    bool packed;
    const RGBA *texture;
    RGBA *target;

    void pixel(int y, int x, int32_t zf, int32_t uf, int32_t vf) {
        RGBA &p = target[y * SCREEN_W + x];
        int32_t &depth = zbuffer[y * SCREEN_W + x];
        switch (kind) {
        case FLAT:
            p = colour;
            break;
        case FLAT_Z:
            if ((zf >> 16) < depth) p = colour, depth = zf >> 16;
            break;
        case TEXTURE_Z:
            if ((zf >> 16) < depth) {
                p = texture[((vf >> 16) & 255) * 256 + ((uf >> 16) & 255)];
                depth = zf >> 16;
            }
            break;
        case ADDITIVE: {
            const uint8_t a = packed ? sat_u8(p.a + colour.a) : 0;
            p = rgba_add_sat(p, colour);
            p.a = a;
            break;
        }
        }
    }

    // Rows y0 <= y < y1 between two edges; rows above the target are passed
    // in one step, rows below it are not walked.
    void rows(int y0, int y1, RefEdge &left, RefEdge &right, int32_t gz, int32_t gu, int32_t gv) {
        if (y0 >= y1) return;
        if (y0 < 0) {
            const int to = y1 < 0 ? y1 : 0;
            ref_skip(left, int64_t(to) - y0);
            ref_skip(right, int64_t(to) - y0);
            y0 = to;
        }
        y1 = std::min(y1, SCREEN_H);
        for (int y = y0; y < y1; ++y) {
            const int x0 = ref_ceil(left.x), x1 = std::min(ref_ceil(right.x), SCREEN_W);
            for (int x = std::max(x0, 0); x < x1; ++x) {
                const int64_t k = int64_t(x) - x0;
                pixel(y, x, wrap(left.zf, k, gz), wrap(left.uf, k, gu), wrap(left.vf, k, gv));
            }
            ref_step(left);
            ref_step(right);
        }
    }

    // The long edge alone over rows y0 <= y < y1.
    static void pass(int y0, int y1, RefEdge &e) {
        if (y0 >= y1) return;
        if (y0 < 0) {
            const int to = y1 < 0 ? y1 : 0;
            ref_skip(e, int64_t(to) - y0);
            y0 = to;
        }
        for (int y = y0; y < std::min(y1, SCREEN_H); ++y) ref_step(e);
    }

    void gradients(const RefEdge &left, const RefEdge &right, float dx, int32_t g[3]) {
        const float q = 65536.0f / dx;
        g[0] = g[1] = g[2] = 0;
        if (kind == FLAT_Z || kind == TEXTURE_Z) g[0] = trunc_i32((right.dzdy - left.dzdy) * q);
        if (kind == TEXTURE_Z) {
            g[1] = trunc_i32((right.dudy - left.dudy) * q);
            g[2] = trunc_i32((right.dvdy - left.dvdy) * q);
        }
    }

    void fill(const SCREEN_VERTEX *top, const SCREEN_VERTEX *mid, const SCREEN_VERTEX *bot) {
        if (top->y > mid->y) std::swap(top, mid);
        if (top->y > bot->y) std::swap(top, bot);
        if (mid->y > bot->y) std::swap(mid, bot);
        if (!(bot->y - top->y > 0.0f)) return;
        const float pre_top = std::ceil(top->y) - top->y;
        RefEdge lng = ref_edge(top, bot, pre_top);
        if (!ref_finite(lng, kind)) return;
        int32_t g[3];
        if (mid->y - top->y > 0.0f) {
            RefEdge shrt = ref_edge(top, mid, pre_top);
            const bool short_left = shrt.dxdy < lng.dxdy;
            RefEdge &left = short_left ? shrt : lng, &right = short_left ? lng : shrt;
            const float dx = right.dxdy - left.dxdy;
            if (dx == 0.0f) return;
            if (ref_finite(shrt, kind)) {
                gradients(left, right, dx, g);
                rows(ref_ceil(top->y), ref_ceil(mid->y), left, right, g[0], g[1], g[2]);
            } else {
                pass(ref_ceil(top->y), ref_ceil(mid->y), lng);
            }
        }
        if (bot->y - mid->y == 0.0f) return;
        RefEdge shrt = ref_edge(mid, bot, std::ceil(mid->y) - mid->y);
        if (!ref_finite(shrt, kind)) return;
        const bool long_left = shrt.dxdy <= lng.dxdy;
        RefEdge &left = long_left ? lng : shrt, &right = long_left ? shrt : lng;
        const float dx = right.dxdy - left.dxdy;
        if (dx == 0.0f) return;
        gradients(left, right, dx, g);
        rows(ref_ceil(mid->y), ref_ceil(bot->y), left, right, g[0], g[1], g[2]);
    }
};

std::vector<RGBA> random_texture() {
    std::vector<RGBA> t(65536);
    std::mt19937 rng(3);
    for (RGBA &p : t) p = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    return t;
}

// Triangles of many sorts, corners in the order drawn.
std::vector<std::vector<SCREEN_VERTEX>> cases() {
    std::vector<std::vector<SCREEN_VERTEX>> out;
    std::mt19937 rng(808);
    std::uniform_real_distribution<float> ux(0.0f, 400.0f), uy(0.0f, 300.0f), uz(1.0f, 3000.0f),
        uuv(-700.0f, 700.0f), d(-6.0f, 6.0f), unit(0.0f, 1.0f);
    auto v = [](float x, float y, float z, float u, float w) {
        return SCREEN_VERTEX{x, y, z, u, w};
    };
    // Faces of a few pixels (most of what the show draws), some against the
    // borders, some with whole-pixel corners.
    for (int n = 0; n < 1500; ++n) {
        float cx = ux(rng), cy = uy(rng);
        if (n % 9 == 0) cx = n % 2 ? 0.5f : 399.5f;
        if (n % 11 == 0) cy = n % 2 ? 0.25f : 299.75f;
        std::vector<SCREEN_VERTEX> t;
        for (int k = 0; k < 3; ++k) {
            float x = std::clamp(cx + d(rng), 0.0f, 400.0f),
                  y = std::clamp(cy + d(rng), 0.0f, 300.0f);
            if (n % 4 == 0) x = std::round(x), y = std::round(y);
            t.push_back(v(x, y, uz(rng), uuv(rng), uuv(rng)));
        }
        out.push_back(t);
    }
    // Larger faces on the target.
    for (int n = 0; n < 150; ++n)
        out.push_back({v(ux(rng), uy(rng), uz(rng), uuv(rng), uuv(rng)),
                       v(ux(rng), uy(rng), uz(rng), uuv(rng), uuv(rng)),
                       v(ux(rng), uy(rng), uz(rng), uuv(rng), uuv(rng))});
    // Flat tops and bottoms, equal slopes, collinear corners, tiny heights.
    for (int n = 0; n < 100; ++n) {
        const float x = ux(rng), y = uy(rng), w = 1.0f + 40.0f * unit(rng), h = 40.0f * unit(rng);
        out.push_back({v(x, y, 50, 0, 0), v(x + w, y, 60, 9, 0), v(x + w / 2, y + h, 70, 0, 9)});
        out.push_back({v(x, y + h, 50, 0, 0), v(x + w, y + h, 60, 9, 0), v(x, y, 70, 0, 9)});
        out.push_back(
            {v(x, y, 50, 0, 0), v(x + w, y + h, 60, 9, 0), v(x + 2 * w, y + 2 * h, 70, 0, 9)});
        out.push_back({v(x, y, 50, 0, 0), v(x + w, y + 1e-6f, 60, 9, 0), v(x, y + h, 70, 0, 9)});
        out.push_back(
            {v(x, y, 50, 0, 0), v(x - w, y + h - 1e-6f, 60, 9, 0), v(x, y + h, 70, 0, 9)});
    }
    // Nearly collinear corners, both halves with rows, whose rounded slopes
    // put the short edges on one side of the long one in the upper half and
    // on the other in the lower.
    out.push_back({v(306.098602f, 36.2948608f, 50, 0, 0), v(287.366699f, 166.655869f, 60, 9, 0),
                   v(272.937927f, 267.070068f, 70, 0, 9)});
    out.push_back({v(383.840912f, 127.783592f, 50, 0, 0), v(250.94693f, 148.6521f, 60, 9, 0),
                   v(66.3772125f, 177.635315f, 70, 0, 9)});
    out.push_back({v(86.1610489f, 48.2400131f, 50, 0, 0), v(202.135864f, 203.52243f, 60, 9, 0),
                   v(273.155273f, 298.61261f, 70, 0, 9)});
    out.push_back({v(354.295441f, 4.55412817f, 50, 0, 0), v(125.652145f, 257.976837f, 60, 9, 0),
                   v(102.096001f, 284.085907f, 70, 0, 9)});
    // Corners off the target, far off it, and not numbers at all.
    out.push_back({v(-50, -40, 10, 0, 0), v(450, 20, 20, 5, 5), v(200, 350, 30, 9, 1)});
    out.push_back({v(-30.5f, 10.2f, 10, 0, 0), v(430.5f, 50.7f, 20, 300, 250),
                   v(200, 120.1f, 30, -200, -400)});
    out.push_back(
        {v(-3.3f, 200.5f, 10, 0, 0), v(12, 204.2f, 20, 90, 500), v(5, 230.9f, 30, -90, 7)});
    out.push_back({v(-1e6f, -1e6f, 10, 0, 0), v(1e6f, -1e6f, 20, 5, 5), v(200, 1e6f, 30, 9, 1)});
    out.push_back({v(200, -3e9f, 10, 0, 0), v(-3e9f, 3e9f, 20, 5, 5), v(3e9f, 3e9f, 30, 9, 1)});
    out.push_back({v(10, 0, 10, 0, 0), v(0, 1e-45f, 20, 5, 5), v(10, 10, 30, 9, 1)});
    out.push_back({v(NAN, 10, 10, 0, 0), v(50, 20, 20, 5, 5), v(10, 200, 30, 9, 1)});
    out.push_back({v(10, 10, 10, 0, 0), v(INFINITY, 20, 20, 5, 5), v(10, 200, 30, 9, 1)});
    out.push_back({v(10, 10, 10, 0, 0), v(30, NAN, 20, 5, 5), v(10, 200, 30, 9, 1)});
    out.push_back({v(10, -INFINITY, 10, 0, 0), v(30, 20, 20, 5, 5), v(10, 200, 30, 9, 1)});
    // Edges that are not finite in the texture coordinates alone: the upper
    // short edge (a height of two ulps with one scan line, u slope beyond the
    // float range), the lower one (v), and the long edge (a corner's v);
    // nearer than every depth before them.
    out.push_back(
        {v(20, 0.99999994f, -30, 0, 0), v(24, 1.0000001f, -20, 1e33f, 5), v(10, 30, -10, 9, 1)});
    out.push_back(
        {v(60, 5, -30, 0, 0), v(64, 29.999998f, -20, 5, 5), v(50, 30.000002f, -10, 9, -1e33f)});
    out.push_back({v(100, 5, -30, 0, 0), v(120, 20, -20, 5, NAN), v(90, 40, -10, 9, 1)});
    out.push_back({v(150, 5, -30, INFINITY, 0), v(170, 20, -20, 5, 5), v(140, 40, -10, 9, 1)});
    return out;
}

struct RasterWalkTest : ::testing::Test {
    void TearDown() override {
        use_mmx = 0;
        vector_loops = VELMORA_SSE2 || VELMORA_NEON;
    }
};

TEST_F(RasterWalkTest, FillersLeaveThePixelsAndDepthsOfTheDirectWalk) {
    const std::vector<RGBA> texture = random_texture();
    const std::vector<std::vector<SCREEN_VERTEX>> tris = cases();
    GuardedCanvas canvas;
    std::vector<RGBA> want(SCREEN_PIXELS);
    std::vector<int32_t> want_depth(SCREEN_PIXELS);
    // The same start for both: noise in the pixels, part of the depths near.
    auto reset = [&](RGBA *target) {
        std::mt19937 rng(21);
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const uint32_t w = rng();
            std::memcpy(&target[i], &w, 4);
            zbuffer[i] = i % 5 < 2 ? int32_t(rng() % 3000) : 0x7FFFFFFF;
        }
    };
    for (const bool vector : {true, false}) {
        if (vector && !(VELMORA_SSE2 || VELMORA_NEON)) continue;
        for (const int rule : {0, 128})
            for (const Kind kind : {FLAT, FLAT_Z, TEXTURE_Z, ADDITIVE}) {
                if (rule && kind != ADDITIVE) continue;
                // One batch per kind: the faces overlap, so the order counts too.
                use_mmx = rule;
                vector_loops = false;
                reset(want.data());
                Ref ref{kind, rgba(40, 90, 200, 17), rule != 0, texture.data(), want.data()};
                for (const auto &t : tris) {
                    ref.colour.r = uint8_t(ref.colour.r + 13);
                    ref.fill(&t[0], &t[1], &t[2]);
                }
                want_depth.assign(zbuffer, zbuffer + SCREEN_PIXELS);

                // The depth-tested flat faces and the additive ones also in
                // runs of one to seven through tri_flat_z_faces and
                // tri_additive_faces.
                for (const bool runs : {false, true}) {
                    if (runs && kind != FLAT_Z && kind != ADDITIVE) continue;
                    vector_loops = vector;
                    reset(canvas.target());
                    RGBA colour = rgba(40, 90, 200, 17);
                    std::vector<SCREEN_VERTEX> run_corners;
                    std::vector<RGBA> run_colours;
                    size_t runs_drawn = 0;
                    for (size_t n = 0; n < tris.size(); ++n) {
                        const auto &t = tris[n];
                        colour.r = uint8_t(colour.r + 13);
                        if (runs) {
                            run_corners.insert(run_corners.end(), t.begin(), t.end());
                            run_colours.push_back(colour);
                            // Run k holds 1 + k % 7 faces.
                            if (run_colours.size() == 1 + runs_drawn % 7 || n + 1 == tris.size()) {
                                ++runs_drawn;
                                (kind == FLAT_Z ? tri_flat_z_faces : tri_additive_faces)(
                                    run_corners.data(), run_colours.data(), int(run_colours.size()),
                                    canvas.target());
                                run_corners.clear();
                                run_colours.clear();
                            }
                            continue;
                        }
                        switch (kind) {
                        case FLAT:
                            tri_flat(&t[0], &t[1], &t[2], colour, canvas.target());
                            break;
                        case FLAT_Z:
                            tri_flat_z(&t[0], &t[1], &t[2], colour, canvas.target());
                            break;
                        case TEXTURE_Z:
                            tri_texture_z(&t[0], &t[1], &t[2], texture.data(), canvas.target());
                            break;
                        case ADDITIVE:
                            tri_additive(&t[0], &t[1], &t[2], colour, canvas.target());
                            break;
                        }
                    }
                    ASSERT_TRUE(canvas.guards_intact())
                        << kind << " vector " << vector << " runs " << runs;
                    int bad = 0, first = -1;
                    for (int i = 0; i < SCREEN_PIXELS; ++i)
                        if (word_of(canvas.target()[i]) != word_of(want[size_t(i)]) ||
                            zbuffer[i] != want_depth[size_t(i)]) {
                            if (first < 0) first = i;
                            ++bad;
                        }
                    EXPECT_EQ(bad, 0)
                        << "kind " << kind << " vector " << vector << " rule " << rule << " runs "
                        << runs << ": first at " << first % SCREEN_W << "," << first / SCREEN_W;
                }
            }
    }
}

} // namespace
