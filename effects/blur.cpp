#include "effects/blur.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int width = 400;
constexpr int height = 300;

#if defined(__SSE2__)
// rgba_add_scaled (*dst, *src, w) for one pixel in SSE2 registers: the three
// colour bytes times w (16-bit lanes; 255 x 255 fits), shifted right 8, added
// with unsigned saturation. The fourth lane of the weight is 0, so the fourth
// byte of *dst gains nothing.
struct Blend {
    __m128i weight, zero;
    explicit Blend(int w)
        : weight(_mm_setr_epi16(short(w), short(w), short(w), 0, 0, 0, 0, 0)),
          zero(_mm_setzero_si128()) {}
    void operator()(RGBA *dst, const RGBA *src) const {
        int32_t q32, p32;
        std::memcpy(&q32, src, 4);
        std::memcpy(&p32, dst, 4);
        __m128i q = _mm_unpacklo_epi8(_mm_cvtsi32_si128(q32), zero);
        q = _mm_srli_epi16(_mm_mullo_epi16(q, weight), 8);
        q = _mm_packus_epi16(q, q);
        const int32_t r = _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(p32), q));
        std::memcpy(dst, &r, 4);
    }
};
#else
struct Blend {
    int weight;
    explicit Blend(int w) : weight(w) {}
    void operator()(RGBA *dst, const RGBA *src) const {
        *dst = rgba_add_scaled(*dst, *src, weight);
    }
};
#endif
} // namespace

// The row accumulator g and column accumulator h are 16.16 offsets towards the
// centre; arithmetic shifts round them towards minus infinity, which is what
// keeps every source inside the plane (see the bounds in the header).
void radial_blur(RGBA *plane, int cx, int cy, int step, int weight) {
    const Blend blend(weight & 0xFF);

    // Upper half: rows cy, cy - 1, ..., 0; sources lie at or below the row.
    int g = 0;
    for (int n = cy; n >= 0; --n, g -= step) {
        RGBA *row = plane + n * width;
        const RGBA *src = plane + (n - (g >> 16)) * width;
        int h = 0;
        for (int i = cx; i >= 0; --i, h -= step) blend(row + i, src + (i - (h >> 16)));
        h = 0;
        for (int i = cx + 1; i < width; ++i, h += step) blend(row + i, src + (i - 1 - (h >> 16)));
    }

    // Lower half: rows cy + 1, ..., 299; sources lie above the row.
    g = 0;
    for (int n = cy + 1; n < height; ++n, g += step) {
        RGBA *row = plane + n * width;
        const RGBA *src = plane + (n - 1 - (g >> 16)) * width;
        int h = 0;
        for (int i = cx; i >= 0; --i, h -= step) blend(row + i, src + (i - 1 - (h >> 16)));
        h = 0;
        for (int i = cx + 1; i < width; ++i, h += step) blend(row + i, src + (i - 1 - (h >> 16)));
    }
}
