// The backgrounds made of pattern and light, the environment map and the
// line drawing.
#include "kit/kmath.h"
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>

using namespace art;

namespace {
const int W = 400, H = 300;
const float kPi = 3.14159265f;

// Rings about (cx, cy) for the two swapping pictures, in two rich colours
// that alternate ring by ring. The second picture is a near copy of the
// first: its rings a little further out and its light a little warmer and
// brighter, so the swap, which the demo makes several times a second, reads
// as the rings breathing and glowing, not as a strobe. Warm rose and amber
// set off the blue bowl; the colours deepen towards the edges and a little
// haze drifts across.
Canvas air(float phase, float glow) {
    Canvas c(W, H);
    const float cx = 150.0f, cy = 160.0f, period = 30.0f;
    c.paint([&](float x, float y) {
        const float r = kmath::hypot(x - cx, y - cy);
        const float band = 0.5f + 0.5f * kmath::cos((r / period - phase) * 2.0f * kPi);
        const float k = smoothstep(0.25f, 0.75f, band);
        const float far = clamp01(r / 260.0f);
        const Rgb deep = mix(hex(0xD8406E), hex(0x8A2A78), far);
        const Rgb light = mix(hex(0xFFC25A), hex(0xF27A4A), far);
        Rgb p = mix(deep, light, k);
        const float haze = smoothstep(0.55f, 0.8f, fbm(x / 80.0f, y / 30.0f, 0xA1Au, 5));
        p = mix(p, cream, haze * 0.18f);
        // The glow lifts the light rings most, the middle more than the edge.
        return mix(p, hex(0xFFE0A0), glow * (0.4f + 0.6f * k) * (1.0f - 0.5f * far));
    });
    vignette(c, 0.3f);
    return c;
}
} // namespace

KitPicture paint_seks() {
    // Deep violet with a six-fold rosette of thin rings (circles of one
    // radius about the points of a hexagonal lattice), brightest in the
    // middle: the additive model and the white curve stand out on it.
    Canvas c(W, H);
    c.paint([](float x, float y) {
        const float r = kmath::hypot(x - 200.0f, y - 150.0f) / 250.0f;
        return gradient({{0.0f, hex(0x2E1F5C)}, {0.6f, night}, {1.0f, ink}}, r);
    });
    Mask rings(W, H);
    const float R = 46.0f;
    for (int q = -4; q <= 4; ++q)
        for (int p = -4; p <= 4; ++p) {
            const float x = 200.0f + R * (p + q * 0.5f), y = 150.0f + R * q * 0.8660254f;
            const float d = kmath::hypot(x - 200.0f, y - 150.0f);
            if (d > 3.2f * R) continue;
            stroke_circle(rings, x, y, R, 1.1f, 1.0f - d / (3.6f * R));
        }
    Mask outer(W, H);
    stroke_circle(outer, 200.0f, 150.0f, 4.0f * R, 1.4f, 0.8f);
    stroke_circle(outer, 200.0f, 150.0f, 4.0f * R + 6.0f, 0.8f, 0.5f);
    c.add(blur(rings, 3), scale(plum, 0.45f));
    c.add(rings, scale(mix(rose, violet, 0.4f), 0.55f));
    c.add(outer, scale(teal, 0.5f));
    grain(c, 0x5E6u, 0.014f);
    vignette(c, 0.4f);
    return colour_picture("seks.pcx", c, 0x5E65u);
}

KitPicture paint_air1() { return colour_picture("air1.pcx", air(0.0f, 0.0f), 0xA1E1u); }
KitPicture paint_air2() { return colour_picture("air2.pcx", air(0.07f, 0.12f), 0xA1E2u); }

