#include "engine/sprite.h"
#include "cpu/forms.h"

#include "engine/raster.h"

#include <cstdlib>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace {

// Where a sprite lands, shared by both forms: its top-left corner in 64-bit
// screen positions (a centre far off the screen must not overflow), the
// 16.16 steps that cross the image's 256 texels once over the sprite, and
// the sprite columns [j0, j1) that land on the target. The source column of
// sprite column j is the integer part of j * cs, as if every column had been
// stepped.
struct SpritePlace {
    long long left, top, j0, j1;
    int cs, rs;
};

inline SpritePlace place_sprite(int width, int height, int cx, int cy) {
    SpritePlace p;
    p.left = (long long)cx - (width >> 1);
    p.top = (long long)cy - (height >> 1);
    p.cs = 256 * FIX_ONE / width;
    p.rs = 256 * FIX_ONE / height;
    p.j0 = p.left < 0 ? -p.left : 0;
    p.j1 = SCREEN_W - p.left < width ? SCREEN_W - p.left : width;
    return p;
}

} // namespace

void draw_sprite_plain(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                       int depth, int red, int green, int blue) {
    if (width == 0 || height == 0) return;
    const SpritePlace at = place_sprite(width, height, cx, cy);
    const long long left = at.left, top = at.top, j0 = at.j0, j1 = at.j1;
    const int cs = at.cs, rs = at.rs;
    int32_t *zb = zbuffer;

    int src_row = 0;
    unsigned frac = 0;
    for (int i = 0; i < height; ++i) {
        const long long y = top + i;
        if (y >= SCREEN_H) break;
        if (y >= 0 && j0 < j1) {
            const uint8_t *src = image + src_row * 256;
            RGBA *px = target + y * SCREEN_W + left;
            const int32_t *zrow = zb + y * SCREEN_W + left;
            int c = int(j0) * cs;
            for (long long j = j0; j < j1; ++j, c += cs) {
                if (!(depth < zrow[j])) continue;
                px[j] = rgba_add_tinted(px[j], src[fix_int(c)], red, green, blue);
            }
        }
        frac += unsigned(rs);
        src_row += int(frac >> FIX_SHIFT);
        frac &= FIX_FRACTION;
    }
}

#if VELMORA_SSE2

namespace {

// What each intensity adds, as a pixel word (the fourth byte 0): kept while
// the colour stays (the particles of one material share theirs).
struct TintTable {
    int red = -1, green = -1, blue = -1;
    uint32_t add[256];
};
TintTable tint;

const uint32_t *tint_words(int red, int green, int blue) {
    if (tint.red != red || tint.green != green || tint.blue != blue) {
        for (int t = 0; t < 256; ++t)
            tint.add[t] = uint32_t((blue * t) >> 8) | uint32_t((green * t) >> 8) << 8 |
                          uint32_t((red * t) >> 8) << 16;
        tint.red = red, tint.green = green, tint.blue = blue;
    }
    return tint.add;
}

// The whole sprite as the words it adds, width words a row: the word of row
// i, column j is the tint of the texel both forms read there. Kept for the
// last image, size and colour drawn, so that the particles of a frame, and
// of the frames after, build it once. Sprites of more words take the
// gathering form.
constexpr int TILE_WORDS = 128 * 128;
struct Tile {
    const uint8_t *image = nullptr;
    int width = 0, height = 0, red = -1, green = -1, blue = -1;
    // (Eight words more: a row's last group may read past the sprite's last
    // word, in lanes it leaves out.)
    alignas(16) uint32_t word[TILE_WORDS + 8];
};
Tile tile;

const uint32_t *tinted_tile(const uint8_t *image, int width, int height, int red, int green,
                            int blue) {
    if (tile.image == image && tile.width == width && tile.height == height && tile.red == red &&
        tile.green == green && tile.blue == blue)
        return tile.word;
    const uint32_t *add = tint_words(red, green, blue);
    const int cs = 256 * FIX_ONE / width, rs = 256 * FIX_ONE / height;
    uint8_t column[TILE_WORDS];
    for (int j = 0, c = 0; j < width; ++j, c += cs) column[j] = uint8_t(fix_int(c));
    int src_row = 0;
    unsigned frac = 0;
    for (int i = 0; i < height; ++i) {
        const uint8_t *src = image + src_row * 256;
        uint32_t *row = tile.word + i * width;
        for (int j = 0; j < width; ++j) row[j] = add[src[column[j]]];
        frac += unsigned(rs);
        src_row += int(frac >> FIX_SHIFT);
        frac &= FIX_FRACTION;
    }
    tile.image = image;
    tile.width = width, tile.height = height;
    tile.red = red, tile.green = green, tile.blue = blue;
    return tile.word;
}

// Four pixels where the depth test passes in the lanes of keep: the tile's
// words added with unsigned byte saturation.
inline void add_four(RGBA *px, const int32_t *z, const uint32_t *words, __m128i dv, __m128i keep) {
    const __m128i pass = _mm_and_si128(
        _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(z)), dv), keep);
    const __m128i add =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(words)), pass);
    __m128i *p = reinterpret_cast<__m128i *>(px);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
}

