// Eight records of four floats, each at its own address, turned into four
// AVX2 vectors (word w of record k in lane k of vector w) and back. For the
// per-vertex and per-face passes that work on one coordinate per vector.
// Include only where VELMORA_AVX2 is set; the functions are compiled for
// AVX2 alone and called from code chosen at run time.
#pragma once

#include <immintrin.h>

namespace soa8 {

__attribute__((target("avx2"))) inline void load(const float *const p[8], __m256 out[4]) {
    auto row = [&](int k) { return _mm_loadu_ps(p[k]); };
    const __m256 a = _mm256_set_m128(row(4), row(0)), b = _mm256_set_m128(row(5), row(1));
    const __m256 c = _mm256_set_m128(row(6), row(2)), d = _mm256_set_m128(row(7), row(3));
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
    out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// The inverse; with KEEP_W the fourth word of each record stays as it was.
template <bool KEEP_W>
__attribute__((target("avx2"))) inline void store(float *const p[8], const __m256 in[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(in[0], in[1]), t1 = _mm256_unpackhi_ps(in[0], in[1]);
    const __m256 t2 = _mm256_unpacklo_ps(in[2], in[3]), t3 = _mm256_unpackhi_ps(in[2], in[3]);
    const __m256 o[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                         _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE)};
    for (int k = 0; k < 4; ++k) {
        float *lo = p[k], *hi = p[k + 4];
        __m128 l = _mm256_castps256_ps128(o[k]), h = _mm256_extractf128_ps(o[k], 1);
        if constexpr (KEEP_W) {
            l = _mm_blend_ps(l, _mm_loadu_ps(lo), 0x8);
            h = _mm_blend_ps(h, _mm_loadu_ps(hi), 0x8);
        }
        _mm_storeu_ps(lo, l);
        _mm_storeu_ps(hi, h);
    }
}

} // namespace soa8