KitPicture paint_dsign() {
    // A designer's board: deep blueprint blue with a fine grid, construction
    // circles and lines, and small annotations, all in bright teal and ice,
    // dark enough that bright models stand out on it. A lit strip across
    // rows 158 to 204 holds the logo that scene 8 subtracts there: its dark
    // letters stand on light, edged by the strip's bright rules.
    Canvas c(W, H);
    c.paint([](float x, float y) {
        const Rgb base = gradient({{0.0f, hex(0x16306A)}, {1.0f, hex(0x0C1C48)}}, y / H);
        const float strip = smoothstep(154.0f, 162.0f, y) * (1.0f - smoothstep(200.0f, 208.0f, y)) *
                            smoothstep(40.0f, 80.0f, x) * (1.0f - smoothstep(320.0f, 360.0f, x));
        return mix(base, hex(0x3A78B8), 0.75f * strip) +
               scale(indigo, 0.35f * fbm(x / 70.0f, y / 70.0f, 0xD51u, 4));
    });
    Mask minor(W, H), major(W, H), build(W, H), marks(W, H);
    for (int x = 0; x <= W; x += 10)
        stroke_line(x % 50 ? minor : major, x + 0.5f, 0, x + 0.5f, H, 1.0f);
    for (int y = 0; y <= H; y += 10)
        stroke_line(y % 50 ? minor : major, 0, y + 0.5f, W, y + 0.5f, 1.0f);
    stroke_circle(build, 200.0f, 150.0f, 110.0f, 1.4f);
    stroke_circle(build, 200.0f, 150.0f, 68.0f, 1.0f);
    stroke_circle(build, 310.0f, 150.0f, 42.0f, 1.0f);
    stroke_circle(build, 90.0f, 150.0f, 42.0f, 1.0f);
    stroke_dashed(build, 20.0f, 150.0f, 380.0f, 150.0f, 1.0f, 14.0f, 5.0f, true);
    stroke_dashed(build, 200.0f, 20.0f, 200.0f, 280.0f, 1.0f, 14.0f, 5.0f, true);
    stroke_line(build, 122.0f, 72.0f, 278.0f, 228.0f, 1.0f);
    stroke_line(build, 122.0f, 228.0f, 278.0f, 72.0f, 1.0f);
    stroke_line(marks, 62.0f, 158.5f, 338.0f, 158.5f, 1.0f);
    stroke_line(marks, 62.0f, 203.5f, 338.0f, 203.5f, 1.0f);
    // A hexagon inscribed in the big circle, and dimension ticks.
    std::vector<Pt> hx;
    for (int k = 0; k < 6; ++k)
        hx.push_back({200.0f + 110.0f * kmath::cos(k * kPi / 3.0f),
                      150.0f + 110.0f * kmath::sin(k * kPi / 3.0f)});
    for (int k = 0; k < 6; ++k)
        stroke_line(build, hx[k].x, hx[k].y, hx[(k + 1) % 6].x, hx[(k + 1) % 6].y, 1.0f);
    for (int k = 0; k < 60; ++k) {
        const float a = k * kPi / 30.0f, l = k % 5 ? 4.0f : 9.0f;
        stroke_line(marks, 200.0f + 116.0f * kmath::cos(a), 150.0f + 116.0f * kmath::sin(a),
                    200.0f + (116.0f + l) * kmath::cos(a), 150.0f + (116.0f + l) * kmath::sin(a),
                    1.0f);
    }
    Font f(mono(), 10);
    f.draw(marks, 316.0f, 98.0f, "R 110");
    f.draw(marks, 12.0f, 22.0f, "velmora / board 07");
    f.draw(marks, 300.0f, 288.0f, "scale 1:1");
    f.draw(marks, 60.0f, 206.0f, "r 42");
    c.add(minor, scale(teal, 0.2f));
    c.add(major, scale(teal, 0.42f));
    c.add(blur(build, 2), scale(teal, 0.5f));
    c.add(build, scale(ice, 0.8f));
    c.add(marks, scale(ice, 0.9f));
    grain(c, 0xD516u, 0.012f);
    vignette(c, 0.35f);
    return colour_picture("dsign.pcx", c, 0xD517u);
}

