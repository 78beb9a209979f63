/*
 * Checks the arithmetic that lightens, darkens and adds pixels, first one pixel at a time against
 * hand-worked results, then over runs against a byte-by-byte integer model. A table pairs each run
 * operation with its model, and one loop feeds seeded random buffers through the plain and packed
 * forms and compares every byte, including those around the run. The forms that choose a rule
 * themselves read the switches use_mmx and use_avx2, so the loop sets these before the calls and
 * puts the saved values back at the end. Whole-frame passes at levels that must not alter the
 * colours come last.
 */
#include "effects/fade.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The order is blue, green, red, while case names such as "(200,10,90)" put red first. The casts
// keep the low 8 bits, so arguments should already lie in 0..255.
RGBA px(int b, int g, int r, int a = 0) {
    return RGBA{uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)};
}

// Comparing pixels as text makes a failed check print all four bytes. The longest result,
// "(255,255,255,255)", is 17 characters and fits the buffer.
std::string show(RGBA p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", p.b, p.g, p.r, p.a);
    return buf;
}

int clamp255(int v) { return std::clamp(v, 0, 255); }

} // namespace

TEST(RgbaOps, SaturatingOperations) {
    // Scaling multiplies by the level and drops the low 8 bits: 255 * 255 / 256 gives 254, so full
    // level falls one short of full white, and 3 * 128 / 256 gives 1. The tinted form takes the
    // intensity first, then red, green and blue: at 128 with 100, 3, 255 it adds 50, 1 and 127,
    // turning blue 10, green 20, red 30 into 137, 21, 80.
    const struct {
        const char *what;
        // A wanted pixel written with three values expects a fourth byte of 0, which is how the
        // saturating add and subtract cases show that they drop it.
        RGBA got, want;
    } cases[] = {
        {"sub (200,10,90) - grey 50", rgba_sub_sat(px(90, 10, 200, 7), rgba_grey(50)),
         px(40, 0, 150)},
        {"add (200,10,90) + grey 100", rgba_add_sat(px(90, 10, 200, 7), rgba_grey(100)),
         px(190, 110, 255)},
        {"add keeps no fourth byte", rgba_add_sat(px(1, 2, 3, 200), px(4, 5, 6, 50)), px(5, 7, 9)},
        {"sub per byte, no borrow", rgba_sub_sat(px(0, 255, 1, 9), px(1, 0, 2, 1)), px(0, 255, 0)},
        {"grey 256 is black", rgba_grey(256), px(0, 0, 0)},
        {"grey takes the low 8 bits", rgba_grey(-1), px(255, 255, 255)},
        {"scaled 255 of 255 adds 254", rgba_add_scaled(px(0, 1, 2, 77), px(255, 255, 255, 9), 255),
         px(254, 255, 255, 77)},
        {"scaled 256 adds nothing", rgba_add_scaled(px(10, 20, 30, 4), px(255, 255, 255), 256),
         px(10, 20, 30, 4)},
        {"scaled 128 halves", rgba_add_scaled(px(0, 0, 0), px(200, 3, 255), 128), px(100, 1, 127)},
        {"tinted full white adds 254, keeps the fourth byte",
         rgba_add_tinted(px(0, 1, 2, 77), 255, 255, 255, 255), px(254, 255, 255, 77)},
        {"tinted by each factor", rgba_add_tinted(px(10, 20, 30, 5), 128, 100, 3, 255),
         px(137, 21, 80, 5)},
        {"tinted at intensity 0 adds nothing", rgba_add_tinted(px(9, 8, 7, 6), 0, 255, 255, 255),
         px(9, 8, 7, 6)},
    };
    for (const auto &c : cases) EXPECT_EQ(show(c.got), show(c.want)) << c.what;
}

