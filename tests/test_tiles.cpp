/*
 * Checks the passes that darken or brighten 40 by 40 tiles on a 400 by 300 plane, both single
 * tiles and mosaics switched on by flag bytes. Several tests draw on a copy of a guarded plane and
 * compare the two, so a stray write shows up as a changed pixel or a damaged guard. Where both
 * values of use_mmx are tried, 0 selects the plain form and 128 the packed one; they must agree on
 * colour and may differ only in the fourth byte. The fixture restores the shared globals between
 * tests.
 */
#include "effects/tiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "tests/support/guarded_plane.h"

namespace {

// Saves and restores the globals the tile passes read.
class Tiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // use_mmx is a global that tests overwrite, so its value is kept for TearDown; otherwise
        // the last form chosen would leak into later tests.
        saved_mmx_ = use_mmx;
        clear_flags();
    }
    void TearDown() override {
        use_mmx = saved_mmx_;
        clear_flags();
    }
    static void clear_flags() {
        std::memset(hex_tiles_a, 0, 100);
        std::memset(hex_tiles_b, 0, 100);
        std::memset(circle_tiles, 0, 100);
    }
    int saved_mmx_ = 0;
};

enum class Mosaic { hex_a, hex_b, circle };

uint8_t *flags_of(Mosaic m) {
    switch (m) {
    case Mosaic::hex_a:
        return hex_tiles_a;
    case Mosaic::hex_b:
        return hex_tiles_b;
    default:
        return circle_tiles;
    }
}

// Mask of ones and tile of (1, 1, 1, 0): a drawn tile changes every pixel of
// a mid-grey plane by one step, so the changed region is exactly the tile.
const std::array<uint8_t, 1600> ones_mask = [] {
    std::array<uint8_t, 1600> m;
    m.fill(1);
    return m;
}();
const std::array<RGBA, 1600> ones_tile = [] {
    std::array<RGBA, 1600> t;
    t.fill(RGBA{1, 1, 1, 0});
    return t;
}();

void draw(Mosaic m, RGBA *plane) {
    switch (m) {
    case Mosaic::hex_a:
        draw_hex_tiles_a(ones_mask.data(), plane);
        break;
    case Mosaic::hex_b:
        draw_hex_tiles_b(ones_mask.data(), plane);
        break;
    case Mosaic::circle:
        draw_circle_tiles(ones_tile.data(), plane);
        break;
    }
}

struct Placement {
    Mosaic mosaic;
    int flag;
    int x, y; // top-left corner of the tile, or -1 when the flag is never used
};

// Flags run ten to a row: row is flag / 10, column flag % 10. Hex rows are 35 apart and odd ones
// start at x 20 with nine tiles, so flag 58 is row 5, column 8, at x 20 + 8 * 40 = 340 and y 5 *
// 35 = 175, and 59 has no cell. hex_a stops after six rows, hex_b after eight. Circle rows are 40
// apart from y 10, without the shift, and there are seven.
const Placement placements[] = {
    {Mosaic::hex_a, 0, 0, 0},      {Mosaic::hex_a, 9, 360, 0},    {Mosaic::hex_a, 10, 20, 35},
    {Mosaic::hex_a, 18, 340, 35},  {Mosaic::hex_a, 19, -1, -1},   {Mosaic::hex_a, 23, 120, 70},
    {Mosaic::hex_a, 45, 200, 140}, {Mosaic::hex_a, 58, 340, 175}, {Mosaic::hex_a, 59, -1, -1},
    {Mosaic::hex_a, 60, -1, -1},   {Mosaic::hex_a, 99, -1, -1},   {Mosaic::hex_b, 0, 0, 0},
    {Mosaic::hex_b, 58, 340, 175}, {Mosaic::hex_b, 60, 0, 210},   {Mosaic::hex_b, 69, 360, 210},
    {Mosaic::hex_b, 70, 20, 245},  {Mosaic::hex_b, 78, 340, 245}, {Mosaic::hex_b, 79, -1, -1},
    {Mosaic::hex_b, 80, -1, -1},   {Mosaic::circle, 0, 0, 10},    {Mosaic::circle, 9, 360, 10},
    {Mosaic::circle, 13, 120, 50}, {Mosaic::circle, 50, 0, 210},  {Mosaic::circle, 69, 360, 250},
    {Mosaic::circle, 70, -1, -1},  {Mosaic::circle, 99, -1, -1},
};

