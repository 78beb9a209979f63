// The kit's pictures: what each scene needs of its picture, and the way
// they reach the demo (PCX members the engine's readers decode unchanged).
#include "effects/tiles.h"
#include "engine/pcx.h"
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/pictures.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Pictures painted on first use, one at a time (tests that need only a few
// do not paint all 22).
const KitPicture &pic(const std::string &name) {
    static std::map<std::string, KitPicture> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, render_picture(name)).first;
    return it->second;
}

// Largest colour byte in rows [y0, y1) of a picture (through its palette).
int brightest(const KitPicture &p, int y0, int y1) {
    const std::vector<uint8_t> rgb = picture_rgb(p);
    int best = 0;
    for (size_t i = size_t(y0) * p.width * 3; i < size_t(y1) * p.width * 3; ++i)
        best = std::max(best, int(rgb[i]));
    return best;
}

FILE *stream_of(const std::vector<uint8_t> &bytes) {
    FILE *f = std::tmpfile();
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

} // namespace

// The sizes the demo's planes and scenes address.
TEST(KitPictures, EachHasTheSizeOfItsPlane) {
    const struct {
        const char *name;
        int w, h;
        bool eight_bit;
    } planes[] = {
        {"intro.pcx", 400, 300, false},   {"traed.pcx", 400, 300, false},
        {"traedzb.pcx", 400, 300, true},  {"bil.pcx", 400, 300, false},
        {"bilzb.pcx", 400, 300, true},    {"korv.pcx", 400, 1000, false},
        {"seks.pcx", 400, 300, false},    {"air1.pcx", 400, 300, false},
        {"air2.pcx", 400, 300, false},    {"stol.pcx", 16, 32, false},
        {"credits.pcx", 400, 300, false}, {"dsign.pcx", 400, 300, false},
        {"tm.pcx", 400, 300, false},      {"cirkaa.pcx", 40, 40, false},
        {"rad.pcx", 400, 300, false},     {"sasin.pcx", 400, 300, false},
        {"scroll1.pcx", 2400, 30, false}, {"ritning.pcx", 800, 300, true},
        {"solned.pcx", 400, 300, false},  {"solned2.pcx", 400, 300, false},
        {"texture.pcx", 256, 256, false}, {"hexagon.pcx", 40, 40, true},
    };
    const std::vector<KitPicture> all = render_pictures();
    ASSERT_EQ(all.size(), std::size(planes));
    for (const auto &pl : planes) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const KitPicture &p) { return p.name == pl.name; });
        ASSERT_NE(found, all.end()) << pl.name;
        const KitPicture &p = *found;
        EXPECT_EQ(p.width, pl.w) << pl.name;
        EXPECT_EQ(p.height, pl.h) << pl.name;
        EXPECT_EQ(p.indexed, pl.eight_bit) << pl.name;
        EXPECT_EQ(p.pixels.size(), size_t(pl.w) * pl.h * (pl.eight_bit ? 1 : 3)) << pl.name;
    }
}

TEST(KitPictures, AreTheSameEveryTime) {
    const std::vector<KitPicture> first = render_pictures(), again = render_pictures();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].pixels, first[i].pixels) << again[i].name;
        EXPECT_EQ(again[i].palette, first[i].palette) << again[i].name;
    }
}

// The depth presets test for exactly 255: the masks hold only 0 and 255, and
// the foreground takes a real part of the frame but not all of it.
TEST(KitPictures, MasksAreTwoValued) {
    const struct {
        const char *name;
        double min_share, max_share;
    } masks[] = {{"traedzb.pcx", 0.15, 0.6}, {"bilzb.pcx", 0.1, 0.5}};
    for (const auto &m : masks) {
        const KitPicture &p = pic(m.name);
        size_t white = 0;
        for (uint8_t v : p.pixels) {
            ASSERT_TRUE(v == 0 || v == 255) << m.name << " holds " << int(v);
            white += v == 255;
        }
        const double share = double(white) / double(p.pixels.size());
        EXPECT_GT(share, m.min_share) << m.name;
        EXPECT_LT(share, m.max_share) << m.name;
    }
}