namespace {

// One run operation under an explicit byte rule and under the one use_mmx
// chooses, and the byte model it must follow: model(k, d, s, level) gives
// byte k of the packed result from byte k of the destination and source
// pixels and the mask level.
using RuleRun =
    std::function<void(ByteRule, RGBA *dst, const RGBA *src, const uint8_t *levels, size_t n)>;
using ChosenRun = std::function<void(RGBA *dst, const RGBA *src, const uint8_t *levels, size_t n)>;
struct RunCase {
    const char *name;
    RuleRun run;
    // Null where the table has no self-choosing form; the test then calls run with chosen_rule()
    // instead.
    ChosenRun chosen;
    // The result may lie outside 0..255, because the test clamps it. A step that saturates midway
    // must clamp inside the model: adding s - 40 with d = 100 and s = 10 gives 100, not 70.
    std::function<int(int k, int d, int s, int level)> model;
};

const RGBA kOp = px(40, 200, 0, 90); // every byte different, one of them 0
const int kLevel = 77;
// Must hold the bytes of kOp in the order blue, green, red, fourth, since the models index it by
// k.
constexpr int kOpBytes[4] = {40, 200, 0, 90};
// A grey has a fourth byte of 0, so subtracting or adding it under the packed rule leaves the
// destination's fourth byte as it was.
int grey_byte(int k, int level) { return k < 3 ? (level & 0xFF) : 0; }

// The operation is captured by value because the returned function outlives this call.
RuleRun by_op(RunOp op) {
    return [op](ByteRule rule, RGBA *d, const RGBA *s, const uint8_t *l, size_t n) {
        rgba_run(op, rule, Run{d, s, l, n, kOp});
    };
}

std::vector<RunCase> run_ops() {
    using D = RGBA *;
    using S = const RGBA *;
    using L = const uint8_t *;
    return {
        {"add const", by_op(RunOp::AddConst),
         [](D d, S, L, size_t n) { rgba_add_sat_const(d, n, kOp); },
         [](int k, int d, int, int) { return d + kOpBytes[k]; }},
        {"sub const", by_op(RunOp::SubConst),
         [](D d, S, L, size_t n) { rgba_sub_sat_const(d, n, kOp); },
         [](int k, int d, int, int) { return d - kOpBytes[k]; }},
        {"add run", by_op(RunOp::AddRun), [](D d, S s, L, size_t n) { rgba_add_sat_run(d, s, n); },
         [](int, int d, int s, int) { return d + s; }},
        {"sub run", by_op(RunOp::SubRun), [](D d, S s, L, size_t n) { rgba_sub_sat_run(d, s, n); },
         [](int, int d, int s, int) { return d - s; }},
        {"add (sub run)", by_op(RunOp::AddSub),
         [](D d, S s, L, size_t n) { rgba_add_sub_sat_run(d, s, n, kOp); },
         [](int k, int d, int s, int) { return d + clamp255(s - kOpBytes[k]); }},
        {"(sub) add run", by_op(RunOp::SubAdd),
         [](D d, S s, L, size_t n) { rgba_sub_add_sat_run(d, s, n, kOp); },
         [](int k, int d, int s, int) { return clamp255(d - kOpBytes[k]) + s; }},
        {"sub grey8", by_op(RunOp::SubGrey8),
         [](D d, S, L l, size_t n) { rgba_sub_grey8_run(d, l, n); },
         [](int k, int d, int, int level) { return d - grey_byte(k, level); }},
        {"darken", [](ByteRule r, D d, S, L, size_t n) { fade_darken(d, n, kLevel, r); },
         [](D d, S, L, size_t n) { fade_darken(d, n, kLevel); },
         [](int k, int d, int, int) { return d - grey_byte(k, kLevel); }},
        {"brighten", [](ByteRule r, D d, S, L, size_t n) { fade_brighten(d, n, kLevel, r); },
         [](D d, S, L, size_t n) { fade_brighten(d, n, kLevel); },
         [](int k, int d, int, int) { return d + grey_byte(k, kLevel); }},
        {"copy sub", by_op(RunOp::CopySub), nullptr,
         [](int k, int, int s, int) { return s - kOpBytes[k]; }},
        {"darken copy",
         [](ByteRule r, D d, S s, L, size_t n) { fade_darken_copy(d, s, n, kLevel, r); },
         [](D d, S s, L, size_t n) { fade_darken_copy(d, s, n, kLevel); },
         [](int k, int, int s, int) { return s - grey_byte(k, kLevel); }},
        {"add darkened",
         [](ByteRule r, D d, S s, L, size_t n) { fade_add_darkened(d, s, n, kLevel, r); },
         [](D d, S s, L, size_t n) { fade_add_darkened(d, s, n, kLevel); },
         [](int k, int d, int s, int) { return d + clamp255(s - grey_byte(k, kLevel)); }},
    };
}

// Random bytes that often sit at or near the ends of the range, where
// saturation happens.
uint8_t random_byte(std::mt19937 &rng) {
    // The low two bits pick the range and the bits from 8 up pick the value, so the two choices do
    // not overlap.
    const unsigned r = rng();
    switch (r % 4) {
    case 0:
        return uint8_t(r >> 8);
    case 1:
        // Gives 248 to 255, where additions overflow.
        return uint8_t(255 - (r >> 8) % 8);
    case 2:
        // Gives 0 to 7, where subtractions go below zero.
        return uint8_t((r >> 8) % 8);
    default:
        // Gives 100 to 219, so that many results also stay within the range and show the exact sum
        // or difference.
        return uint8_t(100 + (r >> 8) % 120);
    }
}

struct Buffers {
    std::vector<RGBA> dst, src;
    std::vector<uint8_t> levels;
};

// The same size and seed give the same buffers, so a failure can be repeated.
Buffers random_buffers(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Buffers b;
    b.dst.resize(n);
    b.src.resize(n);
    b.levels.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Braces evaluate their items from left to right, which fixes the byte each random draw
        // goes to; function arguments would not promise that.
        b.dst[i] = RGBA{random_byte(rng), random_byte(rng), random_byte(rng), random_byte(rng)};
        b.src[i] = RGBA{random_byte(rng), random_byte(rng), random_byte(rng), random_byte(rng)};
        b.levels[i] = random_byte(rng);
    }
    return b;
}