KitPicture paint_rad() {
    // Rays from the middle in alternating dark wedges, darkest at the edges
    // and along the bottom rows where the scroller runs.
    Canvas c(W, H);
    c.paint([](float x, float y) {
        const float dx = x - 200.0f, dy = y - 150.0f;
        const float a = kmath::atan2(dy, dx), r = kmath::hypot(dx, dy);
        const float wedge = smoothstep(-0.6f, 0.6f, kmath::sin(a * 12.0f));
        const float fall = 1.0f - smoothstep(0.0f, 260.0f, r);
        const float grain = fbm(a * 20.0f, r / 40.0f, 0x4A0u, 3);
        Rgb p = mix(ink, mix(night, violet, 0.6f), wedge * (0.25f + 0.5f * fall) + 0.1f * grain);
        p = mix(p, mix(violet, rose, 0.3f), 0.45f * kmath::exp(-r / 70.0f));
        // Quieter towards the bottom rows, where the scroller runs.
        const float bottom = smoothstep(230.0f, 290.0f, y);
        return mix(p, ink, bottom * 0.8f);
    });
    grain(c, 0x4ADu, 0.012f);
    vignette(c, 0.3f);
    return colour_picture("rad.pcx", c, 0x4AD1u);
}

KitPicture paint_sasin() {
    // The light behind the stars: a violet-pink core with a six-petalled
    // halo that thins out to the frame's edges, blue towards them. The demo
    // cuts the stars' silhouettes out of it and streaks it outwards, which
    // adds up to several times its brightness along each ray, so it is
    // painted dim and its core is capped low: the streaked core stays
    // coloured instead of burning white, and the rays reach the edges.
    Canvas c(W, H, black);
    const Rgb core_tint = hex(0xC060F0), halo_tint = hex(0xE05AA0), edge_tint = hex(0x4A78F0);
    c.paint([&](float x, float y) {
        const float dx = x - 200.0f, dy = y - 150.0f;
        const float r = kmath::hypot(dx, dy), a = kmath::atan2(dy, dx);
        const float petals = 0.5f + 0.5f * kmath::cos(6.0f * a);
        const float core = kmath::exp(-r / 22.0f);
        const float halo = kmath::exp(-r / (34.0f + 22.0f * petals));
        const float wide = kmath::exp(-r / (90.0f + 60.0f * petals));
        const float ring = kmath::exp(-kmath::pow((r - 84.0f) / 5.0f, 2.0f));
        Rgb p = scale(core_tint, core * 0.17f) + scale(halo_tint, halo * 0.13f) +
                scale(rose, ring * 0.08f) +
                scale(mix(halo_tint, edge_tint, smoothstep(60.0f, 220.0f, r)), wide * 0.07f);
        return scale(p, 1.0f - smoothstep(200.0f, 250.0f, r));
    });
    Seq s(0x5A51u);
    Mask sparks(W, H);
    for (int i = 0; i < 24; ++i) {
        const float a = s.range(0.0f, 2.0f * kPi), r = s.range(30.0f, 95.0f);
        // Drawn one by one, the brightness first, so that the order is fixed.
        const float value = s.range(0.1f, 0.25f);
        const float radius = s.range(0.6f, 1.3f);
        fill_circle(sparks, 200.0f + r * kmath::cos(a), 150.0f + r * kmath::sin(a), radius, value);
    }
    c.add(sparks, scale(amber, 0.7f));
    // A hot point at the very middle, where the streaks start: the streaks
    // add each pixel's inward neighbours to it, so the middle itself gets
    // only one addition and would show as a dark pinhole in the bright core;
    // this point is bright enough to saturate there and reads as a star.
    Mask hot(W, H);
    for (int y = 140; y < 160; ++y)
        for (int x = 190; x < 210; ++x) {
            const float dx = x - 200.0f, dy = y - 150.0f;
            hot.at(x, y) = kmath::exp(-(dx * dx + dy * dy) / 6.0f);
        }
    c.add(hot, Rgb{0.75f, 0.6f, 0.8f});
    return colour_picture("sasin.pcx", c, 0x5A52u);
}