// Where a mask says foreground, the picture shows it: the foreground's
// colours differ from the background's just outside it on average.
TEST(KitPictures, MasksFollowTheirPictures) {
    const struct {
        const char *picture, *mask;
    } pairs[] = {{"traed.pcx", "traedzb.pcx"}, {"bil.pcx", "bilzb.pcx"}};
    for (const auto &pr : pairs) {
        const KitPicture &p = pic(pr.picture), &m = pic(pr.mask);
        // Count mask edges where the picture also has an edge (a jump in colour).
        int edges = 0, matched = 0;
        for (int y = 1; y < m.height - 1; ++y)
            for (int x = 1; x < m.width - 1; ++x) {
                const size_t i = size_t(y) * m.width + x;
                if (m.pixels[i] == m.pixels[i + 1]) continue;
                ++edges;
                int jump = 0;
                for (int c = 0; c < 3; ++c)
                    jump +=
                        std::abs(int(p.pixels[(i - 1) * 3 + c]) - int(p.pixels[(i + 2) * 3 + c]));
                matched += jump > 24;
            }
        ASSERT_GT(edges, 100) << pr.mask;
        EXPECT_GT(double(matched) / edges, 0.6) << pr.picture << " does not show " << pr.mask;
    }
}

// Layers that the demo adds or subtracts over only some rows keep everything
// else black, so nothing is lost; and the rows shown carry something.
TEST(KitPictures, LayersStayInTheRowsTheDemoShows) {
    const struct {
        const char *name;
        int y0, y1; // rows shown
    } layers[] = {{"credits.pcx", 50, 250}, {"tm.pcx", 100, 200}, {"scroll1.pcx", 0, 20}};
    for (const auto &l : layers) {
        const KitPicture &p = pic(l.name);
        EXPECT_EQ(brightest(p, 0, l.y0), 0) << l.name << " above the rows shown";
        EXPECT_EQ(brightest(p, l.y1, p.height), 0) << l.name << " below the rows shown";
        EXPECT_GT(brightest(p, l.y0, l.y1), 160) << l.name << " shows nothing";
    }
}

// Seventeen strips of 58 rows: each holds its own words, and the first and
// last rows of each are black so no strip shows a sliver of its neighbour.
TEST(KitPictures, TextStripsAreSeparate) {
    const KitPicture &k = pic("korv.pcx");
    for (int s = 0; s < 17; ++s) {
        EXPECT_EQ(brightest(k, s * 58, s * 58 + 2), 0) << "top of strip " << s;
        EXPECT_EQ(brightest(k, s * 58 + 56, s * 58 + 58), 0) << "bottom of strip " << s;
        EXPECT_GT(brightest(k, s * 58, s * 58 + 58), 180) << "strip " << s << " is empty";
    }
    EXPECT_EQ(brightest(k, 17 * 58, 1000), 0) << "rows past the last strip";
}

// Added and subtracted tiles leave the frame alone outside their shape: the
// corners of the circle tile and the stamp are black, as is the seam of the
// hexagon mask between neighbouring tiles. Inside, each reaches its working
// strength (the glass tile's strongest part, its thin rim, is moderate).
TEST(KitPictures, TilesAreBlackOutsideTheirShape) {
    const struct {
        const char *name;
        int strongest;
    } tiles[] = {{"cirkaa.pcx", 150}, {"stol.pcx", 150}, {"hexagon.pcx", 85}};
    for (const auto &[name, strongest] : tiles) {
        const KitPicture &p = pic(name);
        const std::vector<uint8_t> rgb = picture_rgb(p);
        for (auto [x, y] :
             {std::pair{0, 0}, {p.width - 1, 0}, {0, p.height - 1}, {p.width - 1, p.height - 1}})
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb[(size_t(y) * p.width + x) * 3 + c], 0)
                    << name << " " << x << "," << y;
        EXPECT_GT(*std::max_element(rgb.begin(), rgb.end()), strongest) << name << " is empty";
    }
}

