/*
 * Adds, subtracts or copies runs of pixels with each byte held to 0..255, and builds the fade
 * passes on top. Every public function fills a Run and hands it to rgba_run, where the byte rule
 * selects one rgba_* call per pixel or the packed loops. Those take their arithmetic from a small
 * operation struct and work down from the widest registers allowed by vector_loops and use_avx2 to
 * single pixels, passing one index along so that no pixel is done twice. The rule decides what
 * happens to the fourth byte; the two switches decide only how the packed result is computed.
 */
#include "effects/fade.h"
#include "cpu/forms.h"

#include <cstring>

// One vector register of 16 bytes (four pixels) and the saturating byte
// operations on it: SSE2 on x86-64, NEON on ARM.
#if VELMORA_SSE2
#include <emmintrin.h>
// Stays undefined in a build without vector forms, where the #if tests below read it as 0 and
// leave just the scalar loops.
#define VELMORA_VEC 1
#elif VELMORA_NEON
#include <arm_neon.h>
#define VELMORA_VEC 1
#endif

// AVX2 (eight pixels per instruction) is chosen at run time, in functions
// compiled for it alone, so that the build still runs on any x86-64.
#if VELMORA_AVX2
#include <immintrin.h>
#endif

namespace {

// What each packed loop does to a destination register d, with the second
// run's register s and the operand register k.
enum class Kind { AddConst, SubConst, AddRun, SubRun, AddSub, SubAdd, CopySub };

#if VELMORA_AVX2
// The kind is a template argument, so the branch is settled at compile time and each loop carries
// only its own instructions. The final else is SubAdd. Each formula has to match vec and one of
// the struct with the same kind, since those finish the run that this starts.
template <Kind K> AVX2_FN inline __m256i op256(__m256i d, __m256i s, __m256i k) {
    if constexpr (K == Kind::AddConst)
        return _mm256_adds_epu8(d, k);
    else if constexpr (K == Kind::SubConst)
        return _mm256_subs_epu8(d, k);
    else if constexpr (K == Kind::AddRun)
        return _mm256_adds_epu8(d, s);
    else if constexpr (K == Kind::SubRun)
        return _mm256_subs_epu8(d, s);
    else if constexpr (K == Kind::AddSub)
        return _mm256_adds_epu8(d, _mm256_subs_epu8(s, k));
    else if constexpr (K == Kind::CopySub)
        return _mm256_subs_epu8(s, k);
    else
        return _mm256_adds_epu8(_mm256_subs_epu8(d, k), s);
}

// The unaligned forms of load and store are used because a run may begin at any pixel, not just on
// a 32-byte boundary.
AVX2_FN inline __m256i ld(const RGBA *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
AVX2_FN inline void st(RGBA *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// 32 pixels per step (four registers), then 8; returns how many pixels it
// did, for the narrower loops to finish. For operations on dst alone src is
// dst and its loads go unused.
template <Kind K> AVX2_FN size_t avx2_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand) {
    // The operand's four bytes are copied as they lie in memory, so that repeating w puts each of
    // them over the same byte of every pixel.
    int w;
    std::memcpy(&w, &operand, 4);
    const __m256i k = _mm256_set1_epi32(w);
    size_t i = 0;
    // The bound is written as i + 32 <= count because count is unsigned: count - 32 would wrap to
    // a huge value for a short run.
    for (; i + 32 <= count; i += 32) {
        const __m256i a = op256<K>(ld(dst + i), ld(src + i), k);
        const __m256i b = op256<K>(ld(dst + i + 8), ld(src + i + 8), k);
        const __m256i c = op256<K>(ld(dst + i + 16), ld(src + i + 16), k);
        const __m256i d = op256<K>(ld(dst + i + 24), ld(src + i + 24), k);
        st(dst + i, a);
        st(dst + i + 8, b);
        st(dst + i + 16, c);
        st(dst + i + 24, d);
    }
    // With count 55 the loop above does 32 pixels and this one 16 more, so 48 is returned. The
    // caller's four-pixel loop then does 48 to 51 and its scalar loop 52 to 54.
    for (; i + 8 <= count; i += 8) st(dst + i, op256<K>(ld(dst + i), ld(src + i), k));
    return i;
}
#endif

#if VELMORA_SSE2
using Vec = __m128i;
// From here to splat, both processors offer the same five names, so the loops and operation
// structs below are written once. Loads and stores accept any pixel address.
inline Vec load(const RGBA *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(RGBA *p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline Vec adds(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec subs(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
inline Vec splat(RGBA p) {
    int w;
    std::memcpy(&w, &p, 4);
    return _mm_set1_epi32(w);
}
#elif VELMORA_NEON
using Vec = uint8x16_t;
inline Vec load(const RGBA *p) { return vld1q_u8(reinterpret_cast<const uint8_t *>(p)); }
inline void store(RGBA *p, Vec v) { vst1q_u8(reinterpret_cast<uint8_t *>(p), v); }
inline Vec adds(Vec a, Vec b) { return vqaddq_u8(a, b); }
inline Vec subs(Vec a, Vec b) { return vqsubq_u8(a, b); }
inline Vec splat(RGBA p) {
    uint32_t w;
    std::memcpy(&w, &p, 4);
    return vreinterpretq_u8_u32(vdupq_n_u32(w));
}
#endif

// The packed loops: 16 pixels per step (four registers), then 4, then one
// at a time with the same byte rule.
//   Op::vec(d)       / Op::one(d)       for operations on dst alone
//   Op::vec(d, s)    / Op::one(d, s)    for operations with a second run

template <class Op> void packed_unary(RGBA *dst, size_t count, const Op &op) {
    // Counts the pixels already done and is shared by all the loops below, each of which resumes
    // where the last one stopped. When vector_loops is off it is still 0 at the scalar loop, which
    // then does the whole run by the same packed rule.
    size_t i = 0;
#if VELMORA_VEC
    if (vector_loops) {
#if VELMORA_AVX2
        // Tested inside the vector_loops branch, so turning vector_loops off disables AVX2 too.
        // dst is passed as the source as well, because avx2_run has one signature for both sorts
        // of operation.
        if (use_avx2) i = avx2_run<Op::kind>(dst, dst, count, op.k);
#endif
        for (; i + 16 <= count; i += 16) {
            const Vec a = load(dst + i), b = load(dst + i + 4);
            const Vec c = load(dst + i + 8), d = load(dst + i + 12);
            store(dst + i, op.vec(a));
            store(dst + i + 4, op.vec(b));
            store(dst + i + 8, op.vec(c));
            store(dst + i + 12, op.vec(d));
        }
        for (; i + 4 <= count; i += 4) store(dst + i, op.vec(load(dst + i)));
    }
#endif
    for (; i < count; ++i) dst[i] = op.one(dst[i]);
}

template <class Op> void packed_binary(RGBA *dst, const RGBA *src, size_t count, const Op &op) {
    size_t i = 0;
#if VELMORA_VEC
    if (vector_loops) {
#if VELMORA_AVX2
        if (use_avx2) i = avx2_run<Op::kind>(dst, src, count, op.k);
#endif
        // All four results are computed before the first store, so dst and src may be the same
        // run. If src starts a few pixels before dst, the result depends on the width: the scalar
        // loop reads pixels it has just written, while a block reads them all beforehand.
        for (; i + 16 <= count; i += 16) {
            const Vec a = op.vec(load(dst + i), load(src + i));
            const Vec b = op.vec(load(dst + i + 4), load(src + i + 4));
            const Vec c = op.vec(load(dst + i + 8), load(src + i + 8));
            const Vec d = op.vec(load(dst + i + 12), load(src + i + 12));
            store(dst + i, a);
            store(dst + i + 4, b);
            store(dst + i + 8, c);
            store(dst + i + 12, d);
        }
        for (; i + 4 <= count; i += 4) store(dst + i, op.vec(load(dst + i), load(src + i)));
    }
#endif
    // Handles at most three pixels after the vector loops, or the whole run without them. A count
    // of 0 passes through every loop untouched.
    for (; i < count; ++i) dst[i] = op.one(dst[i], src[i]);
}

// Operations with a constant operand keep it in a register as well.
struct WithOperand {
    // The operand is held twice: k for the scalar tail and for avx2_run, which widens it itself,
    // and kv already spread over four pixels so that the loops need not rebuild it at each step.
    RGBA k;
#if VELMORA_VEC
    Vec kv;
    explicit WithOperand(RGBA op) : k(op), kv(splat(op)) {}
#else
    explicit WithOperand(RGBA op) : k(op) {}
#endif
};

struct AddConst : WithOperand {
    using WithOperand::WithOperand;
    // Links the struct to its formula in op256. A kind that named another formula would make the
    // pixels done by AVX2 differ from those done by the narrower loops.
    static constexpr Kind kind = Kind::AddConst;
#if VELMORA_VEC
    Vec vec(Vec d) const { return adds(d, kv); }
#endif
    // Uses the packed scalar form so that the tail agrees with vec in the fourth byte too: 200 +
    // 100 stops at 255 there just as in a colour byte.
    RGBA one(RGBA d) const { return rgba_add_sat_packed(d, k); }
};

struct SubConst : WithOperand {
    using WithOperand::WithOperand;
    static constexpr Kind kind = Kind::SubConst;
#if VELMORA_VEC
    Vec vec(Vec d) const { return subs(d, kv); }
#endif
    RGBA one(RGBA d) const { return rgba_sub_sat_packed(d, k); }
};

struct AddRun {
    static constexpr Kind kind = Kind::AddRun;
    // Not used by this operation, but packed_binary passes op.k to avx2_run for every kind, so the
    // member has to exist. op256 ignores it for AddRun and SubRun.
    RGBA k{};
#if VELMORA_VEC
    Vec vec(Vec d, Vec s) const { return adds(d, s); }
#endif
    RGBA one(RGBA d, RGBA s) const { return rgba_add_sat_packed(d, s); }
};

struct SubRun {
    static constexpr Kind kind = Kind::SubRun;
    RGBA k{};
#if VELMORA_VEC
    Vec vec(Vec d, Vec s) const { return subs(d, s); }
#endif
    RGBA one(RGBA d, RGBA s) const { return rgba_sub_sat_packed(d, s); }
};

// d + (s - k)
struct AddSub : WithOperand {
    using WithOperand::WithOperand;
    static constexpr Kind kind = Kind::AddSub;
#if VELMORA_VEC
    // The inner subtraction stops at 0 before the addition, so a dark source never lowers d: with
    // d 100, s 50 and k 80 the result is 100, not 70.
    Vec vec(Vec d, Vec s) const { return adds(d, subs(s, kv)); }
#endif
    RGBA one(RGBA d, RGBA s) const { return rgba_add_sat_packed(d, rgba_sub_sat_packed(s, k)); }
};

// (d - k) + s
struct SubAdd : WithOperand {
    using WithOperand::WithOperand;
    static constexpr Kind kind = Kind::SubAdd;
#if VELMORA_VEC
    // The order of the two steps shows in the result, because each one saturates: with d 100, k
    // 120 and s 30 the subtraction stops at 0 and the result is 30, where plain arithmetic would
    // give 10.
    Vec vec(Vec d, Vec s) const { return adds(subs(d, kv), s); }
#endif
    RGBA one(RGBA d, RGBA s) const { return rgba_add_sat_packed(rgba_sub_sat_packed(d, k), s); }
};

// s - k (what dst held does not count)
struct CopySub : WithOperand {
    using WithOperand::WithOperand;
    static constexpr Kind kind = Kind::CopySub;
#if VELMORA_VEC
    // Keeps the unused first parameter so that packed_binary can call it like the other two-run
    // operations.
    Vec vec(Vec, Vec s) const { return subs(s, kv); }
#endif
    RGBA one(RGBA, RGBA s) const { return rgba_sub_sat_packed(s, k); }
};

// Plain forms: one rgba_* operation per pixel.
void run_plain(RunOp op, const Run &r) {
    RGBA *dst = r.dst;
    const RGBA *src = r.src;
    const RGBA k = r.operand;
    const size_t n = r.count;
    switch (op) {
    case RunOp::AddConst:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_add_sat(dst[i], k);
        break;
    case RunOp::SubConst:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_sub_sat(dst[i], k);
        break;
    case RunOp::AddRun:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_add_sat(dst[i], src[i]);
        break;
    case RunOp::SubRun:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_sub_sat(dst[i], src[i]);
        break;
    case RunOp::AddSub:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_add_sat(dst[i], rgba_sub_sat(src[i], k));
        break;
    case RunOp::SubAdd:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_add_sat(rgba_sub_sat(dst[i], k), src[i]);
        break;
    case RunOp::SubGrey8:
        // The operand changes with every pixel here, built from one level byte each, which is why
        // this operation has its own packed function instead of a Kind.
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_sub_sat(dst[i], rgba_grey(r.levels[i]));
        break;
    case RunOp::CopySub:
        for (size_t i = 0; i < n; ++i) dst[i] = rgba_sub_sat(src[i], k);
        break;
    }
}

// The packed mask run.
void sub_grey8_packed(RGBA *dst, const uint8_t *levels, size_t count) {
    size_t i = 0;
#if VELMORA_SSE2
    // Each level byte is spread over blue, green and red of its pixel; the
    // fourth byte of the operand is 0.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // vector_loops sits in the loop condition, so when it is off the scalar loop below takes
    // everything. There is no AVX2 or four-pixel step: a run of 45 does 32 pixels here and 13 one
    // by one.
    for (; vector_loops && i + 16 <= count; i += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(levels + i));
        // Doubling the bytes and then the 16-bit pairs gives four copies of each level, in pixel
        // order. A level of 0x40 becomes 0x40404040, and the mask makes it 0x00404040, so the
        // subtraction leaves the fourth byte of the pixel as it was.
        const __m128i lo = _mm_unpacklo_epi8(m, m), hi = _mm_unpackhi_epi8(m, m);
        const __m128i g0 = _mm_and_si128(_mm_unpacklo_epi16(lo, lo), colour);
        const __m128i g1 = _mm_and_si128(_mm_unpackhi_epi16(lo, lo), colour);
        const __m128i g2 = _mm_and_si128(_mm_unpacklo_epi16(hi, hi), colour);
        const __m128i g3 = _mm_and_si128(_mm_unpackhi_epi16(hi, hi), colour);
        store(dst + i, _mm_subs_epu8(load(dst + i), g0));
        store(dst + i + 4, _mm_subs_epu8(load(dst + i + 4), g1));
        store(dst + i + 8, _mm_subs_epu8(load(dst + i + 8), g2));
        store(dst + i + 12, _mm_subs_epu8(load(dst + i + 12), g3));
    }
#elif VELMORA_NEON
    const uint8x16_t colour = vreinterpretq_u8_u32(vdupq_n_u32(0x00FFFFFF));
    for (; vector_loops && i + 16 <= count; i += 16) {
        const uint8x16_t m = vld1q_u8(levels + i);
        // The zips do the same doubling as the SSE2 unpacks: val[0] holds the lower half and
        // val[1] the upper, so g0 to g3 cover pixels 0 to 15 in order.
        const uint8x16x2_t m2 = vzipq_u8(m, m);
        const uint16x8_t lo = vreinterpretq_u16_u8(m2.val[0]);
        const uint16x8_t hi = vreinterpretq_u16_u8(m2.val[1]);
        const uint16x8x2_t l4 = vzipq_u16(lo, lo), h4 = vzipq_u16(hi, hi);
        const Vec g0 = vandq_u8(vreinterpretq_u8_u16(l4.val[0]), colour);
        const Vec g1 = vandq_u8(vreinterpretq_u8_u16(l4.val[1]), colour);
        const Vec g2 = vandq_u8(vreinterpretq_u8_u16(h4.val[0]), colour);
        const Vec g3 = vandq_u8(vreinterpretq_u8_u16(h4.val[1]), colour);
        store(dst + i, subs(load(dst + i), g0));
        store(dst + i + 4, subs(load(dst + i + 4), g1));
        store(dst + i + 8, subs(load(dst + i + 8), g2));
        store(dst + i + 12, subs(load(dst + i + 12), g3));
    }
#endif
    for (; i < count; ++i) dst[i] = rgba_sub_sat_packed(dst[i], rgba_grey(levels[i]));
}

// Pairs each operation with its struct; the struct's type then fixes the loop body at compile
// time, so this switch runs once per run and not per pixel.
void run_packed(RunOp op, const Run &r) {
    switch (op) {
    case RunOp::AddConst:
        packed_unary(r.dst, r.count, AddConst(r.operand));
        break;
    case RunOp::SubConst:
        packed_unary(r.dst, r.count, SubConst(r.operand));
        break;
    case RunOp::AddRun:
        packed_binary(r.dst, r.src, r.count, AddRun());
        break;
    case RunOp::SubRun:
        packed_binary(r.dst, r.src, r.count, SubRun());
        break;
    case RunOp::AddSub:
        packed_binary(r.dst, r.src, r.count, AddSub(r.operand));
        break;
    case RunOp::SubAdd:
        packed_binary(r.dst, r.src, r.count, SubAdd(r.operand));
        break;
    case RunOp::SubGrey8:
        sub_grey8_packed(r.dst, r.levels, r.count);
        break;
    case RunOp::CopySub:
        packed_binary(r.dst, r.src, r.count, CopySub(r.operand));
        break;
    }
}

} // namespace

// Obeys the rule it is given and does not look at use_mmx, so a caller can ask for either rule
// whatever was chosen at start-up.
void rgba_run(RunOp op, ByteRule rule, const Run &run) {
    if (rule == ByteRule::Packed)
        run_packed(op, run);
    else
        run_plain(op, run);
}

// The runs by the byte rule that use_mmx chooses.

void rgba_add_sat_const(RGBA *dst, size_t count, RGBA operand) {
    // Run is filled by position: target, second run, levels, count, operand. The null pointers are
    // for fields that this operation does not read.
    rgba_run(RunOp::AddConst, chosen_rule(), Run{dst, nullptr, nullptr, count, operand});
}
void rgba_sub_sat_const(RGBA *dst, size_t count, RGBA operand) {
    rgba_run(RunOp::SubConst, chosen_rule(), Run{dst, nullptr, nullptr, count, operand});
}
void rgba_add_sat_run(RGBA *dst, const RGBA *src, size_t count) {
    // The empty operand only fills its place, as AddRun reads none.
    rgba_run(RunOp::AddRun, chosen_rule(), Run{dst, src, nullptr, count, RGBA{}});
}
void rgba_sub_sat_run(RGBA *dst, const RGBA *src, size_t count) {
    rgba_run(RunOp::SubRun, chosen_rule(), Run{dst, src, nullptr, count, RGBA{}});
}
void rgba_add_sub_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand) {
    rgba_run(RunOp::AddSub, chosen_rule(), Run{dst, src, nullptr, count, operand});
}
void rgba_sub_add_sat_run(RGBA *dst, const RGBA *src, size_t count, RGBA operand) {
    rgba_run(RunOp::SubAdd, chosen_rule(), Run{dst, src, nullptr, count, operand});
}
void rgba_sub_grey8_run(RGBA *dst, const uint8_t *levels, size_t count) {
    rgba_run(RunOp::SubGrey8, chosen_rule(), Run{dst, nullptr, levels, count, RGBA{}});
}

// Fade passes.

void fade_darken(RGBA *pixels, size_t count, int level, ByteRule rule) {
    // Returning here is not quite the same as subtracting 0: the plain rule would still clear the
    // fourth bytes, whereas now the pixels stay wholly unchanged.
    if (level < 1) return;
    rgba_run(RunOp::SubConst, rule, Run{pixels, nullptr, nullptr, count, rgba_grey(level)});
}

void fade_brighten(RGBA *pixels, size_t count, int level, ByteRule rule) {
    if (level < 1) return;
    rgba_run(RunOp::AddConst, rule, Run{pixels, nullptr, nullptr, count, rgba_grey(level)});
}

void fade_darken_copy(RGBA *pixels, const RGBA *image, size_t count, int level, ByteRule rule) {
    // Unlike fade_darken this cannot simply return, because pixels must still receive the image.
    // The copy carries over the fourth bytes under either rule, and memcpy requires that the two
    // runs do not overlap.
    if (level < 1) {
        std::memcpy(pixels, image, count * sizeof(RGBA));
        return;
    }
    rgba_run(RunOp::CopySub, rule, Run{pixels, image, nullptr, count, rgba_grey(level)});
}

void fade_add_darkened(RGBA *pixels, const RGBA *image, size_t count, int level, ByteRule rule) {
    // Level 0 has no shortcut, since the undimmed image still has to be added. As the level rises
    // less of the image survives: at level 200 a source byte of 230 adds 30, and one of 150 adds
    // nothing.
    rgba_run(RunOp::AddSub, rule, Run{pixels, image, nullptr, count, rgba_grey(level)});
}
