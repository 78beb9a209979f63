#include "engine/raster.h"
#include "tests/support/canvas.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

SCREEN_VERTEX sv(float x, float y, float z = 100.0f, float u = 0.0f, float v = 0.0f) {
    return SCREEN_VERTEX{x, y, z, u, v};
}

const RGBA RED = rgba(255, 0, 0), GREEN = rgba(0, 255, 0), BLUE = rgba(0, 0, 255);

struct RasterTest : ::testing::Test {
    GuardedCanvas canvas;
    void SetUp() override {
        use_mmx = 0;
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
    }
    void TearDown() override {
        EXPECT_TRUE(canvas.guards_intact());
        use_mmx = 0;
    }
    // Columns of row y whose pixel equals colour.
    std::vector<int> columns(int y, RGBA colour) {
        std::vector<int> cols;
        for (int x = 0; x < SCREEN_W; ++x)
            if (canvas.word(x, y) == word_of(colour)) cols.push_back(x);
        return cols;
    }
    int count(RGBA colour) {
        int n = 0;
        for (int y = 0; y < SCREEN_H; ++y) n += int(columns(y, colour).size());
        return n;
    }
};

using Filler = void (*)(const SCREEN_VERTEX *, const SCREEN_VERTEX *, const SCREEN_VERTEX *, RGBA,
                        RGBA *);

// The three flat-colour fillers; tri_additive on black writes the colour too.
const Filler FLAT_FILLERS[] = {tri_flat, tri_flat_z, tri_additive};

TEST_F(RasterTest, RightTriangleFillsRowsByTheTopLeftRule) {
    for (Filler fill : FLAT_FILLERS) {
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        SCREEN_VERTEX a = sv(0, 0), b = sv(10, 0), c = sv(0, 10);
        fill(&a, &b, &c, RED, canvas.target());
        EXPECT_EQ(count(RED), 55);
        for (int r = 0; r < 10; ++r) {
            std::vector<int> want;
            for (int x = 0; x <= 9 - r; ++x) want.push_back(x);
            EXPECT_EQ(columns(r, RED), want) << "row " << r;
        }
    }
}

TEST_F(RasterTest, CornerOrderDoesNotMatter) {
    const SCREEN_VERTEX p[3] = {sv(13.3f, 7.6f), sv(150.2f, 40.5f), sv(60.7f, 190.1f)};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::vector<uint32_t> first;
    for (const auto &o : orders) {
        canvas.fill(rgba(0, 0, 0));
        tri_flat(&p[o[0]], &p[o[1]], &p[o[2]], GREEN, canvas.target());
        std::vector<uint32_t> now;
        for (int i = 0; i < SCREEN_PIXELS; ++i) now.push_back(word_of(canvas.target()[i]));
        if (first.empty()) {
            first = now;
            EXPECT_GT(count(GREEN), 1000);
        } else {
            EXPECT_EQ(now, first) << o[0] << o[1] << o[2];
        }
    }
}

struct RowCase {
    float top, bottom;
    int first_row, rows; // rows drawn, starting at first_row
};

TEST_F(RasterTest, ScanLinesRunFromCeilTopToBeforeCeilBottom) {
    const RowCase cases[] = {
        {10.2f, 10.8f, 0, 0},  {10.2f, 11.0f, 0, 0},  {10.0f, 11.0f, 10, 1},
        {10.0f, 10.5f, 10, 1}, {9.5f, 12.25f, 10, 3}, {0.0f, 300.0f, 0, 300},
    };
    for (const RowCase &rc : cases) {
        for (Filler fill : FLAT_FILLERS) {
            canvas.fill(rgba(0, 0, 0));
            GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
            // A wide triangle with a flat top: every drawn row has pixels.
            SCREEN_VERTEX a = sv(20, rc.top), b = sv(380, rc.top), c = sv(200, rc.bottom);
            fill(&a, &b, &c, BLUE, canvas.target());
            for (int y = 0; y < SCREEN_H; ++y) {
                const bool drawn = !columns(y, BLUE).empty();
                const bool want = y >= rc.first_row && y < rc.first_row + rc.rows;
                EXPECT_EQ(drawn, want) << rc.top << ".." << rc.bottom << " row " << y;
            }
        }
    }
}