// Scene 1 toggles the hexagon tiles of flags 0 to 49 over the title
// picture. With every one of them on, no pixel inside the letters of the
// words (light, nearly colourless pixels whose whole 3 x 3 neighbourhood is
// such; stars are too small to count) is darkened, while the tiles darken
// much of the sky.
TEST(KitPictures, OpeningTilesLeaveTheTitleClear) {
    const std::vector<uint8_t> rgb = picture_rgb(pic("intro.pcx"));
    const KitPicture &hex = pic("hexagon.pcx");
    std::vector<RGBA> plain(400 * 300), tiled;
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = RGBA{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    tiled = plain;
    uint8_t saved[100];
    std::copy(hex_tiles_a, hex_tiles_a + 100, saved);
    std::fill(hex_tiles_a, hex_tiles_a + 100, uint8_t(0));
    std::fill(hex_tiles_a, hex_tiles_a + 50, uint8_t(1));
    draw_hex_tiles_a(hex.pixels.data(), tiled.data());
    std::copy(saved, saved + 100, hex_tiles_a);
    auto letter_like = [&](int x, int y) {
        const RGBA c = plain[size_t(y) * 400 + x];
        const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        return (c.r * 3 + c.g * 6 + c.b) / 10 >= 190 && hi - lo < hi * 35 / 100;
    };
    int letters = 0, darkened = 0, tiled_pixels = 0;
    for (int y = 1; y < 299; ++y)
        for (int x = 1; x < 399; ++x) {
            const size_t i = size_t(y) * 400 + x;
            const bool changed = std::memcmp(&plain[i], &tiled[i], 3) != 0;
            tiled_pixels += changed;
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx) inside = letter_like(x + dx, y + dy);
            if (!inside) continue;
            ++letters;
            darkened += changed;
        }
    EXPECT_GT(letters, 1500) << "no words to read";
    EXPECT_EQ(darkened, 0) << "tiles darken the words";
    EXPECT_GT(tiled_pixels, 30000);
}

// The hexagon tiles are laid 40 apart and, every other row, 35 down and 20
// across: neighbouring tiles must not both darken one pixel.
TEST(KitPictures, HexagonTilesDoNotOverlap) {
    const KitPicture &h = pic("hexagon.pcx");
    const struct { int dx, dy; } neighbours[] = {{40, 0}, {20, 35}, {-20, 35}};
    for (const auto &n : neighbours)
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int ux = x - n.dx, uy = y - n.dy; // pixel in the neighbour tile
                if (ux < 0 || uy < 0 || ux >= 40 || uy >= 40) continue;
                EXPECT_FALSE(h.pixels[size_t(y) * 40 + x] && h.pixels[size_t(uy) * 40 + ux])
                    << "overlap at " << x << "," << y << " with the tile at " << n.dx << ","
                    << n.dy;
            }
}

// Members decode to exactly the painted pixels through the engine's readers,
// at the capacity of their planes, and through ImageMagick.
TEST(KitPictures, MembersDecodeToThePaintedPixels) {
    std::string convert;
    for (const char *c : {"/usr/bin/convert", "/usr/local/bin/convert"})
        if (access(c, X_OK) == 0) convert = c;
    ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is not installed";
    const std::string dir = temp_dir();
    const std::vector<KitPicture> pictures = render_pictures();
    ASSERT_EQ(pictures.size(), 22u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const KitPicture &p = pictures[i];
        const KitMember member{p.name, encode_picture(p)};
        FILE *f = stream_of(member.bytes);
        if (p.indexed) {
            std::vector<uint8_t> got(p.pixels.size()), pal(768);
            read_pcx8(f, got.data(), got.size(), pal.data());
            EXPECT_EQ(got, p.pixels) << p.name;
            EXPECT_TRUE(std::equal(pal.begin(), pal.end(), p.palette.begin())) << p.name;
        } else {
            std::vector<RGBA> got(size_t(p.width) * p.height);
            read_pcx(f, got.data(), got.size());
            std::vector<uint8_t> rgb;
            for (const RGBA &px : got) rgb.insert(rgb.end(), {px.r, px.g, px.b});
            EXPECT_EQ(rgb, p.pixels) << p.name;
        }
        std::fclose(f);

        // ImageMagick, a reader no one here wrote, decodes it to the same
        // pixels (palette pictures through their palette).
        const std::string path = dir + "/" + p.name;
        write_file(path, std::string(member.bytes.begin(), member.bytes.end()));
        const ProcessResult r = run_program({convert, path, "-depth", "8", "rgb:-"});
        ASSERT_EQ(r.status, 0) << p.name << ": " << r.err;
        EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == picture_rgb(p)) << p.name;
    }
}

