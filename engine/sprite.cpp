#include "engine/sprite.h"

#include "engine/raster.h"

#include <cstdlib>

void draw_sprite(const uint8_t *image, RGBA *target, int width, int height, int cx, int cy,
                 int depth, int red, int green, int blue) {
    if (width == 0 || height == 0) return;
    // 64-bit screen positions: a centre far off the screen must not overflow.
    const long long left = (long long)cx - (width >> 1);
    const long long top = (long long)cy - (height >> 1);
    // 16.16 steps that cross the image's 256 texels once over the sprite.
    const int cs = (1 << 24) / width;
    const int rs = (1 << 24) / height;

    // The columns of the sprite that land on the target; the source column of
    // sprite column j is (j * cs) >> 16, as if every column had been stepped.
    long long j0 = left < 0 ? -left : 0;
    long long j1 = SCREEN_W - left < width ? SCREEN_W - left : width;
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
                const int t = src[c >> 16];
                RGBA &p = px[j];
                p.r = sat_u8(p.r + ((red * t) >> 8));
                p.g = sat_u8(p.g + ((green * t) >> 8));
                p.b = sat_u8(p.b + ((blue * t) >> 8));
            }
        }
        frac += unsigned(rs);
        src_row += int(frac >> 16);
        frac &= 0xFFFF;
    }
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
