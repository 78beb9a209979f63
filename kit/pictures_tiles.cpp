// The small pictures: the hexagon tile mask, the circle tile and the stamp.
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>

using namespace art;

KitPicture paint_hexagon() {
    // 40 x 40 grey levels subtracted from the frame: a pane of smoked glass.
    // Tiles sit 40 pixels apart with every other row 35 rows down and 20
    // across, so a hexagon with its points up and down, corners at (20, 0),
    // (40, 10), (40, 30), (20, 40), (0, 30), (0, 10), tiles the screen; it is
    // inset a little to leave a seam. Whatever is subtracted shows dark, so
    // the body takes only a little light and the rim is a thin anti-aliased
    // line of moderate strength with a faint shoulder inside it (the glass's
    // thickness). Two diagonal sheen bands over the upper left take less than
    // the body, so the pane seems to catch the light.
    const int S = 40;
    const std::vector<Pt> outline = {{20, 0.8f},  {39.2f, 10.4f}, {39.2f, 29.6f},
                                     {20, 39.2f}, {0.8f, 29.6f},  {0.8f, 10.4f}};
    Mask m(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = sd_polygon(px, py, outline);
            const float cover = clamp01(0.5f - d);
            const float rim = std::exp(-std::pow((d + 1.0f) / 0.9f, 2.0f));
            const float shoulder = std::exp(-std::pow((d + 3.0f) / 1.6f, 2.0f));
            const float u = (px + py) * 0.70710678f; // across the sheen bands
            const float inside = smoothstep(-1.5f, -4.0f, d);
            const float sheen = (std::exp(-std::pow((u - 14.5f) / 2.6f, 2.0f)) +
                                 0.6f * std::exp(-std::pow((u - 20.5f) / 1.0f, 2.0f))) *
                                inside;
            const float body = 0.155f + 0.02f * (py / S);
            const float level = body + 0.26f * rim + 0.05f * shoulder - 0.1f * sheen;
            m.at(x, y) = cover * std::max(level, 0.0f);
        }
    return index_picture("hexagon.pcx", S, S, mask_bytes(m), grey_palette());
}

KitPicture paint_cirkaa() {
    // 40 x 40, added over the frame: a glowing ring with a bright dot in the
    // middle, black in the corners so the tile's square never shows.
    const int S = 40;
    Canvas c(S, S, black);
    Mask ring(S, S), dot(S, S);
    stroke_circle(ring, 20.0f, 20.0f, 13.0f, 2.2f);
    fill_circle(dot, 20.0f, 20.0f, 3.0f);
    c.add(blur(ring, 3), scale(teal, 0.9f));
    c.add(ring, scale(ice, 0.8f));
    c.add(blur(dot, 2), scale(rose, 0.8f));
    c.add(dot, scale(cream, 0.9f));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float r = std::hypot(x + 0.5f - 20.0f, y + 0.5f - 20.0f);
            c.at(x, y) = scale(c.at(x, y), 1.0f - smoothstep(17.0f, 19.5f, r));
        }
    return colour_picture("cirkaa.pcx", c, 0xC1u);
}

KitPicture paint_stol() {
    // 16 x 32, subtracted from the frame: a chair seen from the side, a
    // little from above and from the front, the pictogram's form that reads
    // at this size: a raked back rest on a post that runs down into the rear leg, a
    // thick seat whose top shows, a front leg and a stretcher, the far legs
    // fainter behind. Every part takes most of the blue and green but only
    // some of the red, so on the warm backgrounds the chair shows as
    // lacquered red wood rather than a black glyph, with the seat's top and
    // the far legs lighter.
    const int W = 16, H = 32;
    Canvas c(W, H, black);
    Mask far = shape(W, H, [](float x, float y) {
        float d = sd_segment(x, y, 6.0f, 18.0f, 6.2f, 28.6f, 0.75f);          // far rear leg
        d = std::min(d, sd_segment(x, y, 11.6f, 18.0f, 11.8f, 28.6f, 0.75f)); // far front leg
        return d;
    });
    Mask near = shape(W, H, [](float x, float y) {
        float d = sd_segment(x, y, 2.4f, 1.6f, 3.6f, 30.4f, 1.15f); // back post, rear leg
        // The back rest: a panel that leans back, widest at the top rail.
        d = std::min(d,
                     sd_polygon(x, y, {{1.4f, 1.0f}, {5.2f, 1.6f}, {4.6f, 15.0f}, {2.6f, 15.0f}}));
        d = std::min(d, sd_box(x, y, 8.9f, 18.4f, 6.2f, 1.5f, 0.6f));        // seat
        d = std::min(d, sd_segment(x, y, 13.6f, 19.0f, 13.9f, 30.4f, 1.1f)); // front leg
        d = std::min(d, sd_segment(x, y, 3.6f, 25.2f, 13.6f, 25.2f, 0.55f)); // stretcher
        return d;
    });
    Mask top = shape(W, H, [](float x, float y) {
        // The seat's top, seen from a little above, and the back rest's
        // face: lighter.
        const float seat = sd_box(x, y, 9.4f, 16.4f, 5.6f, 0.8f, 0.4f);
        return std::min(
            seat, sd_polygon(x, y, {{3.4f, 2.6f}, {4.6f, 2.8f}, {4.0f, 12.0f}, {3.4f, 12.0f}}));
    });
    mask_subtract(far, near);
    c.blend(far, Rgb{0.22f, 0.55f, 0.72f});
    c.blend(near, Rgb{0.34f, 0.78f, 0.95f});
    c.blend(top, Rgb{0.12f, 0.42f, 0.66f});
    return colour_picture("stol.pcx", c, 0x570Lu);
}
