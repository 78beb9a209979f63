// The pictures that carry words: the title, the text strips, the credits,
// the scroller and the trade-mark band.
#include "kit/kmath.h"
#include "kit/pictures_art.h"

#include <cmath>

using namespace art;

namespace {

// Stars: small soft dots of varied brightness in the box.
void stars(Canvas &c, uint32_t seed, int count, float y_max) {
    Seq s(seed);
    Mask m(c.w, c.h);
    for (int i = 0; i < count; ++i) {
        const float x = s.range(0, float(c.w)), y = s.range(0, y_max);
        const float r = s.range(0.35f, 1.1f);
        fill_circle(m, x, y, r, s.range(0.25f, 1.0f) * (1.0f - y / y_max * 0.7f));
    }
    c.add(m, scale(cream, 0.9f));
}

// Vertical colour ramp over a text mask: top colour at the cap line, bottom
// colour at the baseline.
std::function<Rgb(float, float)> ramp(Rgb top, Rgb bottom, float y_top, float y_bottom) {
    return
        [=](float, float y) { return mix(top, bottom, clamp01((y - y_top) / (y_bottom - y_top))); };
}

} // namespace

KitPicture paint_intro() {
    // The scene lays its smoked-glass hexagon tiles only over rows 0 to 179
    // (the first five rows of the tile layout), so the sky fills those rows
    // and the words stand on the floor below them, where no tile reaches.
    const int W = 400, H = 300;
    const int tiles_end = 180;
    Canvas c(W, H);
    const float horizon = 184.0f;
    c.paint([&](float x, float y) {
        if (y < horizon) {
            // A deep blue dusk rather than black, so that the smoked-glass
            // tiles laid over it still show the sky and its stars.
            // Light enough at the top that a tile's body leaves colour.
            const Rgb sky = gradient({{0.0f, hex(0x383270)},
                                      {0.4f, hex(0x4E3C8C)},
                                      {0.75f, hex(0x6E4494)},
                                      {1.0f, plum}},
                                     y / horizon);
            const float haze = fbm(x / 60.0f, y / 25.0f, 11u, 4);
            return sky + scale(rose, 0.07f * haze) + scale(teal, 0.05f * (1.0f - y / horizon));
        }
        const float t = (y - horizon) / (H - horizon);
        return gradient({{0.0f, scale(plum, 0.55f)}, {0.3f, night}, {1.0f, ink}}, t);
    });
    stars(c, 0x5EEDu, 160, horizon - 40.0f);

    // The sun setting on the horizon: warm disc cut by widening bands below
    // its middle.
    const float scx = 200.0f, scy = 142.0f, sr = 74.0f;
    Mask sun = shape(W, H, [&](float x, float y) {
        float d = sd_circle(x, y, scx, scy, sr);
        if (y > scy - 6.0f) {
            const float k = (y - (scy - 6.0f)) / sr; // 0 at the middle, 1 at the bottom
            const float period = 12.0f;
            const float phase = std::fmod(y - (scy - 6.0f), period);
            const float gap = 1.0f + 6.0f * k;
            const float band = std::min(phase, period - phase) - 0.5f * gap; // >0 inside paint
            d = std::max(d, -band);
        }
        return std::max(d, y - horizon);
    });
    c.add(blur(sun, 10), scale(rose, 0.45f));
    c.blend(sun, ramp(amber, rose, scy - sr, horizon));

    // Hills at the horizon, dark against the sun.
    Mask hills = shape(W, H, [&](float x, float y) {
        const float ridge =
            horizon - 8.0f - 14.0f * fbm(x / 70.0f, 0.5f, 7u, 4) + 5.0f * kmath::sin(x / 37.0f);
        return ridge - y;
    });
    c.blend(hills, ink);

    // Floor grid towards the horizon: lines running to the vanishing point and
    // rows that crowd together far away, dimmed behind the words.
    Mask grid(W, H);
    for (int i = -14; i <= 14; ++i) {
        const float xb = 200.0f + i * 48.0f;
        stroke_line(grid, 200.0f + i * 3.0f, horizon, xb, float(H) + 40.0f, 1.0f);
    }
    for (int j = 1; j < 12; ++j) {
        const float y = horizon + 70.0f / (12.0f - j) + j * j * 0.7f;
        if (y < H) stroke_line(grid, 0.0f, y, float(W), y, 1.0f);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float behind_words = smoothstep(150.0f, 60.0f, std::fabs(x - 200.0f)) *
                                       smoothstep(tiles_end + 4.0f, tiles_end + 18.0f, float(y)) *
                                       smoothstep(300.0f, 284.0f, float(y));
            grid.at(x, y) *= y > horizon ? (clamp01((y - horizon) / 30.0f) * 0.7f + 0.1f) *
                                               (1.0f - 0.75f * behind_words)
                                         : 0.0f;
        }
    c.add(blur(grid, 2), scale(rose, 0.5f));
    c.add(grid, scale(coral, 0.7f));

    // The words, below the tiles' rows: the name with a glow and a shadow,
    // the line above it and the one below.
    Font pre(sans_bold(), 12);
    Mask p(W, H);
    draw_centred(p, pre, 200.0f, 203, "RUVOZA PRESENTS", 5.0f);
    c.blend(blur(shifted(p, 1, 2), 2), ink, 0.7f);
    c.add(blur(p, 4), scale(violet, 0.6f));
    c.blend(p, ice, 0.95f);
    Font title(sans_bold(), 58);
    Mask t(W, H);
    draw_centred(t, title, 200.0f, 258, "VELMORA", 4.0f);
    c.blend(blur(shifted(t, 3, 4), 3), ink, 0.85f);
    c.add(blur(t, 7), scale(rose, 0.55f));
    c.blend(t, ramp(cream, amber, 258.0f - 42.0f, 258.0f));
    Font sub(sans(), 13);
    Mask u(W, H);
    draw_centred(u, sub, 200.0f, 282, "a true-colour demo in 400 \xC3\x97 300", 2.0f);
    c.blend(blur(shifted(u, 1, 1), 1), ink, 0.6f);
    c.blend(u, ice, 0.9f);

    grain(c, 0x1A7u, 0.012f);
    vignette(c, 0.35f);
    return colour_picture("intro.pcx", c, 0x1A70u);
}

