#include "cpu/forms.h"
#include "engine/raster.h"
#include "engine/sprite.h"
#include "tests/support/canvas.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

struct SpriteLineTest : ::testing::Test {
    GuardedCanvas canvas;
    void SetUp() override { GuardedCanvas::reset_zbuffer(0x7FFFFFFF); }
    void TearDown() override { EXPECT_TRUE(canvas.guards_intact()); }
    Pixels changed() {
        Pixels p;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x)
                if (canvas.word(x, y) != 0) p.insert({x, y});
        return p;
    }
};

struct LineCase {
    const char *name;
    int x0, y0, x1, y1;
    Pixels want;
};

TEST_F(SpriteLineTest, LinesSetTheBresenhamPixels) {
    const LineCase cases[] = {
        {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"reversed", 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"point", 7, 8, 7, 8, {{7, 8}}},
        {"clipped left", -5, 10, 5, 10, {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}}},
        {"diagonal", 2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"anti-diagonal", 5, 2, 2, 5, {{5, 2}, {4, 3}, {3, 4}, {2, 5}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"vertical up", 399, 299, 399, 296, {{399, 299}, {399, 298}, {399, 297}, {399, 296}}},
        {"off screen", -10, -10, -3, -1, {}},
        {"crossing the bottom", 10, 297, 10, 303, {{10, 297}, {10, 298}, {10, 299}}},
    };
    for (const LineCase &lc : cases) {
        canvas.fill(rgba(0, 0, 0));
        GuardedCanvas::reset_zbuffer(0x7FFFFFFF);
        draw_line_z(lc.x0, lc.y0, 50, lc.x1, lc.y1, 50, rgba(9, 8, 7), canvas.target());
        EXPECT_EQ(changed(), lc.want) << lc.name;
        for (const auto &p : lc.want) EXPECT_EQ(canvas.word(p.first, p.second), 0x090807u);
    }
}

TEST_F(SpriteLineTest, LineDepthStepsAndTests) {
    // Depth from 10 to 19 over 10 pixels: dz = (19 - 10 + 1) / 10 = 1.
    draw_line_z(0, 0, 10, 9, 0, 19, rgba(1, 1, 1), canvas.target());
    for (int x = 0; x < 10; ++x) EXPECT_EQ(zbuffer[x], 10 + x) << x;

    // Off-screen pixels still advance the depth: (-5..5) steps 11 times.
    draw_line_z(-5, 5, 0, 5, 5, 110, rgba(1, 1, 1), canvas.target());
    for (int x = 0; x <= 5; ++x) EXPECT_EQ(zbuffer[5 * SCREEN_W + x], (x + 5) * 10) << x;

    // A farther line leaves the nearer one; an equal depth is not drawn.
    canvas.fill(rgba(0, 0, 0));
    draw_line_z(0, 0, 10, 9, 0, 19, rgba(2, 2, 2), canvas.target());
    EXPECT_TRUE(changed().empty());
    draw_line_z(0, 0, 5, 9, 0, 5, rgba(3, 3, 3), canvas.target());
    EXPECT_EQ(changed().size(), 10u);
    EXPECT_EQ(zbuffer[9], 5);
}

// An image that is 255 in its lower right part from row and column 127 on,
// and 0 elsewhere. Sprite column 10 of 20 reads source column
// (10 * 838860) >> 16 = 127, and likewise for rows.
std::vector<uint8_t> quadrant_image() {
    std::vector<uint8_t> img(65536, 0);
    for (int r = 127; r < 256; ++r)
        for (int c = 127; c < 256; ++c) img[r * 256 + c] = 255;
    return img;
}

TEST_F(SpriteLineTest, SpriteAtTheCornerUsesTheImagesLowerRightQuarter) {
    const std::vector<uint8_t> img = quadrant_image();
    draw_sprite(img.data(), canvas.target(), 20, 20, 0, 0, 100, 255, 255, 255);
    Pixels want;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) want.insert({x, y});
    EXPECT_EQ(changed(), want);
    // 255 * 255 >> 8 = 254: a full-intensity sprite adds at most 254.
    for (const auto &p : want) EXPECT_EQ(canvas.word(p.first, p.second), 0x00FEFEFEu);
}

