/*
 * Puts the finished picture on the screen in the display's pixel format, and separately enlarges
 * it by whole factors. The present path reads the mode, depth and centring globals for each frame,
 * then copies or packs the pixels straight into the frame buffer and signals the platform last.
 * The enlarging path shares none of that state; it widens one row at a time and repeats it. Where
 * SSE2 is built in and vector_loops allows it, packed loops do the bulk of the 16-bit packing and
 * some widenings, and scalar code covers the rest.
 */
#include "video/flips.h"
#include "cpu/forms.h"

#include "platform/bios.h"

#include <cstring>
#if VELMORA_SSE2
#include <emmintrin.h>
#endif

VBE_MODE *video_mode = nullptr;
int32_t video_bpp = 32;
int32_t video_centred = 0;

namespace {

// Goes through memcpy because a pixel or packed address need not be aligned for a 32-bit access.
// The packers rely on little-endian order, which puts byte 0 (blue) in the low bits.
uint32_t load32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(void *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Each shift brings the top bits of a channel down to its field and the mask drops the rest:
// 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
uint16_t to565(uint32_t x) {
    return uint16_t(((x >> 8) & 0xF800) | ((x >> 5) & 0x07E0) | ((x >> 3) & 0x001F));
}

} // namespace

void pack_rgb888(const RGBA *source, uint8_t *destination, int count) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(source);
    int i = 0;
    // Four pixels (16 bytes) become three words (12 bytes).
    for (; i + 4 <= count; i += 4, s += 16, destination += 12) {
        const uint32_t p0 = load32(s), p1 = load32(s + 4), p2 = load32(s + 8), p3 = load32(s + 12);
        // Every fourth source byte is dropped, so the words hold b0 g0 r0 b1, g1 r1 b2 g2 and r2
        // b3 g3 r3. The shift by 24 leaves only the blue of p1.
        store32(destination, (p0 & 0xFFFFFF) | p1 << 24);
        store32(destination + 4, ((p1 >> 8) & 0xFFFF) | p2 << 16);
        store32(destination + 8, ((p2 >> 16) & 0xFF) | p3 << 8);
    }
    // The last 0 to 3 pixels go bytewise, so nothing is written past count * 3 bytes.
    for (; i < count; ++i, s += 4, destination += 3) {
        destination[0] = s[0];
        destination[1] = s[1];
        destination[2] = s[2];
    }
}

void pack_rgb565(const RGBA *source, uint8_t *destination, int count) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(source);
    int i = 0;
#if VELMORA_SSE2
    const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0),
                  blue = _mm_set1_epi32(0x001F);
    auto words = [&](__m128i x) {
        __m128i w = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 8), red),
                                 _mm_and_si128(_mm_srli_epi32(x, 5), green));
        w = _mm_or_si128(w, _mm_and_si128(_mm_srli_epi32(x, 3), blue));
        // Sign-extend the low halves so that the signed pack keeps them whole.
        return _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
    };
    for (; vector_loops && i + 8 <= count; i += 8, s += 32, destination += 16) {
        const __m128i a = words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
        const __m128i b = words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 16)));
        // The pack saturates to signed 16 bits: 0xF800 as 63488 would clamp to 0x7FFF, but
        // sign-extended to -2048 it comes out as 0xF800 again.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < count; ++i, s += 4, destination += 2) {
        const uint16_t w = to565(load32(s));
        destination[0] = uint8_t(w);
        destination[1] = uint8_t(w >> 8);
    }
}