TEST_F(RasterTest, DegenerateTrianglesDrawNothing) {
    const SCREEN_VERTEX cases[][3] = {
        {sv(10, 50), sv(200, 50), sv(300, 50)},        // one scan line
        {sv(10, 10), sv(50, 50), sv(90, 90)},          // collinear
        {sv(10, 10), sv(10, 10), sv(10, 10)},          // a point
        {sv(10, 10.1f), sv(90, 10.3f), sv(50, 10.9f)}, // no integer row inside
    };
    for (const auto &t : cases)
        for (Filler fill : FLAT_FILLERS) {
            canvas.fill(rgba(0, 0, 0));
            fill(&t[0], &t[1], &t[2], RED, canvas.target());
            EXPECT_EQ(count(RED), 0);
        }
}

TEST_F(RasterTest, EqualIntegerDepthKeepsTheFirstSurface) {
    for (bool textured : {false, true}) {
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        std::vector<RGBA> tex_red(65536, RED), tex_green(65536, GREEN), tex_blue(65536, BLUE);
        auto draw = [&](float z, const std::vector<RGBA> &tex, RGBA colour) {
            SCREEN_VERTEX a = sv(50, 50, z), b = sv(250, 60, z), c = sv(120, 200, z);
            if (textured)
                tri_texture_z(&a, &b, &c, tex.data(), canvas.target());
            else
                tri_flat_z(&a, &b, &c, colour, canvas.target());
        };
        draw(20.3f, tex_red, RED);
        const int area = count(RED);
        ASSERT_GT(area, 1000);
        EXPECT_EQ(zbuffer[100 * SCREEN_W + 130], 20);
        draw(20.9f, tex_green, GREEN);
        EXPECT_EQ(count(RED), area);
        EXPECT_EQ(count(GREEN), 0);
        draw(19.5f, tex_blue, BLUE);
        EXPECT_EQ(count(BLUE), area);
        EXPECT_EQ(zbuffer[100 * SCREEN_W + 130], 19);
    }
}

TEST_F(RasterTest, ResetZbufferAcceptsTheFirstSurfaceEverywhere) {
    SCREEN_VERTEX a = sv(0, 0, 30000.0f), b = sv(400, 0, 30000.0f), c = sv(400, 300, 30000.0f);
    SCREEN_VERTEX d = sv(0, 300, 30000.0f);
    tri_flat_z(&a, &b, &c, RED, canvas.target());
    tri_flat_z(&a, &c, &d, RED, canvas.target());
    EXPECT_EQ(count(RED), SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(zbuffer[i], 30000) << i;
}

// Depth follows the triangle's plane in both halves: z = 1000 + 3x - 2y.
TEST_F(RasterTest, DepthIsInterpolatedAcrossThePlane) {
    auto plane = [](float x, float y) { return 1000.0f + 3.0f * x - 2.0f * y; };
    const SCREEN_VERTEX tris[][3] = {
        {sv(10.5f, 5.25f), sv(390.0f, 120.75f), sv(60.0f, 295.5f)},
        {sv(200.0f, 2.0f), sv(20.0f, 150.0f), sv(380.0f, 290.0f)},
    };
    for (const auto &t : tris) {
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        SCREEN_VERTEX p[3];
        for (int k = 0; k < 3; ++k) p[k] = sv(t[k].x, t[k].y, plane(t[k].x, t[k].y));
        tri_flat_z(&p[0], &p[1], &p[2], RED, canvas.target());
        int checked = 0;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const int32_t z = zbuffer[y * SCREEN_W + x];
                if (z == 0x7FFFFFFF) continue;
                // No horizontal prestep: a span starts with the left edge's
                // value, up to one pixel to the left of the column.
                EXPECT_NEAR(z, plane(float(x), float(y)), 5.0f) << x << "," << y;
                ++checked;
            }
        EXPECT_GT(checked, 20000);
    }
}

