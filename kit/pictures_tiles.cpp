// The small pictures: the hexagon tile mask, the circle tile and the stamp.
#include "kit/kmath.h"
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>

using namespace art;

KitPicture paint_hexagon() {
    // 40 x 40 grey levels subtracted from the frame: a pane of light smoked
    // glass. Tiles sit 40 pixels apart with every other row 35 rows down and
    // 20 across, so a hexagon with its points up and down, corners at
    // (20, 0), (40, 10), (40, 30), (20, 40), (0, 30), (0, 10), tiles the
    // screen; it is inset a little to leave a seam. Whatever is subtracted
    // shows dark, and on a dark sky even a little turns the colour to navy,
    // so the body takes very little and evenly: a toggled tile dims the
    // picture gently. The pane reads by its bevel: a thin rim, strongest
    // along the lower right edges (the bevel's shadowed side) and faint
    // along the upper left (its lit side), with a lighter line just inside
    // the lit edge and a soft sheen band across the upper left.
    const int S = 40;
    const std::vector<Pt> outline = {{20, 0.8f},  {39.2f, 10.4f}, {39.2f, 29.6f},
                                     {20, 39.2f}, {0.8f, 29.6f},  {0.8f, 10.4f}};
    Mask m(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = sd_polygon(px, py, outline);
            const float cover = clamp01(0.5f - d);
            // Which way the nearest edge faces: +1 lower right, -1 upper left.
            const float side = clamp01(0.5f + ((px - 20.0f) + (py - 20.0f)) / 28.0f);
            const float rim = kmath::exp(-kmath::pow((d + 1.0f) / 0.85f, 2.0f));
            const float bevel = kmath::exp(-kmath::pow((d + 2.6f) / 0.9f, 2.0f));
            const float u = (px + py) * 0.70710678f; // across the sheen band
            const float inside = smoothstep(-2.0f, -4.5f, d);
            const float sheen = kmath::exp(-kmath::pow((u - 15.5f) / 3.0f, 2.0f)) * inside;
            const float body = 0.055f;
            const float level =
                body + rim * (0.1f + 0.26f * side) - bevel * 0.05f * (1.0f - side) - 0.035f * sheen;
            m.at(x, y) = cover * std::max(level, 0.0f);
        }
    return index_picture("hexagon.pcx", S, S, mask_bytes(m), grey_palette());
}

KitPicture paint_cirkaa() {
    // 40 x 40, added over the frame: a small star of light, a bright point
    // with four thin rays and a faint halo, black in the corners so the
    // tile's square never shows. The tiles switch on and off at random many
    // times a second; small points of light read as stars twinkling, where
    // large bright shapes would flicker.
    const int S = 40;
    Canvas c(S, S, black);
    Mask rays(S, S), dot(S, S);
    stroke_line(rays, 20.0f, 6.0f, 20.0f, 34.0f, 0.5f);
    stroke_line(rays, 6.0f, 20.0f, 34.0f, 20.0f, 0.5f);
    fill_circle(dot, 20.0f, 20.0f, 1.6f);
    Mask halo(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float r = kmath::hypot(x + 0.5f - 20.0f, y + 0.5f - 20.0f);
            halo.at(x, y) = kmath::exp(-r * r / 40.0f);
            // The rays thin out towards their tips.
            rays.at(x, y) *= kmath::exp(-r / 6.0f);
        }
    c.add(halo, scale(teal, 0.35f));
    c.add(rays, scale(ice, 0.9f));
    c.add(blur(dot, 1), scale(cream, 0.6f));
    c.add(dot, scale(cream, 0.5f));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float r = kmath::hypot(x + 0.5f - 20.0f, y + 0.5f - 20.0f);
            c.at(x, y) = scale(c.at(x, y), 1.0f - smoothstep(15.0f, 19.0f, r));
        }
    return colour_picture("cirkaa.pcx", c, 0xC1u);
}

KitPicture paint_stol() {
    // 16 x 32, subtracted from the frame: a chair seen from the front left
    // and a little above, the view of a catalogue's chair icon that reads
    // at this size: a back rest standing on the seat's back edge, the
    // seat's top as a lozenge and four legs, the back ones thinner and
    // partly behind. Every part takes most of the blue and green but only
    // some of the red, so on the warm backgrounds the chair shows as
    // lacquered red wood rather than a black glyph; the seat's top and the
    // back rest's panel take less, so they show lighter than the frame.
    const int W = 16, H = 32;
    Canvas c(W, H, black);
    // Seat corners: back left, back right, front right, front left.
    const Pt bl{2.0f, 17.0f}, br{10.5f, 14.6f}, fr{14.4f, 18.2f}, fl{5.6f, 21.2f};
    Mask frame = shape(W, H, [&](float x, float y) {
        float d = sd_segment(x, y, bl.x, bl.y, bl.x, 28.4f, 0.7f); // back legs
        d = std::min(d, sd_segment(x, y, br.x, br.y, br.x, 25.6f, 0.6f));
        d = std::min(d, sd_segment(x, y, fl.x, fl.y, fl.x, 31.0f, 0.95f)); // front legs
        d = std::min(d, sd_segment(x, y, fr.x, fr.y, fr.x, 28.8f, 0.95f));
        // The back rest: two posts rising from the back corners and a top
        // rail, leaning back a little.
        d = std::min(d, sd_segment(x, y, bl.x, bl.y, 1.4f, 1.6f, 0.85f));
        d = std::min(d, sd_segment(x, y, br.x, br.y, 10.2f, 0.6f, 0.85f));
        d = std::min(d, sd_segment(x, y, 1.4f, 2.0f, 10.2f, 1.0f, 1.1f));
        // The seat's edge.
        d = std::min(d, sd_polygon(x, y, {bl, fl, fr, br}) - 0.9f);
        return d;
    });
    Mask panel = shape(W, H, [](float x, float y) {
        return sd_polygon(x, y, {{2.6f, 3.8f}, {9.2f, 3.0f}, {9.4f, 13.4f}, {2.9f, 15.6f}});
    });
    Mask top = shape(W, H, [&](float x, float y) {
        return sd_polygon(x, y, {bl, fl, fr, br}) + 0.3f;
    });
    // The stamps are laid side by side as a counter: each chair sits on a
    // dim rounded card that takes a little of every channel, so the row
    // reads as a row of tiles, one added per beat, and not as stray glyphs.
    Mask card =
        shape(W, H, [](float x, float y) { return sd_box(x, y, 8.0f, 16.0f, 7.4f, 15.4f, 3.0f); });
    c.blend(card, Rgb{0.2f, 0.24f, 0.28f});
    c.blend(frame, Rgb{0.34f, 0.8f, 0.95f});
    c.blend(panel, Rgb{0.2f, 0.62f, 0.82f});
    c.blend(top, Rgb{0.1f, 0.42f, 0.64f});
    return colour_picture("stol.pcx", c, 0x570Lu);
}