namespace {

// One row of `width` pixels widened `S` times; S fixed so that the inner
// copy unrolls.
template <int S> void widen_row(const RGBA *row, int width, RGBA *out) {
    for (int x = 0; x < width; ++x) {
        const RGBA v = row[x];
        for (int k = 0; k < S; ++k) out[x * S + k] = v;
    }
}

#if VELMORA_SSE2
// The packed forms for scales 2, 4 and 8: four pixels at a time, each
// repeated by shuffles (width a multiple of 4). The same bytes as widen_row.
bool widen_row_sse2(const RGBA *row, int width, int scale, RGBA *out) {
    // Declines before writing anything, so the caller can still run the scalar form.
    if (width % 4 != 0 || (scale != 2 && scale != 4 && scale != 8)) return false;
    __m128i *o = reinterpret_cast<__m128i *>(out);
    for (int x = 0; x < width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        if (scale == 2) {
            // Pixels 0 1 2 3 become 0 0 1 1 here and 2 2 3 3 in the next store.
            _mm_storeu_si128(o++, _mm_unpacklo_epi32(p, p));
            _mm_storeu_si128(o++, _mm_unpackhi_epi32(p, p));
            continue;
        }
        const __m128i q[4] = {_mm_shuffle_epi32(p, 0x00), _mm_shuffle_epi32(p, 0x55),
                              _mm_shuffle_epi32(p, 0xAA), _mm_shuffle_epi32(p, 0xFF)};
        for (const __m128i &v : q) {
            _mm_storeu_si128(o++, v);
            if (scale == 8) _mm_storeu_si128(o++, v);
        }
    }
    return true;
}
#endif

void widen_row_any(const RGBA *row, int width, int scale, RGBA *out) {
#if VELMORA_SSE2
    if (vector_loops && widen_row_sse2(row, width, scale, out)) return;
#endif
    switch (scale) {
    case 2:
        widen_row<2>(row, width, out);
        return;
    case 3:
        widen_row<3>(row, width, out);
        return;
    case 4:
        widen_row<4>(row, width, out);
        return;
    case 5:
        widen_row<5>(row, width, out);
        return;
    case 6:
        widen_row<6>(row, width, out);
        return;
    case 7:
        widen_row<7>(row, width, out);
        return;
    case 8:
        widen_row<8>(row, width, out);
        return;
    // Scale 1 lands here, and the row is copied unchanged.
    default:
        std::memcpy(out, row, size_t(width) * sizeof(RGBA));
        return;
    }
}

} // namespace

void scale_work_buffer(const RGBA *source, int scale, RGBA *destination) {
    // Room for one row at scale 8, 3200 pixels, so a larger scale must not be passed. Being
    // static, it is shared by all calls, which therefore must not overlap.
    static RGBA wide_row[kWorkWidth * 8];
    const size_t wide = size_t(kWorkWidth) * size_t(scale);
    for (int y = 0; y < kWorkHeight; ++y) {
        widen_row_any(source + size_t(y) * kWorkWidth, kWorkWidth, scale, wide_row);
        // At scale 3, wide is 1200, so source row 2 starts at pixel 2 * 3 * 1200 = 7200, which is
        // destination row 6.
        RGBA *first = destination + size_t(y) * size_t(scale) * wide;
        for (int k = 0; k < scale; ++k)
            std::memcpy(first + size_t(k) * wide, wide_row, wide * sizeof(RGBA));
    }
}

void present_frame(const RGBA *source) {
    uint8_t *fb = video_mode ? video_mode->frame_buffer : nullptr;
    VideoBios *bios = video_bios();
    if (fb && (!bios || bios->reads_frame_buffer())) {
        // The uncentred picture is handled as one run of pixels, which needs screen rows that
        // follow each other without padding.
        if (video_centred == 0) {
            switch (video_bpp) {
            case 32:
                std::memcpy(fb, source, size_t(kWorkPixels) * 4);
                break;
            case 24:
                pack_rgb888(source, fb, kWorkPixels);
                break;
            case 16:
                pack_rgb565(source, fb, kWorkPixels);
                break;
            }
        } else {
            // Row r goes to screen row r + 90 from column 120 of a 640-wide screen.
            const int bytes = video_bpp == 32 ? 4 : video_bpp == 24 ? 3 : video_bpp == 16 ? 2 : 0;
            // A depth with no packer leaves bytes at 0, which ends the loop before its first row.
            for (int r = 0; bytes && r < kWorkHeight; ++r) {
                const RGBA *row = source + r * kWorkWidth;
                // The margins are (480 - 300) / 2 = 90 rows and (640 - 400) / 2 = 120 columns; at
                // 4 bytes a pixel, row 0 starts at byte (57600 + 120) * 4 = 230880.
                uint8_t *dst = fb + (size_t(r + 90) * 640 + 120) * bytes;
                if (bytes == 4)
                    std::memcpy(dst, row, kWorkWidth * 4);
                else if (bytes == 3)
                    pack_rgb888(row, dst, kWorkWidth);
                else
                    pack_rgb565(row, dst, kWorkWidth);
            }
        }
    }
    // Comes after the pixel writes, and also runs when they were skipped.
    if (bios) bios->frame_done();
}