#if VELMORA_AVX2
// Eight pixels where the depth test passes in the lanes of keep.
__attribute__((target("avx2"))) inline void
add_eight(RGBA *px, const int32_t *z, const uint32_t *words, __m256i dv, __m256i keep) {
    const __m256i pass = _mm256_and_si256(
        _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(z)), dv), keep);
    const __m256i add =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(words)), pass);
    __m256i *p = reinterpret_cast<__m256i *>(px);
    _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
}

// The rows of draw_sprite_tile eight pixels at a time, for rows of eight
// pixels or more on the screen; the tail as there, in groups of eight
// (ahead: the row's columns on the screen have room for a group of eight
// from the tail's first pixel).
__attribute__((target("avx2"))) void tile_rows_avx2(const uint32_t *words, RGBA *px,
                                                    const int32_t *zrow, int width, int n,
                                                    long long rows, int depth, bool ahead) {
    // Lane l of the load at ramp + t is set when l >= 8 - t, of the load at
    // ramp + 8 - t when l < 8 - t.
    alignas(32) static const int32_t ramp[24] = {0,  0,  0,  0,  0, 0, 0, 0, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, 0, 0, 0, 0, 0,  0,  0,  0};
    const int tail = n & 7;
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ramp + tail));
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ramp + 16 - tail));
    const __m256i dv = _mm256_set1_epi32(depth);
    const __m256i all = _mm256_set1_epi32(-1);
    for (long long i = 0; i < rows; ++i, words += width, px += SCREEN_W, zrow += SCREEN_W) {
        int k = 0;
        for (; k + 8 <= n; k += 8) add_eight(px + k, zrow + k, words + k, dv, all);
        if (!tail) continue;
        // The group from the tail's first pixel where there is room: the
        // group that ends the row overlaps the one just stored, and its
        // loads wait for that store.
        if (ahead)
            add_eight(px + k, zrow + k, words + k, dv, head);
        else
            add_eight(px + n - 8, zrow + n - 8, words + n - 8, dv, last);
    }
}
#endif

// From the tile: per row of the sprite on the screen, groups of four; a
// row's last one to three pixels are a group of four of their own where the
// screen's row has room for it, else the last group of four again with the
// lanes already drawn left out, so no pixel is added twice.
void draw_sprite_tile(const uint32_t *words, RGBA *target, int width, int height, int cx, int cy,
                      int depth) {
    const SpritePlace at = place_sprite(width, height, cx, cy);
    const long long left = at.left, top = at.top, j0 = at.j0, j1 = at.j1;
    if (j0 >= j1) return;
    const int n = int(j1 - j0);
    const long long i0 = top < 0 ? -top : 0;
    const long long i1 = SCREEN_H - top < height ? SCREEN_H - top : height;
    // keep[b]: lanes b and up; keep[4 + b]: lanes below b.
    alignas(16) static const int32_t keep[8][4] = {
        {-1, -1, -1, -1}, {0, -1, -1, -1}, {0, 0, -1, -1}, {0, 0, 0, -1},
        {0, 0, 0, 0},     {-1, 0, 0, 0},   {-1, -1, 0, 0}, {-1, -1, -1, 0}};
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i dv = _mm_set1_epi32(depth);
    const int tail = n & 3;
    const __m128i last =
        _mm_load_si128(reinterpret_cast<const __m128i *>(keep[tail ? 4 - tail : 0]));
    const __m128i head = _mm_load_si128(reinterpret_cast<const __m128i *>(keep[4 + tail]));
    // The screen column of each row's first pixel.
    const long long column = left + j0;
    int32_t *zb = zbuffer;
#if VELMORA_AVX2
    if (use_avx2 && n >= 8) {
        if (i0 < i1)
            tile_rows_avx2(words + i0 * width + j0, target + ((top + i0) * SCREEN_W + left + j0),
                           zb + ((top + i0) * SCREEN_W + left + j0), width, n, i1 - i0, depth,
                           column + (n & ~7) + 8 <= SCREEN_W);
        return;
    }
#endif
    const bool ahead = column + (n & ~3) + 4 <= SCREEN_W;
    for (long long i = i0; i < i1; ++i) {
        const long long y = top + i;
        const uint32_t *row = words + i * width + j0;
        // The offset first: the row's start may lie before the target.
        RGBA *px = target + (y * SCREEN_W + left + j0);
        const int32_t *zrow = zb + (y * SCREEN_W + left + j0);
        int k = 0;
        for (; k + 4 <= n; k += 4) add_four(px + k, zrow + k, row + k, dv, all);
        if (tail == 0) continue;
        if (ahead) {
            add_four(px + k, zrow + k, row + k, dv, head);
            continue;
        }
        if (n >= 4) {
            add_four(px + n - 4, zrow + n - 4, row + n - 4, dv, last);
            continue;
        }
        for (; k < n; ++k) {
            if (!(depth < zrow[k])) continue;
            const uint32_t w = row[k];
            RGBA &p = px[k];
            p.b = sat_u8(p.b + int(w & 255));
            p.g = sat_u8(p.g + int(w >> 8 & 255));
            p.r = sat_u8(p.r + int(w >> 16 & 255));
        }
    }
}