TEST_F(Tiles, EachFlagDrawsItsOwnCell) {
    for (int mmx : {0, 128}) {
        use_mmx = mmx;
        for (const Placement &p : placements) {
            SCOPED_TRACE(::testing::Message()
                         << "mosaic " << int(p.mosaic) << " flag " << p.flag << " use_mmx " << mmx);
            GuardedPlane before;
            before.fill(RGBA{128, 128, 128, 0});
            GuardedPlane after = before;
            clear_flags();
            flags_of(p.mosaic)[p.flag] = 1;
            draw(p.mosaic, after.data());
            const ChangedRegion r = changed_region(before, after);
            EXPECT_TRUE(after.guards_intact());
            if (p.x < 0) {
                EXPECT_EQ(r.count, 0);
                continue;
            }
            // A 40 by 40 bounding box holding 1600 changed pixels has no gaps, so count and
            // corners together prove a solid tile. x1 and y1 are inclusive, hence + 39.
            EXPECT_EQ(r.count, 1600);
            EXPECT_EQ(r.x0, p.x);
            EXPECT_EQ(r.y0, p.y);
            EXPECT_EQ(r.x1, p.x + 39);
            EXPECT_EQ(r.y1, p.y + 39);
        }
    }
}

// Only a byte of exactly 1 switches a tile on.
TEST_F(Tiles, FlagsOtherThanOneDrawNothing) {
    // 2, 3 and 255 would pass a plain nonzero test, and 3 and 255 also a test of the lowest bit;
    // each must be refused.
    for (uint8_t value : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(255)})
        for (Mosaic m : {Mosaic::hex_a, Mosaic::hex_b, Mosaic::circle}) {
            GuardedPlane before;
            before.fill(RGBA{128, 128, 128, 0});
            GuardedPlane after = before;
            std::memset(flags_of(m), value, 100);
            draw(m, after.data());
            EXPECT_EQ(changed_region(before, after).count, 0)
                << "flag value " << int(value) << " mosaic " << int(m);
            clear_flags();
        }
}

TEST_F(Tiles, FullyOnMosaicsCoverTheirRows) {
    // The last row is the lowest tile's top plus 39: 5 * 35 + 39 = 214 for hex_a, 7 * 35 + 39 =
    // 284 for hex_b and 10 + 6 * 40 + 39 = 289 for the circles.
    struct Case {
        Mosaic mosaic;
        int y0, y1;
    } cases[] = {{Mosaic::hex_a, 0, 214}, {Mosaic::hex_b, 0, 284}, {Mosaic::circle, 10, 289}};
    for (const Case &c : cases) {
        GuardedPlane before;
        before.fill(RGBA{128, 128, 128, 0});
        GuardedPlane after = before;
        // Sets the flags without a cell too, so a pass that walked past its last row would spoil
        // the expected y1 or the guards.
        std::memset(flags_of(c.mosaic), 1, 100);
        draw(c.mosaic, after.data());
        const ChangedRegion r = changed_region(before, after);
        EXPECT_EQ(r.y0, c.y0) << int(c.mosaic);
        EXPECT_EQ(r.y1, c.y1) << int(c.mosaic);
        EXPECT_EQ(r.x0, 0);
        EXPECT_EQ(r.x1, 399);
        EXPECT_TRUE(after.guards_intact());
        clear_flags();
    }
}

// Rows of tiles 35 apart overlap by five rows, darkened by both tiles there.
TEST_F(Tiles, HexOverlapIsDarkenedTwice) {
    GuardedPlane plane;
    plane.fill(RGBA{128, 128, 128, 0});
    hex_tiles_a[0] = 1;  // (0, 0)
    hex_tiles_a[10] = 1; // (20, 35)
    draw_hex_tiles_a(ones_mask.data(), plane.data());
    // The tiles share x 20 to 39 and y 35 to 39, where 128 - 2 = 126. Just outside that area, as
    // at (19, 37) or (40, 37), a single tile gives 127, while (60, 74) and (25, 75) lie just
    // beyond the second tile and stay at 128.
    struct Probe {
        int x, y, level;
    } probes[] = {{25, 37, 126}, {39, 39, 126}, {20, 35, 126}, {25, 34, 127}, {19, 37, 127},
                  {40, 37, 127}, {25, 40, 127}, {59, 74, 127}, {60, 74, 128}, {25, 75, 128}};
    for (const Probe &p : probes) {
        EXPECT_EQ(plane.at(p.x, p.y).g, p.level) << p.x << "," << p.y;
        EXPECT_EQ(plane.at(p.x, p.y).r, p.level) << p.x << "," << p.y;
    }
}