// tri_flat_z and tri_texture_z walk the same depths; with a texture of one
// colour they must leave identical pixels and depths (with the vector loops
// both spans go four pixels at a time, but the flat one ends on a masked
// group of four and the textured one pixel by pixel).
TEST_F(RasterTest, FlatAndTexturedDepthsAgreeExactly) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> rx(0.0f, 400.0f), ry(0.0f, 300.0f), rz(1.0f, 32000.0f);
    const std::vector<RGBA> tex(65536, RED);
    std::vector<int32_t> flat_depth(SCREEN_PIXELS);
    std::vector<uint32_t> flat_pixels(SCREEN_PIXELS);
    for (int n = 0; n < 80; ++n) {
        SCREEN_VERTEX p[3];
        for (SCREEN_VERTEX &v : p) v = sv(rx(rng), ry(rng), rz(rng), rx(rng), ry(rng));
        // Part of the buffer already holds nearer depths.
        const int32_t preset = int32_t(rz(rng));
        auto reset = [&] {
            canvas.fill(rgba(0, 0, 0));
            for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = (i % 7) < 3 ? preset : 0x7FFFFFFF;
        };
        reset();
        tri_flat_z(&p[0], &p[1], &p[2], RED, canvas.target());
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            flat_depth[size_t(i)] = zbuffer[i];
            flat_pixels[size_t(i)] = word_of(canvas.target()[i]);
        }
        reset();
        tri_texture_z(&p[0], &p[1], &p[2], tex.data(), canvas.target());
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            ASSERT_EQ(zbuffer[i], flat_depth[size_t(i)]) << "triangle " << n << " pixel " << i;
            ASSERT_EQ(word_of(canvas.target()[i]), flat_pixels[size_t(i)]) << n << " " << i;
        }
    }
}

std::vector<RGBA> coordinate_texture() {
    std::vector<RGBA> tex(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) tex[v * 256 + u] = rgba(uint8_t(u), uint8_t(v), 7);
    return tex;
}

struct WrapCase {
    float u, v;
    int texel_u, texel_v;
};

TEST_F(RasterTest, TextureCoordinatesWrapModulo256) {
    const std::vector<RGBA> tex = coordinate_texture();
    const WrapCase cases[] = {
        {256.5f, 10.0f, 0, 10},   {5.0f, -0.5f, 5, 255},        {511.9f, 300.0f, 255, 44},
        {-1.0f, -256.0f, 255, 0}, {100.25f, 200.75f, 100, 200},
    };
    for (const WrapCase &wc : cases) {
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        SCREEN_VERTEX a = sv(10, 10, 50, wc.u, wc.v), b = sv(100, 10, 50, wc.u, wc.v),
                      c = sv(10, 100, 50, wc.u, wc.v);
        tri_texture_z(&a, &b, &c, tex.data(), canvas.target());
        EXPECT_EQ(canvas.word(20, 20), word_of(rgba(uint8_t(wc.texel_u), uint8_t(wc.texel_v), 7)))
            << wc.u << "," << wc.v;
    }
}

// u runs with x and v with y: each pixel shows the texel of its own position.
TEST_F(RasterTest, TextureMapsUToColumnsAndVToRows) {
    const std::vector<RGBA> tex = coordinate_texture();
    SCREEN_VERTEX a = sv(0, 0, 50, 0, 0), b = sv(200, 0, 50, 200, 0), c = sv(0, 200, 50, 0, 200);
    tri_texture_z(&a, &b, &c, tex.data(), canvas.target());
    int checked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200 - y; ++x) {
            ASSERT_EQ(canvas.word(x, y), word_of(rgba(uint8_t(x), uint8_t(y), 7))) << x << "," << y;
            ++checked;
        }
    EXPECT_EQ(checked, 20100);
}

struct AddCase {
    RGBA under, colour;
    bool packed;
    RGBA want;
};

TEST_F(RasterTest, AdditiveSaturatesInBothForms) {
    const AddCase cases[] = {
        {rgba(255, 255, 255), rgba(10, 200, 30), false, rgba(255, 255, 255)},
        {rgba(0, 0, 0, 9), rgba(10, 200, 30, 5), false, rgba(10, 200, 30, 0)},
        {rgba(100, 60, 250, 0), rgba(100, 200, 3, 0), false, rgba(200, 255, 253, 0)},
        {rgba(255, 255, 255), rgba(10, 200, 30), true, rgba(255, 255, 255)},
        {rgba(0, 0, 0, 9), rgba(10, 200, 30, 5), true, rgba(10, 200, 30, 14)},
        {rgba(100, 60, 250, 250), rgba(100, 200, 3, 10), true, rgba(200, 255, 253, 255)},
    };
    for (const AddCase &ac : cases) {
        use_mmx = ac.packed ? 128 : 0;
        canvas.fill(ac.under);
        // Spans of every length from 1 to 40, so both the packed run and its
        // tail are used.
        SCREEN_VERTEX a = sv(0, 0), b = sv(40, 0), c = sv(0, 40);
        tri_additive(&a, &b, &c, ac.colour, canvas.target());
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40 - y; ++x)
                ASSERT_EQ(canvas.word(x, y), word_of(ac.want)) << x << "," << y;
            ASSERT_EQ(canvas.word(40 - y, y), word_of(ac.under));
        }
    }
}