KitPicture paint_texture() {
    // 256 x 256 environment map with a chrome look. The map is read by
    // surface normal, so its middle faces the viewer and its top the sky: a
    // deep blue zenith brightening to a pale horizon with a hard white line,
    // a dark band of hills just below, then sunlit ground in amber and coral
    // that deepens towards the bottom, and a sun with a wide glow. Bright
    // and dark lie side by side everywhere, so a chrome surface shows its
    // shape from any side.
    const int S = 256;
    Canvas c(S, S);
    const float horizon = 124.0f;
    c.paint([&](float x, float y) {
        if (y < horizon) {
            const float k = y / horizon;
            Rgb sky = gradient({{0.0f, hex(0x0E2A78)},
                                {0.4f, hex(0x2F6FD0)},
                                {0.8f, hex(0x9AD4FF)},
                                {1.0f, hex(0xEAF7FF)}},
                               k);
            const float cloud = smoothstep(0.5f, 0.75f, fbm(x / 36.0f, y / 11.0f, 0x7E1u, 4));
            return mix(sky, white, cloud * (0.35f + 0.4f * k));
        }
        const float k = (y - horizon) / (S - horizon);
        Rgb ground = gradient({{0.0f, hex(0x3A2418)},
                               {0.18f, hex(0xB8642A)},
                               {0.45f, hex(0xF2B15A)},
                               {0.75f, hex(0xD9603E)},
                               {1.0f, hex(0x5C1E2A)}},
                              k);
        const float streak = fbm(x / 24.0f, y / 4.0f, 0x7E2u, 3);
        return mix(ground, cream, 0.25f * smoothstep(0.55f, 0.85f, streak));
    });
    Mask hills = shape(S, S, [&](float x, float y) {
        const float top = horizon - 4.0f - 12.0f * fbm(x / 20.0f, 0.5f, 0x7E4u, 4);
        return std::max(top - y, y - horizon - 1.0f);
    });
    c.blend(hills, hex(0x1A1230));
    Mask line(S, S);
    stroke_line(line, 0.0f, horizon + 1.5f, float(S), horizon + 1.5f, 2.0f);
    c.blend(line, white, 0.9f);
    Mask sun(S, S);
    fill_circle(sun, 176.0f, 60.0f, 9.0f);
    c.add(blur(sun, 22), scale(amber, 1.2f));
    c.add(sun, white);
    return colour_picture("texture.pcx", c, 0x7E3u);
}

