#include "effects/tiles.h"
#include "cpu/forms.h"

#if VELMORA_SSE2
#include <emmintrin.h>
#endif

uint8_t hex_tiles_a[100];
uint8_t hex_tiles_b[100];
uint8_t circle_tiles[100];

namespace {

constexpr int plane_width = 400;
constexpr int tile_size = 40;

// The packed forms saturate all four bytes of a pixel at once, byte for byte
// what PADDUSB and PSUBUSB give; with SSE2 they take four pixels at a time.
uint8_t add_u8(uint8_t a, uint8_t b) { return a + b > 255 ? 255 : uint8_t(a + b); }
uint8_t sub_u8(uint8_t a, uint8_t b) { return a > b ? uint8_t(a - b) : 0; }

void darken_row_plain(const uint8_t *mask, RGBA *row) {
    for (int j = 0; j < tile_size; ++j) row[j] = rgba_sub_sat(row[j], rgba_grey(mask[j]));
}

void darken_row_packed(const uint8_t *mask, RGBA *row) {
#if VELMORA_SSE2
    if (vector_loops) {
        const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
        for (int j = 0; j < tile_size; j += 8) {
            // Eight mask bytes become eight grey pixels (v, v, v, 0).
            const __m128i m = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(mask + j));
            const __m128i m2 = _mm_unpacklo_epi8(m, m);
            const __m128i lo = _mm_and_si128(_mm_unpacklo_epi16(m2, m2), colour_bytes);
            const __m128i hi = _mm_and_si128(_mm_unpackhi_epi16(m2, m2), colour_bytes);
            __m128i *p = reinterpret_cast<__m128i *>(row + j);
            _mm_storeu_si128(p, _mm_subs_epu8(_mm_loadu_si128(p), lo));
            _mm_storeu_si128(p + 1, _mm_subs_epu8(_mm_loadu_si128(p + 1), hi));
        }
        return;
    }
#endif
    for (int j = 0; j < tile_size; ++j) {
        RGBA &p = row[j];
        p = RGBA{sub_u8(p.b, mask[j]), sub_u8(p.g, mask[j]), sub_u8(p.r, mask[j]), p.a};
    }
}

void add_row_plain(const RGBA *tile, RGBA *row) {
    for (int j = 0; j < tile_size; ++j) row[j] = rgba_add_sat(row[j], tile[j]);
}

void add_row_packed(const RGBA *tile, RGBA *row) {
#if VELMORA_SSE2
    if (vector_loops) {
        for (int j = 0; j < tile_size; j += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tile + j));
            __m128i *p = reinterpret_cast<__m128i *>(row + j);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), t));
        }
        return;
    }
#endif
    for (int j = 0; j < tile_size; ++j) {
        const RGBA t = tile[j];
        RGBA &p = row[j];
        p = RGBA{add_u8(p.b, t.b), add_u8(p.g, t.g), add_u8(p.r, t.r), add_u8(p.a, t.a)};
    }
}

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

void tile_darken(const uint8_t *mask, RGBA *plane, int x, int y) {
    RGBA *row = plane + y * plane_width + x;
    if (use_mmx) {
        for (int i = 0; i < tile_size; ++i, row += plane_width, mask += tile_size)
            darken_row_packed(mask, row);
    } else {
        for (int i = 0; i < tile_size; ++i, row += plane_width, mask += tile_size)
            darken_row_plain(mask, row);
    }
}

void tile_add(const RGBA *tile, RGBA *plane, int x, int y) {
    RGBA *row = plane + y * plane_width + x;
    if (use_mmx) {
        for (int i = 0; i < tile_size; ++i, row += plane_width, tile += tile_size)
            add_row_packed(tile, row);
    } else {
        for (int i = 0; i < tile_size; ++i, row += plane_width, tile += tile_size)
            add_row_plain(tile, row);
    }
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
