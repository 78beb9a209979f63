#include "effects/blur.h"
#include "cpu/forms.h"
#include "engine/fixed.h"
#include "engine/screen.h"

#include <cstdint>
#include <cstring>

#if VELMORA_SSE2
#include <emmintrin.h>
#endif
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace {

#if VELMORA_SSE2
int32_t load32(const RGBA *p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// rgba_add_scaled (*dst, *src, w) in SSE2 registers: the colour bytes times w
// in 16-bit lanes (255 x 255 fits), shifted right 8, added with unsigned
// saturation. The weight is 0 in every fourth lane, so the fourth bytes of
// the targets gain nothing.
struct BlendSse2 {
    __m128i weight, zero;
    explicit BlendSse2(int w)
        : weight(_mm_setr_epi16(short(w), short(w), short(w), 0, short(w), short(w), short(w), 0)),
          zero(_mm_setzero_si128()) {}

    void operator()(RGBA *dst, const RGBA *src) const {
        __m128i q = _mm_unpacklo_epi8(_mm_cvtsi32_si128(load32(src)), zero);
        q = _mm_srli_epi16(_mm_mullo_epi16(q, weight), 8);
        q = _mm_packus_epi16(q, q);
        const int32_t r = _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(load32(dst)), q));
        std::memcpy(dst, &r, 4);
    }

    // dst[0..3] from a, b, c, d; the sources must not be among the targets.
    void four(RGBA *dst, const RGBA *a, const RGBA *b, const RGBA *c, const RGBA *d) const {
        four(dst, _mm_setr_epi32(load32(a), load32(b), load32(c), load32(d)));
    }
    // dst[0..3] from src[0..3].
    void four(RGBA *dst, const RGBA *src) const {
        four(dst, _mm_loadu_si128(reinterpret_cast<const __m128i *>(src)));
    }
    void four(RGBA *dst, __m128i q) const {
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), weight), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), weight), 8);
        __m128i *p = reinterpret_cast<__m128i *>(dst);
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), _mm_packus_epi16(lo, hi)));
    }
};
#endif

#if VELMORA_AVX2
// Eight pixels at once with AVX2: the SSE2 blend's steps in 256-bit lanes.
struct BlendAvx2 : BlendSse2 {
    __m256i weight8;
    AVX2_FN explicit BlendAvx2(int w)
        : BlendSse2(w), weight8(_mm256_setr_epi16(short(w), short(w), short(w), 0, short(w),
                                                  short(w), short(w), 0, short(w), short(w),
                                                  short(w), 0, short(w), short(w), short(w), 0)) {}

    // dst[0..7] from q's eight pixels; the sources must not be among the
    // targets.
    AVX2_FN void eight(RGBA *dst, __m256i q) const {
        const __m256i z = _mm256_setzero_si256();
        const __m256i lo =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(q, z), weight8), 8);
        const __m256i hi =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(q, z), weight8), 8);
        __m256i *p = reinterpret_cast<__m256i *>(dst);
        _mm256_storeu_si256(p,
                            _mm256_adds_epu8(_mm256_loadu_si256(p), _mm256_packus_epi16(lo, hi)));
    }
    AVX2_FN void eight(RGBA *dst, const RGBA *src) const {
        eight(dst, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src)));
    }
};

#endif

// The same, one pixel at a time.
struct BlendPlain {
    int weight;
    explicit BlendPlain(int w) : weight(w) {}
    void operator()(RGBA *dst, const RGBA *src) const {
        *dst = rgba_add_scaled(*dst, *src, weight);
    }
    void four(RGBA *dst, const RGBA *a, const RGBA *b, const RGBA *c, const RGBA *d) const {
        const RGBA q[4] = {*a, *b, *c, *d};
        for (int k = 0; k < 4; ++k) dst[k] = rgba_add_scaled(dst[k], q[k], weight);
    }
    void four(RGBA *dst, const RGBA *src) const { four(dst, src, src + 1, src + 2, src + 3); }
};

// Four pixels of a left run from i - 3 to i (h at pixel i), with one load
// where their sources are side by side; and of a right run from i to i + 3.
template <class Blend>
inline void left_four(const Blend &blend, RGBA *row, const RGBA *src, int i, int off, int h,
                      int step) {
    if (fix_int(h - 3 * step) == fix_int(h))
        blend.four(row + i - 3, src + (i - 3 + off - fix_int(h)));
    else
        blend.four(row + i - 3, src + (i - 3 + off - fix_int(h - 3 * step)),
                   src + (i - 2 + off - fix_int(h - 2 * step)),
                   src + (i - 1 + off - fix_int(h - step)), src + (i + off - fix_int(h)));
}
template <class Blend>
inline void right_four(const Blend &blend, RGBA *row, const RGBA *src, int i, int h, int step) {
    if (fix_int(h + 3 * step) == fix_int(h))
        blend.four(row + i, src + (i - 1 - fix_int(h)));
    else
        blend.four(row + i, src + (i - 1 - fix_int(h)), src + (i - fix_int(h + step)),
                   src + (i + 1 - fix_int(h + 2 * step)), src + (i + 2 - fix_int(h + 3 * step)));
}