// The hexagon tile is light smoked glass: the body takes little light and
// evenly, so that a toggled tile dims the picture behind it gently (on a dark
// sky more turns the colour to navy blotches), and a thin soft rim takes
// more, so that the tiles read as panes. The rim is a bevel: strong on the
// lower right, faint but still there on the upper left; it rises over a
// pixel or two, not in one step; a sheen over the upper left takes less than
// the body.
TEST(KitPictures, HexagonTileIsSmokedGlass) {
    const KitPicture &h = pic("hexagon.pcx");
    const auto at = [&](int x, int y) { return int(h.pixels[size_t(y) * 40 + x]); };
    // The body: a ring of points well inside the rim.
    int body_min = 255, body_max = 0;
    for (auto [x, y] : {std::pair{20, 20}, {13, 20}, {27, 20}, {20, 13}, {20, 27}, {24, 24}}) {
        body_min = std::min(body_min, at(x, y));
        body_max = std::max(body_max, at(x, y));
    }
    EXPECT_GE(body_min, 8) << "the glass is clear";
    EXPECT_LE(body_max, 24) << "the glass is dark";
    EXPECT_LE(body_max - body_min, 6) << "the glass is uneven";
    // Across the middle row: from each seam, a soft rise to the rim's peak.
    struct Rim {
        int peak = 0, peak_x = 0, first = -1, width = 0;
    };
    const auto rim_from = [&](int from, int step) {
        Rim r;
        for (int i = 0; i < 20; ++i) {
            const int x = from + step * i, v = at(x, 20);
            if (r.first < 0 && v > 0) r.first = x;
            if (v > r.peak) r.peak = v, r.peak_x = x;
        }
        for (int i = 0; i < 20; ++i) r.width += at(from + step * i, 20) > (r.peak + body_max) / 2;
        return r;
    };
    const Rim lit = rim_from(0, 1), shade = rim_from(39, -1);
    EXPECT_GE(shade.peak, 4 * body_max) << "the rim does not stand out";
    EXPECT_GE(shade.peak, 2 * lit.peak) << "no bevel: the rim is as dark all round";
    EXPECT_GT(lit.peak, body_max + 8) << "the lit side has no rim";
    // Whatever is subtracted shows dark: a strong or wide rim reads as a
    // black outline round an opaque sticker.
    EXPECT_LE(shade.peak, 120) << "the rim is a heavy outline";
    EXPECT_LE(shade.width, 2) << "the rim is a heavy outline";
    ASSERT_GE(shade.first, 0);
    EXPECT_LT(at(shade.first, 20), shade.peak * 2 / 3) << "the rim starts with a hard step";
    EXPECT_GE(shade.first - shade.peak_x, 1);
    int sheen = 0;
    for (int y = 6; y < 20; ++y)
        for (int x = 4; x < 20; ++x) sheen += at(x, y) > 0 && at(x, y) < body_min * 3 / 4;
    EXPECT_GE(sheen, 12) << "no lighter sheen on the glass";
}