// Over random pixels, the plain form gives rgba_add_sat exactly and the
// packed form the same colour bytes.
TEST_F(RasterTest, AdditiveFormsMatchThePixelOperation) {
    std::mt19937 rng(11);
    std::vector<RGBA> before(SCREEN_PIXELS);
    for (RGBA &p : before) p = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    const RGBA colour = rgba(90, 160, 40, 200);
    for (bool packed : {false, true}) {
        use_mmx = packed ? 128 : 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) canvas.target()[i] = before[size_t(i)];
        SCREEN_VERTEX a = sv(3.5f, 2.25f), b = sv(390.75f, 150.5f), c = sv(20.0f, 297.0f);
        tri_additive(&a, &b, &c, colour, canvas.target());
        int touched = 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const RGBA now = canvas.target()[i], old = before[size_t(i)];
            if (word_of(now) == word_of(old)) continue;
            ++touched;
            const RGBA want = rgba_add_sat(old, colour);
            ASSERT_EQ(now.r, want.r) << i;
            ASSERT_EQ(now.g, want.g) << i;
            ASSERT_EQ(now.b, want.b) << i;
            ASSERT_EQ(now.a, packed ? std::min(255, old.a + colour.a) : 0) << i;
        }
        EXPECT_GT(touched, 40000);
    }
}

// Triangles of a mesh that tiles the whole target, with random corners and
// random corner order: every pixel is covered exactly once.
TEST_F(RasterTest, MeshSharingEdgesCoversEveryPixelOnce) {
    std::mt19937 rng(1234);
    const int nx = 16, ny = 12;
    const float cw = 400.0f / nx, ch = 300.0f / ny;
    for (int round = 0; round < 6; ++round) {
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        std::vector<SCREEN_VERTEX> grid((nx + 1) * (ny + 1));
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                float x = i * cw, y = j * ch;
                // The second round snaps the corners to whole pixels, where the
                // fill rule decides every edge pixel.
                if (round % 2 == 0) {
                    if (i > 0 && i < nx) x += jitter(rng) * cw;
                    if (j > 0 && j < ny) y += jitter(rng) * ch;
                } else {
                    if (i > 0 && i < nx) x = std::round(x + jitter(rng) * cw);
                    if (j > 0 && j < ny) y = std::round(y + jitter(rng) * ch);
                }
                grid[j * (nx + 1) + i] = sv(x, y);
            }
        canvas.fill(rgba(0, 0, 0));
        use_mmx = round % 3 == 0 ? 128 : 0;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const SCREEN_VERTEX *p00 = &grid[j * (nx + 1) + i], *p10 = p00 + 1;
                const SCREEN_VERTEX *p01 = p00 + nx + 1, *p11 = p01 + 1;
                const SCREEN_VERTEX *t[2][3];
                if (rng() & 1) {
                    t[0][0] = p00, t[0][1] = p10, t[0][2] = p11;
                    t[1][0] = p00, t[1][1] = p11, t[1][2] = p01;
                } else {
                    t[0][0] = p00, t[0][1] = p10, t[0][2] = p01;
                    t[1][0] = p10, t[1][1] = p11, t[1][2] = p01;
                }
                for (auto &tri : t) {
                    std::shuffle(tri, tri + 3, rng);
                    tri_additive(tri[0], tri[1], tri[2], rgba(1, 0, 0), canvas.target());
                }
            }
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x)
                ASSERT_EQ(canvas.at(x, y).r, 1) << "round " << round << " at " << x << "," << y;
    }
}