TEST_F(SpriteLineTest, SpriteScalesTheImageAcrossItsSize) {
    // Intensity = source column: a sprite 512 wide shows each column twice,
    // one 64 wide every fourth.
    std::vector<uint8_t> img(65536);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) img[r * 256 + c] = uint8_t(c);
    const struct { int width, cx; } cases[] = {{512, 200}, {64, 100}, {256, 128}};
    for (const auto &sc : cases) {
        canvas.fill(rgba(0, 0, 0));
        draw_sprite(img.data(), canvas.target(), sc.width, 4, sc.cx, 150, 100, 0, 0, 255);
        const int left = sc.cx - sc.width / 2;
        for (int x = 0; x < SCREEN_W; ++x) {
            const int j = x - left;
            const int want = (j >= 0 && j < sc.width) ? (255 * (j * 256 / sc.width)) >> 8 : 0;
            EXPECT_EQ(canvas.at(x, 150).b, want) << sc.width << " column " << x;
        }
    }
}

TEST_F(SpriteLineTest, SpriteHidesBehindNearerDepthAndAddsUp) {
    std::vector<uint8_t> img(65536, 128);
    // Depth 100 at the left half of the sprite's rows, 50 at the right half.
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) zbuffer[y * SCREEN_W + x] = x < 200 ? 100 : 50;
    draw_sprite(img.data(), canvas.target(), 10, 10, 200, 150, 100, 200, 100, 50);
    draw_sprite(img.data(), canvas.target(), 10, 10, 200, 150, 100, 200, 100, 50);
    // Depth 100 equals the left entries, and 50 is nearer on the right.
    EXPECT_TRUE(changed().empty());
    draw_sprite(img.data(), canvas.target(), 10, 10, 200, 150, 49, 200, 100, 50);
    draw_sprite(img.data(), canvas.target(), 10, 10, 200, 150, 49, 200, 100, 50);
    EXPECT_EQ(changed().size(), 100u);
    const RGBA p = canvas.at(197, 147);
    EXPECT_EQ(p.r, 2 * ((200 * 128) >> 8));
    EXPECT_EQ(p.g, 2 * ((100 * 128) >> 8));
    EXPECT_EQ(p.b, 2 * ((50 * 128) >> 8));
    EXPECT_EQ(zbuffer[147 * SCREEN_W + 197], 100); // read, never written
}

TEST_F(SpriteLineTest, SpriteKeepsTheFourthByte) {
    std::vector<uint8_t> img(65536, 255);
    canvas.fill(rgba(250, 0, 100, 77));
    draw_sprite(img.data(), canvas.target(), 4, 4, 10, 10, 0, 255, 255, 255);
    EXPECT_EQ(canvas.word(10, 10), word_of(rgba(255, 254, 255, 77)));
}

TEST_F(SpriteLineTest, ZeroOrNegativeSizeDrawsNothing) {
    std::vector<uint8_t> img(65536, 255);
    const int sizes[][2] = {{0, 10}, {10, 0}, {-4, 10}, {10, -4}};
    for (const auto &s : sizes) {
        draw_sprite(img.data(), canvas.target(), s[0], s[1], 100, 100, 0, 255, 255, 255);
        EXPECT_TRUE(changed().empty()) << s[0] << "x" << s[1];
    }
}

TEST(SignOf, GivesTheSign) {
    const int cases[][2] = {{5, 1}, {1, 1}, {0, 0}, {-1, -1}, {-400, -1}, {INT32_MIN, -1}};
    for (const auto &c : cases) EXPECT_EQ(sign_of(c[0]), c[1]) << c[0];
}