// The sunset's horizon lies low: over the columns where the sun goes down the
// mask is black (the sun shows) for the last 40 rows down to the water; higher
// up, cloud bands hide the sun along part of its path, but not most of it, so
// its streaks break into rays through the gaps. The sea at the bottom
// hides it across the frame but for the water right under the sunset point,
// where the sinking sun shows as its reflection; the picture's brightest sky
// sits just above that water, so the afterglow outlasts the rest of the
// landscape.
TEST(KitPictures, SunsetKeepsTheSunsPathOpen) {
    const KitPicture &mask = pic("solned.pcx"), &photo = pic("solned2.pcx");
    const std::vector<uint8_t> m = picture_rgb(mask), p = picture_rgb(photo);
    const auto red = [](const std::vector<uint8_t> &rgb, int x, int y) {
        return int(rgb[(size_t(y) * 400 + x) * 3]);
    };
    int horizon = -1; // first row of water in the middle column, below the clouds
    for (int y = 200; y < 300 && horizon < 0; ++y)
        if (red(m, 200, y) == 255) horizon = y;
    EXPECT_GE(horizon, 285) << "the sea hides the sun too early";
    EXPECT_LE(horizon, 296) << "no sea left";
    for (int x = 175; x <= 225; ++x)
        for (int y = horizon - 40; y < horizon - 1; ++y)
            ASSERT_EQ(red(m, x, y), 0)
                << "land or cloud in the sun's last rows at " << x << "," << y;
    // The sun's way down, x = 100 sin(u / 2) + 100, y = 150 - 150 cos u, with
    // 12 pixels either side, above those last rows.
    int path = 0, hidden = 0;
    for (int y = 0; y < horizon - 40; ++y) {
        const double u = std::acos((150.0 - y) / 150.0);
        const int cx = int(100.0 * std::sin(0.5 * u) + 100.0);
        for (int x = cx - 12; x <= cx + 12; ++x) {
            ++path;
            hidden += red(m, x, y) > 128;
        }
    }
    EXPECT_GT(hidden, path / 8) << "no clouds to break the sun's streaks into rays";
    EXPECT_LT(hidden, path * 2 / 3) << "the clouds hide the sun most of its way";
    for (int x = 0; x < 400; ++x) {
        if (x < 120 || x > 275) {
            ASSERT_EQ(red(m, x, 299), 255) << "open sea bottom at " << x;
        }
    }
    for (int x = 180; x <= 215; ++x)
        ASSERT_LT(red(m, x, 299), 40) << "the sun's reflection hidden at " << x;
    // The afterglow just above the water is at full red, and the sky at the
    // top is dark.
    EXPECT_EQ(red(p, 200, horizon - 3), 255);
    EXPECT_LT(red(p, 200, 10), 100);
}

