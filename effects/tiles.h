// Mosaics of 40 x 40 tiles on a 400 x 300 plane, switched on and off by flag
// tables. Callers place the tiles; every position used here keeps the tile
// inside the plane.
#pragma once

#include <cstdint>

#include "engine/rgb.h"

// Per-tile flags, 10 to a row, row-major. A tile is drawn only where its byte
// is exactly 1; the timeline clears and toggles them.
extern uint8_t hex_tiles_a[100];
extern uint8_t hex_tiles_b[100];
extern uint8_t circle_tiles[100];

// Subtracts the 40 x 40 grey-level mask from the plane with its top-left
// corner at (x, y), saturating at 0. Needs 0 <= x <= 360 and 0 <= y <= 260.
// Plain form: the fourth bytes become 0. Packed form (use_mmx set): all four
// bytes saturate together, and the grey's fourth byte is 0, so the fourth
// bytes keep their values.
void tile_darken(const uint8_t *mask, RGBA *plane, int x, int y);

// Adds the 40 x 40 tile (rows of 40 pixels) to the plane at (x, y), saturating
// at 255, under the same bounds. Plain form: fourth bytes become 0. Packed
// form: each fourth byte is the saturated sum of the two fourth bytes.
void tile_add(const RGBA *tile, RGBA *plane, int x, int y);

// Hexagon layout, tiles 40 pixels apart and rows 35 apart, odd rows shifted
// right by 20 and one tile shorter: tile_darken on each flagged cell.
// _a uses hex_tiles_a over six rows (screen rows 0..214), _b uses hex_tiles_b
// over eight rows (0..284). Overlapping rows are darkened by both tiles.
void draw_hex_tiles_a(const uint8_t *mask, RGBA *plane);
void draw_hex_tiles_b(const uint8_t *mask, RGBA *plane);

// Square grid of seven rows of ten tiles at (40 j, 40 i + 10): tile_add on each
// cell flagged in circle_tiles[0..69].
void draw_circle_tiles(const RGBA *tile, RGBA *plane);