// The left run of a row: pixels i = cx, cx - 1, ..., 0 with h = 0, -step, ...,
// each from source column i + off - fix_int(h). When the sources lie in
// another row (every row but the centre row), the run does not touch them, so
// four pixels can go at once, with one load when their sources are side by
// side (as they mostly are for small steps). In the centre row a source may be
// the pixel just written, and the run goes one pixel at a time.
template <class Blend>
void left_run(const Blend &blend, RGBA *row, const RGBA *src, int cx, int off, int step,
              bool other_row) {
    int i = cx, h = 0;
    if (other_row)
        for (; i >= 3; i -= 4, h -= 4 * step) left_four(blend, row, src, i, off, h, step);
    for (; i >= 0; --i, h -= step) blend(row + i, src + (i + off - fix_int(h)));
}

// The right run: pixels i = cx + 1, ..., 399 with h = 0, step, ..., each from
// source column i - 1 - fix_int(h).
template <class Blend>
void right_run(const Blend &blend, RGBA *row, const RGBA *src, int cx, int step, bool other_row) {
    int i = cx + 1, h = 0;
    if (other_row)
        for (; i + 3 < SCREEN_W; i += 4, h += 4 * step) right_four(blend, row, src, i, h, step);
    for (; i < SCREEN_W; ++i, h += step) blend(row + i, src + (i - 1 - fix_int(h)));
}

#if VELMORA_AVX2
// The runs of a row whose sources lie in another row: eight pixels at once
// where their sources are side by side, else four and four as the SSE2 form.
AVX2_FN void left_run_avx2(const BlendAvx2 &blend, RGBA *row, const RGBA *src, int cx, int off,
                           int step) {
    int i = cx, h = 0;
    for (; i >= 7; i -= 8, h -= 8 * step) {
        if (fix_int(h - 7 * step) == fix_int(h)) {
            blend.eight(row + i - 7, src + (i - 7 + off - fix_int(h)));
        } else {
            left_four<BlendSse2>(blend, row, src, i, off, h, step);
            left_four<BlendSse2>(blend, row, src, i - 4, off, h - 4 * step, step);
        }
    }
    for (; i >= 3; i -= 4, h -= 4 * step) left_four<BlendSse2>(blend, row, src, i, off, h, step);
    for (; i >= 0; --i, h -= step) blend(row + i, src + (i + off - fix_int(h)));
}

AVX2_FN void right_run_avx2(const BlendAvx2 &blend, RGBA *row, const RGBA *src, int cx, int step) {
    int i = cx + 1, h = 0;
    for (; i + 7 < SCREEN_W; i += 8, h += 8 * step) {
        if (fix_int(h + 7 * step) == fix_int(h)) {
            blend.eight(row + i, src + (i - 1 - fix_int(h)));
        } else {
            right_four<BlendSse2>(blend, row, src, i, h, step);
            right_four<BlendSse2>(blend, row, src, i + 4, h + 4 * step, step);
        }
    }
    for (; i + 3 < SCREEN_W; i += 4, h += 4 * step)
        right_four<BlendSse2>(blend, row, src, i, h, step);
    for (; i < SCREEN_W; ++i, h += step) blend(row + i, src + (i - 1 - fix_int(h)));
}
#endif

// Both runs of a row; the AVX2 form takes the eight-pixel runs where the
// sources lie in another row.
template <class Blend>
void runs(const Blend &blend, RGBA *row, const RGBA *src, int cx, int off, int step,
          bool other_row) {
    left_run(blend, row, src, cx, off, step, other_row);
    right_run(blend, row, src, cx, step, other_row);
}
#if VELMORA_AVX2
AVX2_FN void runs(const BlendAvx2 &blend, RGBA *row, const RGBA *src, int cx, int off, int step,
                  bool other_row) {
    if (!other_row) { // the centre row reads what it writes: the SSE2 runs
        left_run<BlendSse2>(blend, row, src, cx, off, step, false);
        right_run<BlendSse2>(blend, row, src, cx, step, false);
        return;
    }
    left_run_avx2(blend, row, src, cx, off, step);
    right_run_avx2(blend, row, src, cx, step);
}
#endif

// The row accumulator g and column accumulator h are 16.16 offsets towards the
// centre; arithmetic shifts round them towards minus infinity, which is what
// keeps every source inside the plane (see the bounds in the header).
template <class Blend> void blur(RGBA *plane, int cx, int cy, int step, int weight) {
    const Blend blend(weight & 0xFF);

    // Upper half: rows cy, cy - 1, ..., 0; the sources of row n < cy lie in
    // rows below it, those of row cy in row cy itself.
    int g = 0;
    for (int n = cy; n >= 0; --n, g -= step) {
        RGBA *row = plane + n * SCREEN_W;
        const RGBA *src = plane + (n - fix_int(g)) * SCREEN_W;
        runs(blend, row, src, cx, 0, step, n != cy);
    }

    // Lower half: rows cy + 1, ..., 299; the sources lie in rows above.
    g = 0;
    for (int n = cy + 1; n < SCREEN_H; ++n, g += step) {
        RGBA *row = plane + n * SCREEN_W;
        const RGBA *src = plane + (n - 1 - fix_int(g)) * SCREEN_W;
        runs(blend, row, src, cx, -1, step, true);
    }
}
} // namespace

void radial_blur(RGBA *plane, int cx, int cy, int step, int weight) {
#if VELMORA_AVX2
    if (vector_loops && use_avx2) return blur<BlendAvx2>(plane, cx, cy, step, weight);
#endif
#if VELMORA_SSE2
    if (vector_loops) return blur<BlendSse2>(plane, cx, cy, step, weight);
#endif
    blur<BlendPlain>(plane, cx, cy, step, weight);
}