// Without a tile, four pixels at a time: the depth test gives the lane mask
// directly, each intensity's three colour bytes come from the table, and the
// four words are added with unsigned byte saturation (the fourth byte adds 0).
void draw_sprite_gather(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                        int depth, int red, int green, int blue) {
    const SpritePlace at = place_sprite(width, height, cx, cy);
    const long long left = at.left, top = at.top, j0 = at.j0, j1 = at.j1;
    const int cs = at.cs, rs = at.rs;
    if (j0 >= j1) return;

    // Source columns of the visible sprite columns, the same on every row.
    const int n = int(j1 - j0);
    uint8_t column[SCREEN_W];
    {
        int c = int(j0) * cs;
        for (int k = 0; k < n; ++k, c += cs) column[k] = uint8_t(fix_int(c));
    }
    const uint32_t *add = tint_words(red, green, blue);
    const __m128i dv = _mm_set1_epi32(depth);
    int32_t *zb = zbuffer;

    int src_row = 0;
    unsigned frac = 0;
    for (int i = 0; i < height; ++i) {
        const long long y = top + i;
        if (y >= SCREEN_H) break;
        if (y >= 0) {
            const uint8_t *src = image + src_row * 256;
            RGBA *px = target + y * SCREEN_W + left + j0;
            const int32_t *zrow = zb + y * SCREEN_W + left + j0;
            int k = 0;
            for (; k + 4 <= n; k += 4) {
                const int t0 = src[column[k]], t1 = src[column[k + 1]], t2 = src[column[k + 2]],
                          t3 = src[column[k + 3]];
                // No branches on the picture or the depths: the edges of a glow
                // and of what hides it would be mispredicted on every row.
                const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i *>(zrow + k));
                const __m128i mask = _mm_cmpgt_epi32(z, dv);
                const __m128i words = _mm_and_si128(
                    _mm_setr_epi32(int(add[t0]), int(add[t1]), int(add[t2]), int(add[t3])), mask);
                __m128i *p = reinterpret_cast<__m128i *>(px + k);
                _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), words));
            }
            for (; k < n; ++k) {
                if (!(depth < zrow[k])) continue;
                px[k] = rgba_add_tinted(px[k], src[column[k]], red, green, blue);
            }
        }
        frac += unsigned(rs);
        src_row += int(frac >> FIX_SHIFT);
        frac &= FIX_FRACTION;
    }
}

void draw_sprite_sse2(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                      int depth, int red, int green, int blue) {
    if (width <= 0 || height <= 0) return;
    if (width <= TILE_WORDS / height)
        draw_sprite_tile(tinted_tile(image, width, height, red, green, blue), target, width, height,
                         cx, cy, depth);
    else
        draw_sprite_gather(image, target, width, height, cx, cy, depth, red, green, blue);
}

} // namespace

void forget_sprite_tile() { tile.image = nullptr; }

#else

void forget_sprite_tile() {}

#endif

// Without the vector loops the packed form is the plain one.
void draw_sprite_packed(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                        int depth, int red, int green, int blue) {
#if VELMORA_SSE2
    if (vector_loops)
        return draw_sprite_sse2(image, target, width, height, cx, cy, depth, red, green, blue);
#endif
    draw_sprite_plain(image, target, width, height, cx, cy, depth, red, green, blue);
}

void draw_sprite(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                 int depth, int red, int green, int blue) {
    // The packed form multiplies in 16-bit lanes: factors beyond a byte take
    // the plain one.
    const bool bytes = unsigned(red) < 256 && unsigned(green) < 256 && unsigned(blue) < 256;
    if (use_mmx && bytes)
        draw_sprite_packed(image, target, width, height, cx, cy, depth, red, green, blue);
    else
        draw_sprite_plain(image, target, width, height, cx, cy, depth, red, green, blue);
}

void draw_line_z(int x0, int y0, int z0, int x1, int y1, int z1, RGBA colour, RGBA *target) {
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = sign_of(dx), sy = sign_of(dy);
    int n, m, step_x, step_y;
    if (std::abs(dx) > std::abs(dy)) {
        n = std::abs(dx);
        m = std::abs(dy);
        step_x = sx;
        step_y = 0;
    } else {
        n = std::abs(dy);
        m = std::abs(dx);
        step_x = 0;
        step_y = sy;
    }
    int e = n >> 1;
    float z = float(z0);
    // 64-bit difference: extreme depths must not overflow.
    const float dz = float(int64_t(z1) - z0 + 1) / float(n + 1);
    int32_t *zb = zbuffer;
    int x = x0, y = y0;
    for (int k = 0; k <= n; ++k) {
        if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) {
            const int idx = y * SCREEN_W + x;
            if (float(zb[idx]) > z) {
                zb[idx] = trunc_i32(z);
                target[idx] = colour;
            }
        }
        e += m;
        z = z + dz;
        if (e < n) {
            x += step_x;
            y += step_y;
        } else {
            e -= n;
            x += sx;
            y += sy;
        }
    }
}
