#include "engine/sprite.h"
#include "cpu/forms.h"

#include "engine/raster.h"

#include <cstdlib>

#if VELMORA_SSE2
#include <emmintrin.h>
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

// Four pixels at a time: the depth test gives the lane mask directly, each
// intensity's three colour bytes come from a table, and the four words are
// added with unsigned byte saturation (the fourth byte adds 0).
static void draw_sprite_sse2(const uint8_t *image, RGBA *target, int width, int height, int cx,
                             int cy, int depth, int red, int green, int blue) {
    if (width == 0 || height == 0) return;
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
    // What each intensity adds, as a pixel word: kept while the colour stays
    // (the particles of one material share theirs).
    static struct {
        int red = -1, green = -1, blue = -1;
        uint32_t add[256];
    } lut;
    if (lut.red != red || lut.green != green || lut.blue != blue) {
        for (int t = 0; t < 256; ++t)
            lut.add[t] = uint32_t((blue * t) >> 8) | uint32_t((green * t) >> 8) << 8 |
                         uint32_t((red * t) >> 8) << 16;
        lut.red = red, lut.green = green, lut.blue = blue;
    }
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
                const __m128i add =
                    _mm_and_si128(_mm_setr_epi32(int(lut.add[t0]), int(lut.add[t1]),
                                                 int(lut.add[t2]), int(lut.add[t3])),
                                  mask);
                __m128i *p = reinterpret_cast<__m128i *>(px + k);
                _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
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