KitPicture paint_ritning() {
    // 800 x 300 bytes: how much grey to take from a blue-grey paper. A gear
    // in front view, its section, and a shaft assembly with dimensions and a
    // title block; lines are ink, hatching and the grid lighter.
    const int RW = 800, RH = 300;
    Mask ink_lines(RW, RH), thin(RW, RH), hatch(RW, RH), grid(RW, RH);
    for (int x = 0; x < RW; x += 20) stroke_line(grid, x + 0.5f, 0, x + 0.5f, RH, 1.0f);
    for (int y = 0; y < RH; y += 20) stroke_line(grid, 0, y + 0.5f, RW, y + 0.5f, 1.0f);
    // Border.
    stroke_line(ink_lines, 8, 8, 792, 8, 2.0f);
    stroke_line(ink_lines, 8, 292, 792, 292, 2.0f);
    stroke_line(ink_lines, 8, 8, 8, 292, 2.0f);
    stroke_line(ink_lines, 792, 8, 792, 292, 2.0f);

    // Gear, front view, centred at (150, 150): 16 teeth.
    const float gx = 150.0f, gy = 150.0f, root = 82.0f, tip = 98.0f;
    std::vector<Pt> gear;
    const int teeth = 16;
    for (int k = 0; k < teeth * 4; ++k) {
        const float a = k * 2.0f * kPi / (teeth * 4);
        const float r = (k % 4 == 1 || k % 4 == 2) ? tip : root;
        gear.push_back({gx + r * kmath::cos(a), gy + r * kmath::sin(a)});
    }
    for (size_t k = 0; k < gear.size(); ++k)
        stroke_line(ink_lines, gear[k].x, gear[k].y, gear[(k + 1) % gear.size()].x,
                    gear[(k + 1) % gear.size()].y, 1.6f);
    stroke_circle(ink_lines, gx, gy, 26.0f, 1.6f);
    stroke_circle(ink_lines, gx, gy, 60.0f, 1.2f);
    for (int k = 0; k < 6; ++k) {
        const float a = k * kPi / 3.0f + kPi / 6.0f;
        stroke_circle(ink_lines, gx + 43.0f * kmath::cos(a), gy + 43.0f * kmath::sin(a), 9.0f,
                      1.2f);
    }
    stroke_circle(thin, gx, gy, 90.0f, 0.8f); // pitch circle
    stroke_circle(thin, gx, gy, 43.0f, 0.8f);
    stroke_dashed(thin, gx - 115, gy, gx + 115, gy, 0.8f, 16, 4, true);
    stroke_dashed(thin, gx, gy - 115, gx, gy + 115, 0.8f, 16, 4, true);
    // Keyway.
    fill_polygon(ink_lines,
                 {{gx - 5, gy - 30}, {gx + 5, gy - 30}, {gx + 5, gy - 25}, {gx - 5, gy - 25}},
                 0.6f);

    // Section of the gear at x 300..360: rim, web and hub, hatched.
    auto hatched_box = [&](float x0, float y0, float x1, float y1) {
        stroke_line(ink_lines, x0, y0, x1, y0, 1.6f);
        stroke_line(ink_lines, x1, y0, x1, y1, 1.6f);
        stroke_line(ink_lines, x1, y1, x0, y1, 1.6f);
        stroke_line(ink_lines, x0, y1, x0, y0, 1.6f);
        Mask box = shape(RW, RH, [=](float x, float y) {
            return sd_box(x, y, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2);
        });
        Mask lines(RW, RH);
        for (float k = -300; k < 300; k += 6)
            stroke_line(lines, x0 + k, y1, x0 + k + (y1 - y0), y0, 0.8f);
        mask_intersect(lines, box);
        mask_union(hatch, lines);
    };
    hatched_box(300, 52, 340, 68);   // rim top
    hatched_box(300, 232, 340, 248); // rim bottom
    hatched_box(314, 68, 326, 124);  // web
    hatched_box(314, 176, 326, 232);
    hatched_box(296, 124, 344, 176); // hub (bore left white)
    stroke_dashed(thin, 280, 150, 365, 150, 0.8f, 16, 4, true);
    // Dimension: overall height with arrows.
    auto dimension_v = [&](float x, float y0, float y1) {
        stroke_line(thin, x, y0, x, y1, 0.8f);
        fill_polygon(ink_lines, {{x, y0}, {x - 3, y0 + 9}, {x + 3, y0 + 9}}, 0.8f);
        fill_polygon(ink_lines, {{x, y1}, {x - 3, y1 - 9}, {x + 3, y1 - 9}}, 0.8f);
    };
    dimension_v(375, 52, 248);
    stroke_line(thin, 342, 52, 380, 52, 0.8f);
    stroke_line(thin, 342, 248, 380, 248, 0.8f);

    // Shaft assembly at x 430..760: shaft, two bearings, the gear between.
    stroke_line(ink_lines, 430, 138, 760, 138, 1.6f);
    stroke_line(ink_lines, 430, 162, 760, 162, 1.6f);
    stroke_line(ink_lines, 430, 138, 430, 162, 1.6f);
    stroke_line(ink_lines, 760, 138, 760, 162, 1.6f);
    stroke_dashed(thin, 420, 150, 775, 150, 0.8f, 16, 4, true);
    for (float bx : {480.0f, 700.0f}) {
        hatched_box(bx - 18, 112, bx + 18, 138);
        hatched_box(bx - 18, 162, bx + 18, 188);
        stroke_circle(ink_lines, bx, 125, 6.0f, 1.0f);
        stroke_circle(ink_lines, bx, 175, 6.0f, 1.0f);
    }
    hatched_box(575, 60, 605, 138);
    hatched_box(575, 162, 605, 240);
    // Leader lines with balloons.
    Font f(mono(), 11), fb(mono_bold(), 13);
    const struct {
        float x, y, bx, by;
        const char *n;
    } balloons[] = {{480, 112, 470, 60, "1"},
                    {590, 70, 540, 36, "2"},
                    {700, 188, 720, 240, "3"},
                    {745, 150, 765, 100, "4"}};
    for (const auto &b : balloons) {
        stroke_line(thin, b.x, b.y, b.bx, b.by, 0.8f);
        stroke_circle(ink_lines, b.bx, b.by, 9.0f, 1.2f);
        fb.draw(ink_lines, b.bx - 4.0f, int(b.by + 5.0f), b.n);
    }
    // Title block, in the top row over the assembly: the scene's red ring
    // sweeps through the lower part of the frame as the camera comes in.
    {
        const float bx0 = kRitningTitleBlock.x0, by0 = kRitningTitleBlock.y0;
        const float bx1 = kRitningTitleBlock.x1, by1 = kRitningTitleBlock.y1;
        const float mid = (by0 + by1) / 2;
        Font fs(mono(), 10);
        stroke_line(ink_lines, bx0, by0, bx1, by0, 1.6f);
        stroke_line(ink_lines, bx0, by1, bx1, by1, 1.6f);
        stroke_line(ink_lines, bx0, by0, bx0, by1, 1.6f);
        stroke_line(ink_lines, bx1, by0, bx1, by1, 1.6f);
        stroke_line(thin, bx0, mid, bx1, mid, 0.8f);
        fb.draw(ink_lines, bx0 + 6, int(mid) - 2, "VELMORA");
        f.draw(thin, bx1 - 24, int(mid) - 3, "10");
        fs.draw(ink_lines, bx0 + 6, int(by1) - 3, "gear and shaft");
    }
    f.draw(thin, 20, 30, "A");
    f.draw(thin, 300, 40, "section A-A");
    f.draw(thin, 381, 154, "196");
    f.draw(thin, 40, 270, "16 teeth, module 12");

    // A detail circle drawn as a shaded disc round the middle of the
    // assembly: the frame's centre once the drawing has slid to its right
    // half, where the white wire globe of the scene turns, so that its wires
    // stand out against a darker slate.
    const float dcx = 600.0f, dcy = 150.0f, dr = 112.0f;
    const Mask panel =
        shape(RW, RH, [=](float x, float y) { return sd_circle(x, y, dcx, dcy, dr); });
    stroke_circle(ink_lines, dcx, dcy, dr + 3.0f, 1.4f);
    stroke_dashed(thin, dcx - dr - 10.0f, dcy - dr - 10.0f, dcx - dr * 0.72f, dcy - dr * 0.72f,
                  0.8f, 6, 3, false);
    f.draw(thin, dcx - dr - 14.0f, int(dcy - dr - 14.0f), "B");

    std::vector<uint8_t> bytes(size_t(RW) * RH);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const float v = panel.v[i] * 62.0f + std::max({ink_lines.v[i] * 125.0f, thin.v[i] * 95.0f,
                                                       hatch.v[i] * 70.0f, grid.v[i] * 14.0f});
        bytes[i] = uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
    }
    // The palette shows each byte as the demo does: the paper colour with
    // that much grey taken away.
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i) {
        pal[i * 3] = uint8_t(std::max(0, 100 - i));
        pal[i * 3 + 1] = uint8_t(std::max(0, 120 - i));
        pal[i * 3 + 2] = uint8_t(std::max(0, 135 - i));
    }
    return index_picture("ritning.pcx", RW, RH, std::move(bytes), pal);
}
