// The small pictures: the hexagon tile mask, the circle tile and the stamp.
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>

using namespace art;

KitPicture paint_hexagon() {
    // 40 x 40 grey levels subtracted from the frame. Tiles sit 40 pixels apart
    // with every other row 35 rows down and 20 across, so a hexagon with its
    // points up and down, corners at (20, 0), (40, 10), (40, 30), (20, 40),
    // (0, 30), (0, 10), tiles the screen; it is inset a little to leave a
    // seam. The body darkens evenly, a bevel at the rim more.
    const int S = 40;
    const std::vector<Pt> hexagon = {{20, 0.8f},  {39.2f, 10.4f}, {39.2f, 29.6f},
                                     {20, 39.2f}, {0.8f, 29.6f},  {0.8f, 10.4f}};
    Mask m(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float d = sd_polygon(x + 0.5f, y + 0.5f, hexagon);
            const float cover = clamp01(0.5f - d);
            const float rim = smoothstep(-4.5f, -1.5f, d); // 1 at the edge
            const float shade = 0.4f + 0.28f * rim + 0.08f * (1.0f - (y + 0.5f) / S);
            m.at(x, y) = cover * shade;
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