struct PixelCase {
    RGBA pixel;
    uint8_t operand;        // mask grey for darken, tile grey for add
    uint8_t operand_fourth; // fourth byte of the added tile pixel
    RGBA darkened, added;   // plain-form results (fourth byte 0)
    uint8_t packed_dark_a;  // packed-form fourth bytes
    uint8_t packed_add_a;
};

// Colours clamp instead of wrapping. In the first row 200 - 50 = 150 while 10 - 50 becomes 0; in
// the second 200 + 100 becomes 255. The packed fourth byte is kept by darken and summed with the
// same clamp by add: 250 + 10 gives 255, 3 + 4 gives 7.
const PixelCase pixel_cases[] = {
    {{200, 10, 90, 7}, 50, 0, {150, 0, 40, 0}, {250, 60, 140, 0}, 7, 7},
    {{200, 10, 90, 0}, 100, 0, {100, 0, 0, 0}, {255, 110, 190, 0}, 0, 0},
    {{0, 255, 1, 250}, 0, 10, {0, 255, 1, 0}, {0, 255, 1, 0}, 250, 255},
    {{255, 255, 255, 255}, 255, 255, {0, 0, 0, 0}, {255, 255, 255, 0}, 255, 255},
    {{17, 34, 51, 3}, 17, 4, {0, 17, 34, 0}, {34, 51, 68, 0}, 3, 7},
};

void expect_pixel(RGBA got, RGBA want, const char *what) {
    EXPECT_EQ(got.b, want.b) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.a, want.a) << what;
}

TEST_F(Tiles, PixelArithmeticOfBothForms) {
    for (const PixelCase &c : pixel_cases)
        for (int mmx : {0, 128}) {
            SCOPED_TRACE(::testing::Message()
                         << "operand " << int(c.operand) << " use_mmx " << mmx);
            use_mmx = mmx;
            std::array<uint8_t, 1600> mask;
            mask.fill(c.operand);
            std::array<RGBA, 1600> tile;
            tile.fill(RGBA{c.operand, c.operand, c.operand, c.operand_fourth});

            GuardedPlane dark, add;
            dark.fill(c.pixel);
            add.fill(c.pixel);
            // The last place a tile fits: it ends at 360 + 39 = 399 and 260 + 39 = 299, so an
            // overrun would leave the plane.
            tile_darken(mask.data(), dark.data(), 360, 260);
            tile_add(tile.data(), add.data(), 360, 260);

            RGBA want_dark = c.darkened, want_add = c.added;
            if (mmx) {
                want_dark.a = c.packed_dark_a;
                want_add.a = c.packed_add_a;
            }
            expect_pixel(dark.at(360, 260), want_dark, "darken corner");
            expect_pixel(dark.at(399, 299), want_dark, "darken far corner");
            expect_pixel(add.at(377, 281), want_add, "add inside");
            // One column left of the tile; the next probe is one row above it.
            expect_pixel(dark.at(359, 299), c.pixel, "darken outside");
            expect_pixel(add.at(399, 259), c.pixel, "add outside");
            EXPECT_TRUE(dark.guards_intact());
            EXPECT_TRUE(add.guards_intact());
        }
}

