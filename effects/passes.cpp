#include "effects/passes.h"
#include "cpu/forms.h"

#include <cstddef>
#include <cstring>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif

namespace {
constexpr size_t kWidth = 400;
constexpr size_t kFirst = 400, kEnd = 400 * 299; // pixel rows 1 to 298
} // namespace

void glow_neighbours_plain(RGBA *w, const RGBA *s) {
    for (size_t i = kFirst; i < kEnd; ++i) {
        const int b = (s[i - 1].b + s[i + 1].b + s[i - kWidth].b + s[i + kWidth].b) >> 2;
        const int g = (s[i - 1].g + s[i + 1].g + s[i - kWidth].g + s[i + kWidth].g) >> 2;
        const int r = (s[i - 1].r + s[i + 1].r + s[i - kWidth].r + s[i + kWidth].r) >> 2;
        w[i].b = sat_u8(w[i].b + b);
        w[i].g = sat_u8(w[i].g + g);
        w[i].r = sat_u8(w[i].r + r);
    }
}

void soften_rows_plain(RGBA *plane) {
    uint8_t *b = reinterpret_cast<uint8_t *>(plane);
    for (size_t k = kFirst * 4; k < kEnd * 4; ++k)
        b[k] = uint8_t((b[k - 1600] + b[k + 1600] + b[k - 4] + b[k + 4]) >> 2);
}

#if VELMORA_SSE2

namespace {
inline __m128i load(const RGBA *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i load1(const RGBA *p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

void glow_neighbours_sse2(RGBA *w, const RGBA *s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF); // the averages leave fourth bytes alone
    static_assert((kEnd - kFirst) % 4 == 0, "whole groups of four pixels");
    for (size_t i = kFirst; i < kEnd; i += 4) {
        const __m128i l = load(s + i - 1), r = load(s + i + 1), u = load(s + i - kWidth),
                      d = load(s + i + kWidth);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero)),
                          _mm_add_epi16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(d, zero))),
            2);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero)),
                          _mm_add_epi16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(d, zero))),
            2);
        const __m128i avg = _mm_and_si128(_mm_packus_epi16(lo, hi), colour);
        __m128i *dst = reinterpret_cast<__m128i *>(w + i);
        _mm_storeu_si128(dst, _mm_adds_epu8(_mm_loadu_si128(dst), avg));
    }
}

// One pixel at a time, all four bytes together in 16-bit lanes: each pixel
// needs the softened pixel before it, so the chain runs pixel by pixel.
void soften_rows_sse2(RGBA *plane) {
    const __m128i zero = _mm_setzero_si128();
    __m128i prev = _mm_unpacklo_epi8(load1(plane + kFirst - 1), zero);
    for (size_t i = kFirst; i < kEnd; ++i) {
        const __m128i up = _mm_unpacklo_epi8(load1(plane + i - kWidth), zero);
        const __m128i down = _mm_unpacklo_epi8(load1(plane + i + kWidth), zero);
        const __m128i right = _mm_unpacklo_epi8(load1(plane + i + 1), zero);
        // Integer sums: the order is free, so the chain from one pixel to the
        // next is one add and one shift.
        const __m128i others = _mm_add_epi16(_mm_add_epi16(up, down), right);
        prev = _mm_srli_epi16(_mm_add_epi16(others, prev), 2);
        const int v = _mm_cvtsi128_si32(_mm_packus_epi16(prev, zero));
        std::memcpy(plane + i, &v, 4);
    }
}

} // namespace

#endif

// Without the vector loops the packed forms are the plain loops.
void glow_neighbours_packed(RGBA *w, const RGBA *s) {
#if VELMORA_SSE2
    if (vector_loops) return glow_neighbours_sse2(w, s);
#endif
    glow_neighbours_plain(w, s);
}

void soften_rows_packed(RGBA *plane) {
#if VELMORA_SSE2
    if (vector_loops) return soften_rows_sse2(plane);
#endif
    soften_rows_plain(plane);
}

void glow_neighbours(RGBA *w, const RGBA *s) {
    if (use_mmx)
        glow_neighbours_packed(w, s);
    else
        glow_neighbours_plain(w, s);
}

void soften_rows(RGBA *plane) {
    if (use_mmx)
        soften_rows_packed(plane);
    else
        soften_rows_plain(plane);
}

void fill_colour(RGBA *pixels, size_t count, RGBA colour) {
    size_t i = 0;
#if VELMORA_SSE2
    uint32_t word;
    colour.a = 0;
    std::memcpy(&word, &colour, 4);
    const __m128i keep = _mm_set1_epi32(int(0xFF000000u)), set = _mm_set1_epi32(int(word));
    for (; vector_loops && i + 4 <= count; i += 4) {
        __m128i *p = reinterpret_cast<__m128i *>(pixels + i);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), keep), set));
    }
#endif
    for (; i < count; ++i) {
        pixels[i].b = colour.b;
        pixels[i].g = colour.g;
        pixels[i].r = colour.r;
    }
}