KitPicture paint_korv() {
    // Seventeen strips of 58 rows, one line each, light on black: each is
    // added over the frame on a beat and fades out.
    static const char *const lines[17] = {
        "ruvoza",
        "presents",
        "velmora",
        "greetings to",
        "quartz lemur",
        "eleven owls",
        "kelp industries",
        "nullgarden",
        "tetrafox",
        "halcyon fields",
        "brassbeam",
        "lumen oxide",
        "saltmarsh",
        "velvet abacus",
        "and you, out there",
        "see you at sunset",
        // Scene 3 fires sixteen beats, so it shows strips 0 to 15; this
        // one is drawn only if a seventeenth beat ever came.
        "keep it on the beat",
    };
    const int W = 400, H = 1000, strip = 58;
    Canvas c(W, H, black);
    // All words in one mask and all rules in another (strips do not
    // overlap); colours alternate warm and cool so successive beats differ.
    Mask words(W, H), rules(W, H);
    int baselines[17];
    for (int k = 0; k < 17; ++k) {
        const int top = k * strip;
        baselines[k] = top + 38;
        // The largest size up to 30 pixels at which the line fits 370 columns.
        int size = 30;
        while (size > 12 && Font(sans_bold(), size).measure(lines[k], 1.0f) > 370) --size;
        const Font f(sans_bold(), size);
        draw_centred(words, f, 200.0f, baselines[k], lines[k], 1.0f);
        const float half = float(f.measure(lines[k], 1.0f)) * 0.5f;
        stroke_line(rules, 200.0f - half, float(top + 48), 200.0f + half, float(top + 48), 1.0f);
    }
    // Four colour pairs in turn, near white at the cap line and a light
    // tint at the baseline, every channel high: the demo fades a strip by
    // taking the same amount off every channel, which turns a saturated
    // colour dark and muddy on the night sky at once, while light letters
    // fade through grey and stay legible. A coloured glow round the letters
    // keeps successive beats apart.
    static const Rgb tops[4] = {hex(0xFFFFF6), hex(0xF8FFFF), hex(0xFFF8FE), hex(0xFCFFF4)};
    static const Rgb lows[4] = {hex(0xFFDCA8), hex(0xC0F4FF), hex(0xFFCCEC), hex(0xDCFFB8)};
    static const Rgb glows[4] = {hex(0xFF8A1E), hex(0x3CC8FF), hex(0xFF3CB4), hex(0x7CFF3C)};
    const auto strip_of = [&](float y) { return std::min(16, int(y) / strip); };
    Mask glow = blur(words, 4);
    c.blend(glow, [&](float, float y) { return scale(glows[strip_of(y) % 4], 0.55f); });
    c.blend(words, [&](float, float y) {
        const int k = strip_of(y);
        return mix(tops[k % 4], lows[k % 4], clamp01((y - (baselines[k] - 22)) / 26.0f));
    });
    c.blend(
        rules, [&](float, float y) { return glows[strip_of(y) % 4]; }, 0.8f);
    // Fade the glow out at each strip's first and last rows so that no strip
    // carries light of its neighbours.
    for (int y = 0; y < H; ++y) {
        const int r = y % strip;
        const float k = y >= 17 * strip
                            ? 0.0f
                            : smoothstep(0.0f, 5.0f, float(r)) *
                                  smoothstep(float(strip - 1), float(strip - 6), float(r));
        for (int x = 0; x < W; ++x) c.at(x, y) = scale(c.at(x, y), k);
    }
    return colour_picture("korv.pcx", c, 0x4B0Bu);
}