// Random triangles inside the contract (corners on the target, depths and
// texture coordinates below 32768) never write outside target or zbuffer.
TEST_F(RasterTest, RandomTrianglesStayInsideTargetAndZbuffer) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> rx(0.0f, 400.0f), ry(0.0f, 300.0f);
    std::uniform_real_distribution<float> rz(0.0f, 32767.0f), ruv(-32767.0f, 32767.0f);
    std::uniform_int_distribution<int> edge(0, 3);
    const std::vector<RGBA> tex = coordinate_texture();
    auto corner = [&] {
        // Corners on the border of the target are the likeliest to stray.
        float x = rx(rng), y = ry(rng);
        switch (edge(rng)) {
        case 0:
            x = (rng() & 1) ? 0.0f : 400.0f;
            break;
        case 1:
            y = (rng() & 1) ? 0.0f : 300.0f;
            break;
        default:
            break;
        }
        return sv(x, y, rz(rng), ruv(rng), ruv(rng));
    };
    for (int n = 0; n < 4000; ++n) {
        SCREEN_VERTEX a = corner(), b = corner(), c = corner();
        if (n % 5 == 0) b.y = a.y; // flat tops and bottoms
        use_mmx = (n & 1) ? 128 : 0;
        switch (n % 4) {
        case 0:
            tri_flat(&a, &b, &c, RED, canvas.target());
            break;
        case 1:
            tri_flat_z(&a, &b, &c, GREEN, canvas.target());
            break;
        case 2:
            tri_texture_z(&a, &b, &c, tex.data(), canvas.target());
            break;
        case 3:
            tri_additive(&a, &b, &c, rgba(3, 3, 3), canvas.target());
            break;
        }
        // A stray write stays in the guard zone: checking every 50 triangles
        // is enough to catch it and name the batch.
        if (n % 50 == 49) {
            ASSERT_TRUE(canvas.guards_intact()) << "triangles up to " << n;
        }
        // Depths only: the guard zones keep whatever may have strayed there.
        if (n % 500 == 0) std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
    }
}

// The four fillers, one colour each, behind one signature; the textured one
// maps a texture of a single colour.
struct NamedFiller {
    const char *name;
    void (*fill)(const SCREEN_VERTEX *, const SCREEN_VERTEX *, const SCREEN_VERTEX *, RGBA *);
};
const std::vector<RGBA> &one_colour_texture() {
    static const std::vector<RGBA> tex(65536, BLUE);
    return tex;
}
const NamedFiller ALL_FILLERS[] = {
    {"tri_flat", [](const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                    RGBA *t) { tri_flat(a, b, c, RED, t); }},
    {"tri_flat_z", [](const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                      RGBA *t) { tri_flat_z(a, b, c, RED, t); }},
    {"tri_texture_z", [](const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                         RGBA *t) { tri_texture_z(a, b, c, one_colour_texture().data(), t); }},
    {"tri_additive", [](const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                        RGBA *t) { tri_additive(a, b, c, RED, t); }},
};

// A triangle with corners on the right and bottom borders: the float stepping
// of its nearly vertical right edge runs past x = 400, which once put the last
// span's end one pixel past the picture.
TEST_F(RasterTest, CornersOnTheBordersWriteNothingOutside) {
    const SCREEN_VERTEX tri[3] = {sv(399.5f, 0.0f), sv(400.0f, 299.5f), sv(0.0f, 300.0f)};
    for (const NamedFiller &f : ALL_FILLERS)
        for (int packed : {0, 128}) {
            use_mmx = packed;
            canvas.fill(rgba(0, 0, 0));
            GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
            f.fill(&tri[0], &tri[1], &tri[2], canvas.target());
            EXPECT_TRUE(canvas.guards_intact()) << f.name << " " << packed;
            // The bottom row is covered up to the last column.
            EXPECT_NE(canvas.word(399, 299), 0u) << f.name;
            EXPECT_NE(canvas.word(200, 150), 0u) << f.name;
        }
}

// An edge of the smallest positive height has infinite slopes: that half
// draws nothing, and the other half is drawn as usual (rows 1 to 9, columns
// y to 9).
TEST_F(RasterTest, EdgeOfTinyHeightDrawsOnlyTheOtherHalf) {
    const SCREEN_VERTEX tri[3] = {sv(10.0f, 0.0f), sv(0.0f, 1e-45f), sv(10.0f, 10.0f)};
    ASSERT_GT(tri[1].y, 0.0f);
    for (const NamedFiller &f : ALL_FILLERS) {
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        f.fill(&tri[0], &tri[1], &tri[2], canvas.target());
        EXPECT_TRUE(canvas.guards_intact()) << f.name;
        int drawn = 0;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const bool want = y >= 1 && y <= 9 && x >= y && x <= 9;
                const bool got = canvas.word(x, y) != 0;
                drawn += got;
                ASSERT_EQ(got, want) << f.name << " at " << x << "," << y;
            }
        EXPECT_EQ(drawn, 45) << f.name;
    }
}