TEST_F(SpriteLineTest, RandomSpritesAndLinesStayInside) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-700, 1100), size(1, 300), depth(-50, 5000);
    std::vector<uint8_t> img(65536);
    for (auto &b : img) b = uint8_t(rng());
    for (int n = 0; n < 800; ++n) {
        const int s = size(rng);
        draw_sprite(img.data(), canvas.target(), s, (n & 1) ? s : size(rng), pos(rng), pos(rng),
                    depth(rng), 255, 128, 3);
        draw_line_z(pos(rng), pos(rng), depth(rng), pos(rng), pos(rng), depth(rng), rgba(1, 2, 3),
                    canvas.target());
        if (n % 20 == 19) {
            ASSERT_TRUE(canvas.guards_intact()) << "up to " << n;
        }
    }
}

// The packed form gives the same bytes as the plain one, all four of every
// pixel, over a random picture and depth buffer: sprites on and off every
// edge, widths that leave a tail of one to three pixels, bright pictures
// that saturate.
TEST(SpriteForms, PackedMatchesPlain) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(-80, 480), size(1, 90), depth(0, 1000), byte(0, 255);
    std::vector<uint8_t> img(65536);
    for (auto &b : img) b = uint8_t(rng());
    std::vector<int32_t> depths(SCREEN_PIXELS);
    for (auto &d : depths) d = depth(rng);
    GuardedCanvas plain, packed;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            const RGBA c = rgba(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)),
                                uint8_t(byte(rng)));
            plain.at(x, y) = c;
            packed.at(x, y) = c;
        }
    GuardedCanvas::reset_zbuffer(0);
    std::copy(depths.begin(), depths.end(), zbuffer);
    forget_sprite_tile(); // a new image, perhaps where an earlier test's was
    for (int n = 0; n < 300; ++n) {
        const int w = size(rng), h = (n & 1) ? w : size(rng), cx = pos(rng), cy = pos(rng) * 3 / 4;
        const int z = depth(rng), r = byte(rng), g = byte(rng), b = n % 7 ? byte(rng) : 255;
        draw_sprite_plain(img.data(), plain.target(), w, h, cx, cy, z, r, g, b);
        draw_sprite_packed(img.data(), packed.target(), w, h, cx, cy, z, r, g, b);
    }
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x)
            ASSERT_EQ(packed.word(x, y), plain.word(x, y)) << x << "," << y;
    EXPECT_TRUE(plain.guards_intact());
    EXPECT_TRUE(packed.guards_intact());
}

// A plain and a packed canvas over the same random picture (all four bytes)
// and one depth buffer, to draw each sprite in both forms and compare.
struct SpriteFormsTest : ::testing::Test {
    GuardedCanvas plain, packed;
    std::vector<uint8_t> image = std::vector<uint8_t>(65536);
    void SetUp() override {
        std::mt19937 rng(5);
        for (auto &b : image) b = uint8_t(rng());
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const RGBA c = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
                plain.at(x, y) = c;
                packed.at(x, y) = c;
            }
        GuardedCanvas::reset_zbuffer(0);
        forget_sprite_tile();
    }
    void draw(const uint8_t *img, int w, int h, int cx, int cy, int z, int r, int g, int b) {
        draw_sprite_plain(img, plain.target(), w, h, cx, cy, z, r, g, b);
        draw_sprite_packed(img, packed.target(), w, h, cx, cy, z, r, g, b);
    }
    // The first pixel where the two differ, or "" when none does.
    std::string first_difference() {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x)
                if (packed.word(x, y) != plain.word(x, y))
                    return std::to_string(x) + "," + std::to_string(y);
        if (!plain.guards_intact() || !packed.guards_intact()) return "a guard";
        return "";
    }
};

// Depth around the sprite's own in every pixel: nearer, equal and farther by
// one, and the extremes, so that every lane of a group meets each case.
void depths_around(int32_t depth) {
    const int64_t d = depth;
    const int64_t around[] = {d - 1, d, d + 1, INT32_MIN, INT32_MAX, d + 1000, d, d - 7};
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const int64_t v = around[(i * 5 + i / SCREEN_W) % 8];
        zbuffer[i] = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
}