KitPicture paint_credits() {
    // Added over a black frame with particles: words only in rows 50 to 249.
    const int W = 400, H = 300;
    Canvas c(W, H, black);
    struct Credit {
        const char *role, *who;
    };
    static const Credit credits[] = {
        {"code", "okarin  &  sorrel"},
        {"graphics", "pelmet"},
        {"music", "dunlin"},
        {"objects and motion", "fjordan"},
    };
    Font head(sans_bold(), 26), tag(sans(), 12), role(sans_bold(), 11), who(sans_bold(), 19);
    Mask h(W, H), g(W, H);
    draw_centred(h, head, 200.0f, 72, "RUVOZA", 9.0f);
    draw_centred(g, tag, 200.0f, 89, "velmora was made by", 1.5f);
    c.add(blur(h, 5), scale(plum, 0.7f));
    c.blend(h, ramp(cream, rose, 50.0f, 72.0f));
    c.blend(g, mix(ice, cream, 0.5f), 0.9f);
    Mask bar(W, H);
    stroke_line(bar, 140.0f, 96.0f, 260.0f, 96.0f, 1.0f);
    c.blend(bar, rose, 0.8f);
    // Each role sits close over its name, with a clear gap (more than a
    // line of the small type) before the next role.
    for (int i = 0; i < 4; ++i) {
        const int y = 115 + i * 38;
        Mask r(W, H), n(W, H);
        draw_centred(r, role, 200.0f, y, credits[i].role, 2.5f);
        draw_centred(n, who, 200.0f, y + 17, credits[i].who, 1.0f);
        c.blend(r, mix(teal, ice, 0.7f));
        c.add(blur(n, 3), scale(violet, 0.55f));
        c.blend(n, cream);
    }
    // Keep everything inside the rows that are shown.
    for (int y = 0; y < H; ++y)
        if (y < 50 || y >= 250)
            for (int x = 0; x < W; ++x) c.at(x, y) = black;
    return colour_picture("credits.pcx", c, 0xC4ED17u);
}

KitPicture paint_scroll1() {
    // 2400 x 30: the bottom 20 rows of the frame show 400 columns of rows 0 to
    // 19, sliding left; the text starts off screen so that it scrolls in. Its
    // baseline sits at row 12, so that the descenders end clear of the
    // frame's bottom edge.
    const int W = 2400, H = 30;
    Canvas c(W, H, black);
    const std::string text =
        "ruvoza is back! \xE2\x80\xA2 okarin: no polygons were harmed, only streaked "
        "\xE2\x80\xA2 dunlin still wants more cowbell \xE2\x80\xA2 stay for the sunset";
    Font f(sans_bold(), 14);
    Mask m(W, H);
    f.draw(m, 400.0f, 12, text, 0.5f);
    // Colour cycles along the line through the palette.
    c.add(blur(m, 2), scale(plum, 0.5f));
    c.blend(m, [&](float x, float y) {
        const float k = 0.5f + 0.5f * kmath::sin(x / 140.0f);
        return mix(mix(cream, amber, k), ice, clamp01((y - 2.0f) / 14.0f) * 0.35f);
    });
    for (int y = 20; y < H; ++y)
        for (int x = 0; x < W; ++x) c.at(x, y) = black;
    return colour_picture("scroll1.pcx", c, 0x5C2011u);
}

KitPicture paint_tm() {
    // Subtracted from the frame in rows 100 to 199: the letters take all of
    // every channel (they show black, with a crisp anti-aliased edge), and a
    // hard shadow one pixel down and right takes a third, which sets them
    // off the board without blurring their edge. A bold, spaced word low in
    // those rows, so that scene 8 has the frame above it for its crystals.
    const int W = 400, H = 300;
    Canvas c(W, H, black);
    Font big(sans_bold(), 34), small(sans_bold(), 10);
    Mask word(W, H);
    const float width = float(big.measure("VELMORA", 6.0f));
    const float x0 = std::round(200.0f - width * 0.5f - 8.0f);
    const float x1 = big.draw(word, x0, 191, "VELMORA", 6.0f);
    Mask tm(W, H);
    small.draw(tm, x1 + 2.0f, 170, "TM", 1.0f);
    mask_union(word, tm);
    Mask line(W, H);
    stroke_line(line, 70.0f, 196.0f, 330.0f, 196.0f, 1.0f);
    mask_union(word, line);
    Mask shadow = shifted(word, 2, 2);
    mask_subtract(shadow, word);
    c.blend(shadow, Rgb{0.36f, 0.36f, 0.36f});
    c.blend(word, white);
    for (int y = 0; y < H; ++y)
        if (y < 100 || y >= 200)
            for (int x = 0; x < W; ++x) c.at(x, y) = black;
    return colour_picture("tm.pcx", c, 0x7Au);
}