uint8_t byte_of(RGBA p, int k) {
    const uint8_t bytes[4] = {p.b, p.g, p.r, p.a};
    return bytes[k];
}

// The size check comes first so that memcmp cannot read past the shorter buffer.
bool same(const std::vector<RGBA> &a, const std::vector<RGBA> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBA)) == 0;
}

} // namespace

// On runs of odd lengths starting at odd offsets, with guard pixels after
// the run: the packed form gives the packed byte rule on all four bytes, the
// plain form the same colour bytes with a fourth byte of 0, and use_mmx picks
// between them. Nothing outside the run changes. The packed form is checked
// with and without AVX2 where the processor has it.
TEST(FadeRuns, PlainAndPackedFormsFollowTheByteRules) {
    // Apart from 0, no length is a multiple of the 4 or 8 pixels that fit a 16- or 32-byte vector,
    // so a remainder is left over: 4097 is 512 times 8 plus 1.
    const size_t lengths[] = {0, 1, 3, 5, 7, 15, 17, 19, 33, 63, 65, 71, 1001, 4097};
    const size_t offsets[] = {0, 1, 3};
    // 21 pixels are 84 bytes, more than two 32-byte vectors, so a store that runs one vector too
    // far lands in bytes the test compares.
    const size_t guard = 21;
    const int saved_mmx = use_mmx;
    const bool saved_avx2 = use_avx2;
    std::vector<bool> widths = {false};
    // AVX2 instructions fault on a processor without them, so that pass is added after detection.
    if (detect_avx2()) widths.push_back(true);
    for (const bool avx2 : widths)
        for (const RunCase &op : run_ops()) {
            use_avx2 = avx2;
            for (size_t n : lengths)
                for (size_t off : offsets) {
                    // The seed differs for each pair of length and offset, as the offsets stay
                    // below 7.
                    const Buffers in = random_buffers(off + n + guard, unsigned(n * 7 + off));
                    const RGBA *src = in.src.data() + off;
                    const uint8_t *lv = in.levels.data() + off;
                    // Each form writes to its own copy, which leaves the input intact for the
                    // model to read afterwards.
                    Buffers plain = in, packed = in, chosen_plain = in, chosen_packed = in;
                    op.run(ByteRule::Plain, plain.dst.data() + off, src, lv, n);
                    op.run(ByteRule::Packed, packed.dst.data() + off, src, lv, n);
                    // A bare operation picks its rule as the runs by use_mmx do.
                    const ChosenRun chosen =
                        op.chosen ? op.chosen
                                  : ChosenRun([&](RGBA *d, const RGBA *s, const uint8_t *l,
                                                  size_t m) { op.run(chosen_rule(), d, s, l, m); });
                    use_mmx = 0;
                    chosen(chosen_plain.dst.data() + off, src, lv, n);
                    use_mmx = 128;
                    chosen(chosen_packed.dst.data() + off, src, lv, n);
                    const std::string where = std::string(op.name) + " n=" + std::to_string(n) +
                                              " offset=" + std::to_string(off) +
                                              (avx2 ? " avx2" : "");
                    // Walks the whole buffer, not just the run, so pixels before the offset and in
                    // the guard must still equal the input.
                    for (size_t i = 0; i < in.dst.size(); ++i) {
                        const bool inside = i >= off && i < off + n;
                        for (int k = 0; k < 4; ++k) {
                            const int d = byte_of(in.dst[i], k);
                            const int want =
                                inside
                                    ? clamp255(op.model(k, d, byte_of(in.src[i], k), in.levels[i]))
                                    : d;
                            // With "sub const", a fourth byte of 100 becomes 100 - 90 = 10 when
                            // packed but 0 when plain; outside the run both keep 100.
                            const int want_plain = inside && k == 3 ? 0 : want;
                            ASSERT_EQ(byte_of(packed.dst[i], k), want)
                                << where << " i=" << i << " k=" << k;
                            ASSERT_EQ(byte_of(plain.dst[i], k), want_plain)
                                << where << " i=" << i << " k=" << k;
                        }
                    }
                    // The plain and packed results have already been checked against the model, so
                    // equality with them is enough here.
                    EXPECT_TRUE(same(chosen_plain.dst, plain.dst)) << where;
                    EXPECT_TRUE(same(chosen_packed.dst, packed.dst)) << where;
                }
        }
    use_mmx = saved_mmx;
    use_avx2 = saved_avx2;
}