// Sprites over every border and corner, rows with one to seven pixels on the
// screen (tails without a whole group of four and after one), sprites larger
// than the tile the packed form keeps, and the depth cases at extreme depths.
TEST_F(SpriteFormsTest, PackedMatchesPlainAtTheEdgesAndDepths) {
    const struct {
        const char *name;
        int w, h, cx, cy, depth;
    } cases[] = {
        {"inside", 50, 50, 200, 150, 500},
        {"over the left border", 50, 50, 3, 150, 500},
        {"over the right border", 50, 50, 397, 150, 500},
        {"over the top border", 50, 50, 200, 4, 500},
        {"over the bottom border", 50, 50, 200, 296, 500},
        {"over the top left corner", 50, 50, -10, -13, 500},
        {"over the bottom right corner", 50, 50, 410, 305, 500},
        {"one column at the left", 50, 50, -24, 100, 500},
        {"two columns at the left", 50, 50, -23, 100, 500},
        {"three columns at the right", 50, 50, 422, 100, 500},
        {"five columns at the right", 50, 50, 420, 100, 500},
        {"seven columns at the left", 50, 50, -18, 100, 500},
        {"one row at the top", 50, 50, 100, -24, 500},
        {"one row at the bottom", 50, 50, 100, 324, 500},
        {"just off the left", 50, 50, -25, 100, 500},
        {"just off the bottom", 50, 50, 100, 325, 500},
        {"one pixel", 1, 1, 0, 0, 500},
        {"two by three", 2, 3, 399, 299, 500},
        {"three wide", 3, 40, 100, 100, 500},
        {"wider than tall", 97, 13, 200, 150, 500},
        {"the whole tile", 128, 128, 200, 150, 500},
        {"one word over the tile", 129, 128, 200, 150, 500},
        {"the screen's width", 400, 40, 200, 150, 500},
        {"larger than the screen", 700, 520, 180, 160, 500},
        {"nearest depth", 50, 50, 200, 150, INT32_MIN},
        {"farthest depth", 50, 50, 200, 150, INT32_MAX},
        {"negative depth", 37, 41, 20, 280, -3},
    };
    // The packed form's rows of eight where the processor has them, and its
    // rows of four.
    const bool had_avx2 = use_avx2;
    for (const bool avx2 : {false, detect_avx2()}) {
        use_avx2 = avx2;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (avx2 ? ", AVX2" : ""));
            depths_around(c.depth);
            draw(image.data(), c.w, c.h, c.cx, c.cy, c.depth, 250, 120, 255);
            // Twice: the second adds up to saturation over the first.
            draw(image.data(), c.w, c.h, c.cx, c.cy, c.depth, 250, 120, 255);
            ASSERT_EQ(first_difference(), "");
        }
    }
    use_avx2 = had_avx2;
}

// The packed form's kept tile follows every change of image, size and
// colour, and an image changed in place after forget_sprite_tile().
TEST_F(SpriteFormsTest, KeptTileFollowsImageSizeAndColour) {
    std::vector<uint8_t> other(65536);
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t(255 - i % 251);
    depths_around(100);
    const struct {
        const char *name;
        const uint8_t *img;
        int w, h, r, g, b;
    } steps[] = {
        {"first", image.data(), 50, 50, 90, 60, 30},
        {"same again", image.data(), 50, 50, 90, 60, 30},
        {"red", image.data(), 50, 50, 91, 60, 30},
        {"green", image.data(), 50, 50, 91, 61, 30},
        {"blue", image.data(), 50, 50, 91, 61, 31},
        {"width", image.data(), 51, 50, 91, 61, 31},
        {"height", image.data(), 51, 49, 91, 61, 31},
        {"other image", other.data(), 51, 49, 91, 61, 31},
        {"back", image.data(), 51, 49, 91, 61, 31},
    };
    int cx = 30;
    for (const auto &st : steps) {
        SCOPED_TRACE(st.name);
        draw(st.img, st.w, st.h, cx, 150, 99, st.r, st.g, st.b);
        cx += 43;
        ASSERT_EQ(first_difference(), "");
    }
    for (auto &b : image) b = uint8_t(b ^ 0x5A);
    forget_sprite_tile();
    draw(image.data(), 51, 49, 200, 100, 99, 91, 61, 31);
    EXPECT_EQ(first_difference(), "") << "image changed in place";
}

} // namespace
