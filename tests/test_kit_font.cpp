// The kit's text: UTF-8 decoding, and glyphs landing where the pen says.
#include "kit/font.h"

#include <gtest/gtest.h>
#include <stdexcept>

// Checks utf8_decode() on valid and broken bytes, the error from a Font whose file is missing, and
// drawn text against the font's own measurements. Broken input is replaced, not dropped: the cut
// sequence E2 80 gives two U+FFFD, and after a bad continuation the "(" survives. The drawing test
// sums coverage in a Mask and holds it to measure(), ascender() and descender().
TEST(KitFont, DecodesUtf8) {
    const struct {
        const char *what;
        std::string in;
        std::u32string out;
    } cases[] = {
        {"ascii", "ab", U"ab"},
        {"two bytes", "\xC3\x97", U"\u00D7"},
        {"three bytes", "\xE2\x80\xA2", U"\u2022"},
        {"four bytes", "\xF0\x9F\x99\x82", U"\U0001F642"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         U"a\uFFFDb"},
        {"a cut sequence", "a\xE2\x80", U"a\uFFFD\uFFFD"},
        {"a bad continuation", "\xC3(", U"\uFFFD("},
        {"empty", "", U""},
    };
    for (const auto &c : cases) EXPECT_EQ(utf8_decode(c.in), c.out) << c.what;
}

TEST(KitFont, MissingFontIsReported) {
    try {
        Font f("/nonexistent/font.ttf", 12);
        // Reached only if the constructor returns without throwing.
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos);
    }
}

// Coverage lies within the measured width from the pen and between the
// ascender and descender around the baseline, for several sizes and texts.
TEST(KitFont, GlyphsLandAtThePen) {
    const struct {
        const char *file;
        int size;
        const char *text;
    } cases[] = {{"DejaVuSans.ttf", 12, "Ag"},
                 {"DejaVuSans-Bold.ttf", 30, "VELMORA"},
                 {"DejaVuSansMono.ttf", 10, "scale 1:2"},
                 {"DejaVuSans-Bold.ttf", 14, "x \xE2\x80\xA2 y"}};
    for (const auto &c : cases) {
        const Font f(dejavu_path(c.file), c.size);
        const int width = f.measure(c.text);
        // A lower bound, 6 pixels at size 12, so that the limits below are not tested against a
        // width of zero.
        ASSERT_GT(width, c.size / 2) << c.text;
        Mask m(400, 100);
        const int x0 = 50, baseline = 60;
        // draw() returns the pen's position after the text, so end - x0 is the advance that
        // measure() should predict.
        const float end = f.draw(m, float(x0), baseline, c.text);
        EXPECT_NEAR(end - x0, float(width), 1.0f) << c.text;
        float total = 0.0f;
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                // Untouched pixels are skipped; only those with ink must keep within the limits.
                if (m.at(x, y) == 0.0f) continue;
                total += m.at(x, y);
                EXPECT_GE(x, x0 - 2) << c.text;
                EXPECT_LE(x, x0 + width + 2) << c.text;
                EXPECT_GE(y, baseline - f.ascender() - 1) << c.text;
                EXPECT_LE(y, baseline + f.descender() + 1) << c.text;
            }
        // Without this a blank mask would pass, since the loop would have checked nothing.
        EXPECT_GT(total, float(c.size)) << c.text << " drew almost nothing";
    }
    // Longer text measures wider; nothing measures nothing.
    const Font f(dejavu_path("DejaVuSans.ttf"), 16);
    EXPECT_GT(f.measure("velmora"), f.measure("velm"));
    EXPECT_EQ(f.measure(""), 0);
}
