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
    // inset a little to leave a seam. The body takes only a little light so
    // the picture behind stays readable; a soft bevel along the rim and a
    // faint inner facet take more, so each pane, and a cluster of them, reads
    // as a honeycomb; a diagonal sheen across the upper left takes less.
    const int S = 40;
    const std::vector<Pt> outline = {{20, 0.8f},  {39.2f, 10.4f}, {39.2f, 29.6f},
                                     {20, 39.2f}, {0.8f, 29.6f},  {0.8f, 10.4f}};
    Mask m(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = sd_polygon(px, py, outline);
            const float cover = clamp01(0.5f - d);
            const float bevel = std::exp(-std::pow((d + 2.0f) / 1.5f, 2.0f));
            const float facet = std::exp(-std::pow((d + 8.5f) / 0.8f, 2.0f));
            const float sheen = std::exp(-std::pow((px * 0.7f + py * 0.7f - 19.0f) / 2.6f, 2.0f)) *
                                smoothstep(-2.0f, -6.0f, d);
            const float body = 0.15f + 0.035f * (1.0f - py / S);
            const float level = body + 0.45f * bevel + 0.09f * facet - 0.07f * sheen;
            m.at(x, y) = cover * level;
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
    // 16 x 32, subtracted from the frame: a chair in side view (tall back,
    // seat, two legs), showing dark with a blue cast since less blue is taken.
    const int W = 16, H = 32;
    Canvas c(W, H, black);
    Mask chair = shape(W, H, [](float x, float y) {
        float d = sd_box(x, y, 4.0f, 9.5f, 1.3f, 8.5f, 0.8f);                // back post
        d = std::min(d, sd_box(x, y, 5.5f, 3.2f, 2.6f, 1.6f, 0.8f));         // top rail
        d = std::min(d, sd_box(x, y, 8.5f, 18.2f, 6.0f, 1.4f, 0.6f));        // seat
        d = std::min(d, sd_segment(x, y, 4.0f, 19.0f, 3.4f, 30.0f, 0.9f));   // back leg
        d = std::min(d, sd_segment(x, y, 13.0f, 19.0f, 13.6f, 30.0f, 0.9f)); // front leg
        d = std::min(d, sd_segment(x, y, 4.0f, 25.0f, 13.3f, 25.0f, 0.45f)); // stretcher
        return d;
    });
    c.blend(chair, Rgb{0.92f, 0.85f, 0.62f});
    return colour_picture("stol.pcx", c, 0x570Lu);
}