// Passes over a whole 400 x 300 frame at the levels where they must leave
// the colours alone.
TEST(FadePasses, LevelsThatChangeNoColour) {
    const Buffers frame = random_buffers(120000, 5);
    // Levels of 0 or below must return before any masking: -20 would otherwise become 236 and
    // darken heavily. Levels 256 and 512 do run, with a grey of 0, so the plain rule still clears
    // the fourth byte while the packed rule keeps it.
    const struct {
        const char *what;
        void (*pass)(RGBA *, size_t, int, ByteRule);
        ByteRule rule;
        int level;
        bool untouched; // all four bytes, not only the colour
    } cases[] = {
        {"darken 0 skips", fade_darken, ByteRule::Plain, 0, true},
        {"darken -20 skips", fade_darken, ByteRule::Packed, -20, true},
        {"brighten 0 skips", fade_brighten, ByteRule::Packed, 0, true},
        {"brighten -1 skips", fade_brighten, ByteRule::Plain, -1, true},
        {"brighten 256 is grey 0", fade_brighten, ByteRule::Plain, 256, false},
        {"darken 512 is grey 0", fade_darken, ByteRule::Packed, 512, true},
    };
    for (const auto &c : cases) {
        std::vector<RGBA> work = frame.dst;
        c.pass(work.data(), work.size(), c.level, c.rule);
        for (size_t i = 0; i < work.size(); ++i) {
            ASSERT_EQ(work[i].b, frame.dst[i].b) << c.what;
            ASSERT_EQ(work[i].g, frame.dst[i].g) << c.what;
            ASSERT_EQ(work[i].r, frame.dst[i].r) << c.what;
            if (c.untouched) {
                ASSERT_EQ(work[i].a, frame.dst[i].a) << c.what;
            }
        }
    }
    // Adding a darkened image at level 0 adds the image itself.
    std::vector<RGBA> work(3, px(10, 250, 0, 1));
    const std::vector<RGBA> img = {px(5, 5, 5), px(0, 10, 255), px(255, 0, 0)};
    // Level 0 cannot be skipped here as it is in the other passes, because the image still has to
    // be added. The first pixel goes from 10, 250, 0 to 15, 255, 5, and its fourth byte from 1 to
    // 0 under the plain rule.
    fade_add_darkened(work.data(), img.data(), 3, 0, ByteRule::Plain);
    EXPECT_EQ(show(work[0]), show(px(15, 255, 5)));
    EXPECT_EQ(show(work[1]), show(px(10, 255, 255)));
    EXPECT_EQ(show(work[2]), show(px(255, 250, 0)));
}