// Packed and plain passes agree on every colour byte; only the fourth byte
// inside the tile differs, as each form defines it.
TEST_F(Tiles, PackedAndPlainFormsAgree) {
    // A fixed seed makes a failure repeat with the same mask and tile.
    std::mt19937 gen(7);
    std::array<uint8_t, 1600> mask;
    std::array<RGBA, 1600> tile;
    for (uint8_t &m : mask) m = uint8_t(gen());
    for (RGBA &t : tile) t = RGBA{uint8_t(gen()), uint8_t(gen()), uint8_t(gen()), uint8_t(gen())};

    const int positions[][2] = {{0, 0}, {360, 260}, {360, 0}, {0, 260}, {17, 133}, {203, 1}};
    for (const auto &pos : positions) {
        const int x = pos[0], y = pos[1];
        SCOPED_TRACE(::testing::Message() << "tile at " << x << "," << y);
        GuardedPlane original;
        original.fill_random(uint32_t(x * 1000 + y));

        GuardedPlane dark_plain = original, dark_packed = original;
        GuardedPlane add_plain = original, add_packed = original;
        use_mmx = 0;
        tile_darken(mask.data(), dark_plain.data(), x, y);
        tile_add(tile.data(), add_plain.data(), x, y);
        use_mmx = 128;
        tile_darken(mask.data(), dark_packed.data(), x, y);
        tile_add(tile.data(), add_packed.data(), x, y);

        // Counted rather than expected pixel by pixel, so a broken pass gives one failure instead
        // of up to 120,000.
        int mismatches = 0;
        for (int py = 0; py < 300; ++py)
            for (int px = 0; px < 400; ++px) {
                const bool inside = px >= x && px < x + 40 && py >= y && py < y + 40;
                const RGBA o = original.at(px, py);
                const RGBA dp = dark_plain.at(px, py), dk = dark_packed.at(px, py);
                const RGBA ap = add_plain.at(px, py), ak = add_packed.at(px, py);
                bool ok = dp.b == dk.b && dp.g == dk.g && dp.r == dk.r && ap.b == ak.b &&
                          ap.g == ak.g && ap.r == ak.r;
                if (inside) {
                    // Plane position back to tile index: with the tile at (17, 133), pixel (20,
                    // 135) is 2 * 40 + 3 = 83.
                    const RGBA t = tile[(py - y) * 40 + (px - x)];
                    // Plain passes clear the fourth byte; packed darken keeps it and packed add
                    // sums it up to 255. The sum is computed as int, so it can't wrap before min
                    // sees it.
                    ok = ok && dp.a == 0 && ap.a == 0 && dk.a == o.a &&
                         ak.a == std::min(255, o.a + t.a);
                } else {
                    ok = ok && GuardedPlane::same(dp, o) && GuardedPlane::same(dk, o) &&
                         GuardedPlane::same(ap, o) && GuardedPlane::same(ak, o);
                }
                mismatches += !ok;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_TRUE(dark_packed.guards_intact() && add_packed.guards_intact());
    }
}

// The mask and the tile are read row by row, 40 to a row, at their own offsets.
TEST_F(Tiles, MaskAndTileRowsLandOnPlaneRows) {
    std::array<uint8_t, 1600> mask;
    std::array<RGBA, 1600> tile;
    for (int i = 0; i < 1600; ++i) {
        mask[i] = uint8_t(i % 40 + 3 * (i / 40)); // column j + 3 x row i, at most 156
        // Row number in blue, column in green, so a wrong pixel shows which of the two indexes
        // went astray.
        tile[i] = RGBA{uint8_t(i / 40), uint8_t(i % 40), 0, 0};
    }
    for (int mmx : {0, 128}) {
        use_mmx = mmx;
        // add is left unfilled: the results below equal the tile's own bytes only because a new
        // plane starts at zero.
        GuardedPlane dark, add;
        dark.fill(RGBA{200, 200, 200, 0});
        tile_darken(mask.data(), dark.data(), 80, 120);
        tile_add(tile.data(), add.data(), 80, 120);
        for (int i = 0; i < 40; i += 13)
            for (int j = 0; j < 40; j += 7) {
                // Mask values stay at or under 156, below the starting 200, so clamping never
                // hides a wrong offset: row 13, column 7 leaves 200 - (7 + 39) = 154.
                EXPECT_EQ(dark.at(80 + j, 120 + i).g, 200 - (j + 3 * i)) << i << "," << j;
                EXPECT_EQ(add.at(80 + j, 120 + i).b, i) << i << "," << j;
                EXPECT_EQ(add.at(80 + j, 120 + i).g, j) << i << "," << j;
            }
    }
}

} // namespace
