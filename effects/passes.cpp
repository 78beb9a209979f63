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

// The chain p[i] = (o[i] + p[i-1]) >> 2, with o[i] the sum of the softened
// pixel above and the original ones below and to the right, unrolled over
// four pixels: nested floors of quarters are one floor, so
//   p[i] = (64 o[i] + 16 o[i-1] + 4 o[i-2] + o[i-3] + p[i-4]) >> 8,
// exactly. At most 85 x 765 + 255 = 65280: it fits 16-bit lanes. Four
// pixels (two registers of two pixels' four bytes) then depend only on the
// four before them.
void soften_rows_sse2(RGBA *plane) {
    const __m128i zero = _mm_setzero_si128();
    // The first four pixels one at a time: the pixel before them is row 0's,
    // which the chain did not make. Their sums o are kept for the unrolling.
    alignas(16) uint16_t o_first[16], p_first[16];
    __m128i prev = _mm_unpacklo_epi8(load1(plane + kFirst - 1), zero);
    for (size_t j = 0; j < 4; ++j) {
        const size_t i = kFirst + j;
        const __m128i up = _mm_unpacklo_epi8(load1(plane + i - kWidth), zero);
        const __m128i down = _mm_unpacklo_epi8(load1(plane + i + kWidth), zero);
        const __m128i right = _mm_unpacklo_epi8(load1(plane + i + 1), zero);
        const __m128i o = _mm_add_epi16(_mm_add_epi16(up, down), right);
        prev = _mm_srli_epi16(_mm_add_epi16(o, prev), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o_first + 4 * j), o);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p_first + 4 * j), prev);
        const int v = _mm_cvtsi128_si32(_mm_packus_epi16(prev, zero));
        std::memcpy(plane + i, &v, 4);
    }
    // Pixels 0 and 1 of a group in the low register, 2 and 3 in the high one.
    __m128i o_lo = _mm_load_si128(reinterpret_cast<const __m128i *>(o_first));
    __m128i o_hi = _mm_load_si128(reinterpret_cast<const __m128i *>(o_first + 8));
    __m128i p_lo = _mm_load_si128(reinterpret_cast<const __m128i *>(p_first));
    __m128i p_hi = _mm_load_si128(reinterpret_cast<const __m128i *>(p_first + 8));
    // [a's second pixel, b's first pixel]
    auto middle = [](__m128i a, __m128i b) {
        return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
    };
    static_assert((kEnd - kFirst - 4) % 4 == 0, "whole groups of four pixels");
    for (size_t i = kFirst + 4; i < kEnd; i += 4) {
        // Above: softened by the groups before; below and right: original,
        // read before this group is stored.
        const __m128i up = load(plane + i - kWidth), down = load(plane + i + kWidth),
                      right = load(plane + i + 1);
        const __m128i lo =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(down, zero)),
                          _mm_unpacklo_epi8(right, zero));
        const __m128i hi =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(down, zero)),
                          _mm_unpackhi_epi8(right, zero));
        // o one, two and three pixels back, for each lane.
        const __m128i back1_lo = middle(o_hi, lo), back1_hi = middle(lo, hi);
        const __m128i back2_lo = o_hi, back2_hi = lo;
        const __m128i back3_lo = middle(o_lo, o_hi), back3_hi = back1_lo;
        const __m128i sum_lo =
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(lo, 6), _mm_slli_epi16(back1_lo, 4)),
                          _mm_add_epi16(_mm_slli_epi16(back2_lo, 2), back3_lo));
        const __m128i sum_hi =
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(hi, 6), _mm_slli_epi16(back1_hi, 4)),
                          _mm_add_epi16(_mm_slli_epi16(back2_hi, 2), back3_hi));
        p_lo = _mm_srli_epi16(_mm_add_epi16(sum_lo, p_lo), 8);
        p_hi = _mm_srli_epi16(_mm_add_epi16(sum_hi, p_hi), 8);
        o_lo = lo;
        o_hi = hi;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(plane + i), _mm_packus_epi16(p_lo, p_hi));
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