// The scroller enters from the right and its last word has crossed the frame
// before scene 9 ends: the scene scrolls 40 pixels a second for as long as
// orders 28 to 31 play in the kit's music.
TEST(KitPictures, ScrollerTextIsReadWithinItsScene) {
    const ProcessResult r =
        run_program({bin_path("velmora-kit"), "xminfo", demo_data_path("muzo.xm")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto start_of = [&](int order) {
        const std::string key = "order " + std::to_string(order) + " starts at ";
        const size_t at = r.out.find(key);
        return at == std::string::npos ? -1.0 : std::atof(r.out.c_str() + at + key.size());
    };
    const double from = start_of(28), to = start_of(32);
    ASSERT_GT(from, 0.0);
    ASSERT_GT(to, from);
    const int last_offset = int(40.0 * (to - from)); // leftmost column shown at the end

    const KitPicture &s = pic("scroll1.pcx");
    const std::vector<uint8_t> rgb = picture_rgb(s);
    int first = -1, last = -1;
    for (int x = 0; x < s.width; ++x)
        for (int y = 0; y < 20; ++y)
            if (rgb[(size_t(y) * s.width + x) * 3] > 40 ||
                rgb[(size_t(y) * s.width + x) * 3 + 1] > 40) {
                if (first < 0) first = x;
                last = x;
            }
    ASSERT_GE(first, 0) << "no text";
    EXPECT_GE(first, 400) << "the text does not scroll in";
    // The last letter is on screen, 100 pixels in from the right edge, before
    // the scene ends.
    EXPECT_LE(last, last_offset + 300) << "the scroller's end is never read";
}

namespace {

struct Rgb8 {
    int r, g, b;
    int max() const { return std::max({r, g, b}); }
    int min() const { return std::min({r, g, b}); }
    // Saturation as in HSV, 0..1.
    double saturation() const { return max() ? double(max() - min()) / max() : 0.0; }
};

Rgb8 pixel(const std::vector<uint8_t> &rgb, int width, int x, int y) {
    const size_t i = (size_t(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

} // namespace

// Layers the demo subtracts read as solid dark shapes: the logo's letters
// take every channel and carry no soft shadow; the chair stamp fills its
// 16 x 32 cell and takes nearly all of what is behind it.
TEST(KitPictures, SubtractedShapesAreSolid) {
    const KitPicture &tm = pic("tm.pcx");
    const std::vector<uint8_t> logo = picture_rgb(tm);
    int letters = 0, faint = 0, any = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const Rgb8 p = pixel(logo, 400, x, y);
            any += p.max() > 0;
            letters += p.min() >= 240;
            faint += p.max() > 0 && p.max() < 60;
        }
    // A light, thin word: its anti-aliased edges are a good part of it, a
    // blurred shadow would be most of it.
    EXPECT_GT(letters, 800) << "the letters do not take every channel";
    EXPECT_LT(faint, any / 4) << "a soft shadow round the letters";

    // The chair stamp fills its cell with a solid shape that takes most of
    // the blue but much less of the red, so it leaves a colour rather than
    // a black glyph, and it has a lighter part (the seat's top).
    const KitPicture &stol = pic("stol.pcx");
    const std::vector<uint8_t> chair = picture_rgb(stol);
    int solid = 0, light = 0, x0 = 16, x1 = -1, y0 = 32, y1 = -1;
    long red = 0, blue = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgb8 p = pixel(chair, 16, x, y);
            if (p.max() > 200) {
                ++solid;
                red += p.r, blue += p.b;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
            light += p.max() > 120 && p.max() < 190;
        }
    // Between the legs and beside the leaning back rest the cell is open.
    EXPECT_GT(solid, 512 / 6) << "the chair is a thin sketch";
    EXPECT_LT(red * 2, blue) << "the chair takes every channel: a black glyph";
    EXPECT_GT(light, 12) << "the chair has one tone";
    EXPECT_LE(x0, 2);
    EXPECT_GE(x1, 13);
    EXPECT_LE(y0, 2);
    EXPECT_GE(y1, 29);
}

// The two backgrounds that swap every 0.4 s are one picture in rich colour,
// the second a near copy of the first: each is saturated, the second a
// little brighter overall but not much (the swap does not flash), and they
// differ pixel by pixel enough to show (the swap reads as a pulse) but
// little on the whole and nowhere by a different picture (not a strobe).
TEST(KitPictures, SwappingBackgroundsPulse) {
    const std::vector<uint8_t> a = picture_rgb(pic("air1.pcx")), b = picture_rgb(pic("air2.pcx"));
    double sat_a = 0, sat_b = 0, diff = 0, luma_a = 0, luma_b = 0;
    int far = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const Rgb8 p = pixel(a, 400, x, y), q = pixel(b, 400, x, y);
            sat_a += p.saturation(), sat_b += q.saturation();
            const int d = std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            diff += d;
            far += d > 3 * 90;
            luma_a += 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
            luma_b += 0.3 * q.r + 0.59 * q.g + 0.11 * q.b;
        }
    const double n = 400.0 * 300.0;
    EXPECT_GT(sat_a / n, 0.4) << "air1 is pale";
    EXPECT_GT(sat_b / n, 0.4) << "air2 is pale";
    EXPECT_GT(diff / (3 * n), 6.0) << "the swap hardly changes the picture";
    EXPECT_LT(diff / (3 * n), 24.0) << "the swap changes the whole picture: a strobe";
    EXPECT_LT(far, int(n / 50)) << "parts of the second picture are another picture";
    EXPECT_GT(luma_b, luma_a) << "the second picture does not glow";
    EXPECT_LT((luma_b - luma_a) / n, 14.0) << "the swap flashes";
}

// Layers added over the frame stay in colour and in place: every text strip
// reaches full strength in a saturated colour; the glow source behind the
// star model is tinted and dim enough that the demo's streaks (which add up
// to several times it) do not burn white; the scroller's letters end clear
// of the frame's bottom edge.
TEST(KitPictures, AddedLayersKeepTheirColour) {
    const KitPicture &korv = pic("korv.pcx");
    const std::vector<uint8_t> strips = picture_rgb(korv);
    for (int s = 0; s < 17; ++s) {
        std::vector<int> bright, lows;
        double sat = 0;
        for (int y = s * 58; y < s * 58 + 58; ++y)
            for (int x = 0; x < 400; ++x) {
                const Rgb8 p = pixel(strips, 400, x, y);
                if (p.max() <= 100) continue;
                bright.push_back(p.max());
                if (p.max() >= 240) lows.push_back(p.min());
                sat += p.saturation();
            }
        ASSERT_FALSE(bright.empty()) << "strip " << s;
        std::sort(bright.begin(), bright.end());
        EXPECT_GE(bright[bright.size() * 9 / 10], 250) << "strip " << s << " is dim";
        EXPECT_GT(sat / double(bright.size()), 0.15) << "strip " << s << " has no colour";
        // The demo fades a strip by taking one amount off every channel: the
        // letters keep every channel high, so that they fade through grey
        // rather than to a dark colour on the night sky.
        std::sort(lows.begin(), lows.end());
        EXPECT_GE(lows[lows.size() / 2], 170) << "strip " << s << " fades dark";
    }

    // The streaks start at the middle pixel, which gets one addition where
    // its neighbours get many: a hot point there keeps it from showing as a
    // dark pinhole; the rest of the glow stays dim.
    const std::vector<uint8_t> glow = picture_rgb(pic("sasin.pcx"));
    int brightest = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (std::hypot(x - 200, y - 150) > 6)
                brightest = std::max(brightest, pixel(glow, 400, x, y).max());
    EXPECT_LE(brightest, 80) << "the streaked glow burns white";
    EXPECT_GE(pixel(glow, 400, 200, 150).min(), 150) << "no hot point where the streaks start";
    const Rgb8 core = pixel(glow, 400, 200, 165);
    EXPECT_GT(core.saturation(), 0.4) << "the glow's core is not tinted";

    const std::vector<uint8_t> scroll = picture_rgb(pic("scroll1.pcx"));
    int lowest = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 2400; ++x)
            if (pixel(scroll, 2400, x, y).max() > 80) lowest = std::max(lowest, y);
    ASSERT_GE(lowest, 0) << "no text";
    EXPECT_LE(lowest, 15) << "the scroller's letters touch the bottom edge";
}

// Scene 10's white wire globe turns in the middle of the frame once the
// drawing has slid to its right half: the drawing darkens the slate there
// well beyond its lines and grid, so the wires stand out.
TEST(KitPictures, DrawingDarkensBehindTheGlobe) {
    const KitPicture &r = pic("ritning.pcx");
    ASSERT_EQ(r.width, 800);
    double behind = 0, elsewhere = 0;
    int n_behind = 0, n_elsewhere = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 800; ++x) {
            const int v = r.pixels[size_t(y) * 800 + x];
            const int dx = x - 600, dy = y - 150;
            if (dx * dx + dy * dy < 90 * 90)
                behind += v, ++n_behind;
            else if (x < 400)
                elsewhere += v, ++n_elsewhere;
        }
    EXPECT_GT(behind / n_behind, 50.0) << "the slate behind the globe is light";
    EXPECT_GT(behind / n_behind, 3.0 * elsewhere / n_elsewhere);
}
