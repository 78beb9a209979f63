#include "effects/tiles.h"
#include "effects/fade.h"
#include "engine/frame_state.h"
#include "engine/screen.h"

uint8_t hex_tiles_a[100];
uint8_t hex_tiles_b[100];
uint8_t circle_tiles[100];

namespace {
[[maybe_unused]] const bool kTilesKept = register_frame_state("tile flags", [](FrameRegions &f) {
    f.field(hex_tiles_a);
    f.field(hex_tiles_b);
    f.field(circle_tiles);
});
} // namespace

namespace {

constexpr int tile_size = 40;

// One hexagon mosaic: even rows r of ten tiles at (40 j, 35 r), each followed
// by an odd row of nine at (40 j + 20, 35 (r + 1)).
void draw_hex_tiles(const uint8_t *flags, int rows, const uint8_t *mask, RGBA *plane) {
    for (int r = 0; r < rows; r += 2) {
        for (int j = 0; j < 10; ++j)
            if (flags[r * 10 + j] == 1) tile_darken(mask, plane, 40 * j, 35 * r);
        for (int j = 0; j < 9; ++j)
            if (flags[(r + 1) * 10 + j] == 1) tile_darken(mask, plane, 40 * j + 20, 35 * (r + 1));
    }
}

} // namespace

// Each tile row is one run of the fade operations, by the chosen byte rule.
void tile_darken(const uint8_t *mask, RGBA *plane, int x, int y) {
    const ByteRule rule = chosen_rule();
    RGBA *row = plane + y * SCREEN_W + x;
    for (int i = 0; i < tile_size; ++i, row += SCREEN_W, mask += tile_size)
        rgba_run(RunOp::SubGrey8, rule, Run{row, nullptr, mask, tile_size, RGBA{}});
}

void tile_add(const RGBA *tile, RGBA *plane, int x, int y) {
    const ByteRule rule = chosen_rule();
    RGBA *row = plane + y * SCREEN_W + x;
    for (int i = 0; i < tile_size; ++i, row += SCREEN_W, tile += tile_size)
        rgba_run(RunOp::AddRun, rule, Run{row, tile, nullptr, tile_size, RGBA{}});
}

void draw_hex_tiles_a(const uint8_t *mask, RGBA *plane) {
    draw_hex_tiles(hex_tiles_a, 6, mask, plane);
}

void draw_hex_tiles_b(const uint8_t *mask, RGBA *plane) {
    draw_hex_tiles(hex_tiles_b, 8, mask, plane);
}

void draw_circle_tiles(const RGBA *tile, RGBA *plane) {
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 10; ++j)
            if (circle_tiles[i * 10 + j] == 1) tile_add(tile, plane, 40 * j, 40 * i + 10);
}
