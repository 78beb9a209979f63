#include "engine/raster.h"
#include "engine/sprite.h"
#include "tests/support/canvas.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>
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

} // namespace