// Random triangles with corners on the borders (and nearly vertical edges
// beside them), each drawn alone: every pixel and depth it changes lies in
// the rows and, give or take a pixel, the columns its corners span. A span
// end past column 399 would show as a pixel at the start of the next row.
TEST_F(RasterTest, RandomBorderTrianglesStayInTheirBox) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), rz(1.0f, 32000.0f),
        ruv(-4000.0f, 4000.0f);
    std::uniform_int_distribution<int> pick(0, 5);
    auto border_x = [&] {
        switch (pick(rng)) {
        case 0:
            return 0.0f;
        case 1:
            return 400.0f;
        case 2:
            return 400.0f - unit(rng) * 0.01f;
        case 3:
            return unit(rng) * 0.01f;
        default:
            return unit(rng) * 400.0f;
        }
    };
    auto border_y = [&] {
        switch (pick(rng)) {
        case 0:
            return 0.0f;
        case 1:
            return 300.0f;
        case 2:
            return 300.0f - unit(rng) * 0.01f;
        default:
            return unit(rng) * 300.0f;
        }
    };
    std::vector<int32_t> depth_before(SCREEN_PIXELS);
    for (int n = 0; n < 600; ++n) {
        SCREEN_VERTEX p[3];
        for (SCREEN_VERTEX &v : p) v = sv(border_x(), border_y(), rz(rng), ruv(rng), ruv(rng));
        const NamedFiller &f = ALL_FILLERS[n % 4];
        use_mmx = (n / 4) % 2 ? 128 : 0;
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        f.fill(&p[0], &p[1], &p[2], canvas.target());
        ASSERT_TRUE(canvas.guards_intact()) << f.name << " triangle " << n;
        float x_lo = 400.0f, x_hi = 0.0f, y_lo = 300.0f, y_hi = 0.0f;
        for (const SCREEN_VERTEX &v : p) {
            x_lo = std::min(x_lo, v.x), x_hi = std::max(x_hi, v.x);
            y_lo = std::min(y_lo, v.y), y_hi = std::max(y_hi, v.y);
        }
        const int col_lo = int(std::floor(x_lo)) - 1, col_hi = int(std::ceil(x_hi));
        const int row_lo = int(std::ceil(y_lo)), row_hi = int(std::ceil(y_hi)) - 1;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const bool changed =
                    canvas.word(x, y) != 0 || zbuffer[y * SCREEN_W + x] != 0x7FFFFFFF;
                if (!changed) continue;
                ASSERT_TRUE(y >= row_lo && y <= row_hi && x >= col_lo && x <= col_hi)
                    << f.name << " triangle " << n << " wrote " << x << "," << y << " from ("
                    << p[0].x << "," << p[0].y << ") (" << p[1].x << "," << p[1].y << ") ("
                    << p[2].x << "," << p[2].y << ")";
            }
    }
}

// Corners far off the target (outside the fillers' range) still write only
// inside it, and quickly: rows above the target are skipped in one step.
TEST_F(RasterTest, CornersOffTheTargetWriteOnlyInsideIt) {
    const SCREEN_VERTEX cases[][3] = {
        {sv(-50, -40), sv(450, 20), sv(200, 350)},
        {sv(-1e6f, -1e6f), sv(1e6f, -1e6f), sv(200, 1e6f)},
        {sv(200, -3e9f), sv(-3e9f, 3e9f), sv(3e9f, 3e9f)},
        {sv(410, 10), sv(500, 20), sv(420, 290)},
        {sv(10, 310), sv(300, 320), sv(100, 400)},
        {sv(NAN, 10), sv(50, 20), sv(10, 200)},
        {sv(10, 10), sv(INFINITY, 20), sv(10, 200)},
    };
    for (const auto &t : cases)
        for (const NamedFiller &f : ALL_FILLERS) {
            canvas.fill(rgba(0, 0, 0));
            GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
            f.fill(&t[0], &t[1], &t[2], canvas.target());
            EXPECT_TRUE(canvas.guards_intact()) << f.name << " " << t[0].x << "," << t[0].y;
        }
    // The first covers the middle of the target.
    SCREEN_VERTEX a = sv(-50, -40), b = sv(450, 20), c = sv(200, 350);
    tri_flat(&a, &b, &c, GREEN, canvas.target());
    EXPECT_EQ(canvas.word(200, 150), word_of(GREEN));
}

TEST(TruncI32, TruncatesTowardZeroAndSaturatesToTheIndefiniteValue) {
    const struct {
        float in;
        int32_t want;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {0.0f, 0},
        {-0.5f, 0},
        {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MIN},
        {-2147483648.0f, INT32_MIN},
        {NAN, INT32_MIN},
        {INFINITY, INT32_MIN},
        {-INFINITY, INT32_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(trunc_i32(c.in), c.want) << c.in;
}

} // namespace
