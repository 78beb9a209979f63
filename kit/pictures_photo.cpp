// The painted "photographs" and their masks: the tree, the car and the
// sunset. Each picture and its mask come from one shape, so the mask is 255
// exactly where the picture shows the foreground.
#include "kit/kmath.h"
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>

using namespace art;

namespace {

const int W = 400, H = 300;

// A mask made binary: 255 where coverage is at least one half, else 0.
std::vector<uint8_t> binary(const Mask &m) {
    std::vector<uint8_t> out(m.v.size());
    for (size_t i = 0; i < m.v.size(); ++i) out[i] = m.v[i] >= 0.5f ? 255 : 0;
    return out;
}

// ---- The tree ------------------------------------------------------------

struct Limb {
    float ax, ay, bx, by, w0, w1;
};
struct Clump {
    float x, y, r;
};

void grow(std::vector<Limb> &limbs, std::vector<Clump> &clumps, Seq &s, float x, float y,
          float angle, float len, float width, int depth) {
    const float ex = x + kmath::cos(angle) * len, ey = y - kmath::sin(angle) * len;
    limbs.push_back({x, y, ex, ey, width, width * 0.68f});
    if (depth == 0) {
        clumps.push_back({ex, ey, s.range(13.0f, 21.0f)});
        return;
    }
    if (depth <= 3) clumps.push_back({ex, ey, s.range(14.0f, 22.0f)});
    if (depth <= 2) clumps.push_back({(x + ex) * 0.5f, (y + ey) * 0.5f, s.range(12.0f, 18.0f)});
    const int n = s.uniform() < 0.3f ? 3 : 2;
    for (int k = 0; k < n; ++k) {
        const float spread = n == 3 ? (k - 1) * 0.55f : (k ? 0.42f : -0.42f);
        // Two draws in one argument list would come in an order the language
        // leaves to the compiler: the length is drawn first, then the turn.
        const float stretch = s.range(0.66f, 0.8f);
        const float turn = s.range(-0.2f, 0.2f);
        grow(limbs, clumps, s, ex, ey, angle + spread + turn, len * stretch, width * 0.68f,
             depth - 1);
    }
}

struct Tree {
    Mask wood, leaves, ground, all;
    Mask leaf_light; // 0..1: how much each leaf pixel faces the low sun
};

Tree grow_tree() {
    std::vector<Limb> limbs;
    std::vector<Clump> clumps;
    Seq s(0x7BEEu);
    // The trunk stands on the right; the crown spreads over the top, and one
    // long low bough reaches across the middle of the frame, where the
    // scene's objects turn behind it.
    limbs.push_back({318, 310, 306, 205, 34, 25});
    limbs.push_back({306, 205, 298, 150, 25, 19});
    grow(limbs, clumps, s, 298, 150, 2.05f, 66, 15, 4);
    grow(limbs, clumps, s, 300, 160, 1.15f, 62, 12, 4);
    grow(limbs, clumps, s, 308, 224, 3.05f, 86, 10, 2);
    Tree t{Mask(W, H), Mask(W, H), Mask(W, H), Mask(W, H), Mask(W, H)};
    for (const Limb &l : limbs) {
        // A tapered limb as a chain of short capsules.
        const int steps = 8;
        for (int i = 0; i < steps; ++i) {
            const float a = float(i) / steps, b = float(i + 1) / steps;
            const float w = l.w0 + (l.w1 - l.w0) * (a + b) * 0.5f;
            stroke_line(t.wood, l.ax + (l.bx - l.ax) * a, l.ay + (l.by - l.ay) * a,
                        l.ax + (l.bx - l.ax) * b, l.ay + (l.by - l.ay) * b, w);
        }
    }
    // Leaves: each clump is a loose mass of a few lobes, wider than tall and
    // scattered round its centre, so the crown reads as irregular foliage
    // rather than a row of balls; the union has a ragged edge, torn finer
    // where single sprays of leaves stick out.
    struct Lobe {
        float x, y, r;
    };
    std::vector<Lobe> lobes;
    Seq ls(0x1EA5u);
    for (const Clump &c : clumps) {
        lobes.push_back({c.x, c.y, 0.7f * c.r});
        for (int k = 0; k < 4; ++k) {
            const float a = ls.range(0.0f, 2.0f * 3.14159265f);
            const float dist = c.r * ls.range(0.35f, 0.8f);
            const float r = c.r * ls.range(0.42f, 0.66f);
            lobes.push_back({c.x + 1.3f * dist * kmath::cos(a), c.y + 0.8f * dist * kmath::sin(a), r});
        }
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            float d = 1e9f;
            const Lobe *near = nullptr;
            for (const Lobe &l : lobes) {
                const float e = kmath::hypot((px - l.x) / 1.3f, py - l.y) - l.r;
                if (e < d) d = e, near = &l;
            }
            if (d > 14.0f) continue;
            // Each lobe is a mass lit from the upper right, darker under it.
            const float nx = (px - near->x) / (1.3f * near->r), ny = (py - near->y) / near->r;
            t.leaf_light.at(x, y) = clamp01(0.3f + 0.45f * (nx * 0.7f - ny * 0.7f) +
                                            0.25f * smoothstep(-0.2f, -1.0f, d / near->r));
            d += (fbm(px / 7.0f, py / 7.0f, 0x1EAFu, 3) - 0.5f) * 18.0f +
                 (value_noise(px / 2.2f, py / 2.2f, 0x1EB0u) - 0.5f) * 7.0f;
            t.leaves.at(x, y) = clamp01(0.5f - d);
        }
    // Tall grass along the bottom edge, in front of everything.
    t.ground = shape(W, H, [](float x, float y) {
        const float blades =
            5.0f * std::fabs(kmath::sin(x * 0.9f)) * fbm(x / 3.0f, 0.0f, 0x6A55u, 2);
        const float top = 282.0f - 8.0f * fbm(x / 40.0f, 3.0f, 0x6A56u, 3) - blades;
        return top - y;
    });
    t.all = t.wood;
    mask_union(t.all, t.leaves);
    mask_union(t.all, t.ground);
    return t;
}

// ---- The car -------------------------------------------------------------

const float kWheelY = 256.0f, kWheelR = 26.0f, kWheelA = 104.0f, kWheelB = 298.0f;

float car_body_sd(float x, float y) {
    static const std::vector<Pt> body = {{40, 248},  {44, 222},  {62, 212},  {124, 205}, {154, 177},
                                         {178, 170}, {262, 170}, {290, 178}, {320, 204}, {352, 211},
                                         {363, 226}, {361, 248}, {350, 256}, {52, 256}};
    float d = sd_polygon(x, y, body) - 3.0f;
    // Wheel arches.
    d = std::max(d, -sd_circle(x, y, kWheelA, kWheelY, kWheelR + 5.0f));
    d = std::max(d, -sd_circle(x, y, kWheelB, kWheelY, kWheelR + 5.0f));
    return d;
}

// What the eye reads as the car without the body: the dark wheel wells
// inside the arches, down to the sill, and the shadowed gap under the car
// from the sill to the road, its ends tucked behind the tyres and bumpers.
float car_underside_sd(float x, float y) {
    const float sill = 259.0f;
    // From under the bumpers (the body hides its top) to the road, narrowing a
    // little towards it.
    static const std::vector<Pt> gap = {{41, 246}, {362, 246}, {356, 279}, {50, 279}};
    float d = sd_polygon(x, y, gap);
    for (float wx : {kWheelA, kWheelB})
        d = std::min(d, std::max(sd_circle(x, y, wx, kWheelY, kWheelR + 5.0f), y - sill));
    return d;
}

// The car's whole silhouette: body, wheel wells, the gap under it and the
// tyres. The mask is exactly this, so nothing behind the car shows through
// any part of it.
float car_sd(float x, float y) {
    float d = std::min(car_body_sd(x, y), car_underside_sd(x, y));
    d = std::min(d, sd_circle(x, y, kWheelA, kWheelY, kWheelR));
    d = std::min(d, sd_circle(x, y, kWheelB, kWheelY, kWheelR));
    return d;
}

// ---- The sunset ----------------------------------------------------------

// The sea's horizon lies low in the frame: the sun sinks to it in scene 11
// only near the end, and still shows as a glowing dome on the water while
// its red fades (its path reaches the bottom of the frame, x about 200).
const float kHorizon = 292.0f;

// Where the sun of scene 11 crosses row y on its way down: the scene moves
// it along x = 100 sin(u / 2) + 100, y = 150 - 150 cos u.
float sun_path_x(float y) {
    const float u = kmath::acos(std::clamp((150.0f - y) / 150.0f, -1.0f, 1.0f));
    return 100.0f * kmath::sin(0.5f * u) + 100.0f;
}

// Top edge of the land: a hill on the left falling to the sea before
// x = 155 and a headland on the right rising from the sea after x = 245:
// the sun goes down in the open water between them.
float hill_top(float x) {
    return 226.0f + 0.0026f * (x - 4.0f) * (x - 4.0f) + 9.0f * fbm(x / 30.0f, 1.0f, 0x5111u, 4);
}
float head_top(float x) {
    return 212.0f + (kHorizon + 6.0f - 212.0f) * smoothstep(330.0f, 236.0f, x) +
           7.0f * fbm(x / 25.0f, 2.0f, 0x5112u, 4);
}

// Land and sea in front of the sky, with pines on the headland.
Mask sunset_land() {
    Mask m = shape(W, H, [](float x, float y) {
        float d = kHorizon - y; // sea
        d = std::min(d, hill_top(x) - y);
        d = std::min(d, head_top(x) - y);
        return d;
    });
    Seq s(0x914Eu);
    for (int i = 0; i < 9; ++i) {
        const float x = s.range(318.0f, 398.0f), h = s.range(20.0f, 40.0f);
        const float base = head_top(x) + 6.0f;
        std::vector<Pt> pine;
        const int tiers = 4;
        pine.push_back({x, base - h});
        for (int k = 1; k <= tiers; ++k)
            pine.push_back({x + 3.0f + 3.2f * k, base - h + h * k / tiers});
        for (int k = tiers; k >= 1; --k)
            pine.push_back({x - 3.0f - 3.2f * k, base - h + h * k / tiers});
        fill_polygon(m, pine);
    }
    return m;
}

// The tree is grown once and shared by the picture and its mask.
const Tree &make_tree() {
    static const Tree tree = grow_tree();
    return tree;
}

} // namespace

KitPicture paint_traed() {
    const Tree &t = make_tree();
    Canvas c(W, H);
    const float horizon = 236.0f;
    c.paint([&](float x, float y) {
        if (y < horizon) {
            Rgb sky = gradient({{0.0f, indigo}, {0.45f, violet}, {0.75f, rose}, {1.0f, amber}},
                               y / horizon);
            // Soft, lit clouds.
            const float n = fbm(x / 90.0f, y / 22.0f, 0xC10Du, 5);
            const float cloud = smoothstep(0.52f, 0.75f, n) * (0.4f + 0.6f * y / horizon);
            return mix(sky, mix(coral, cream, 0.3f), cloud * 0.35f);
        }
        const float k = (y - horizon) / (H - horizon);
        const Rgb field = gradient({{0.0f, hex(0x3A4A5A)}, {1.0f, hex(0x14202A)}}, k);
        return field + scale(amber, 0.08f * (1.0f - k) * fbm(x / 8.0f, y / 2.0f, 0xF1E1u, 3));
    });
    // Far hills on the horizon.
    Mask hills = shape(W, H, [&](float x, float y) {
        return horizon - 14.0f * fbm(x / 60.0f, 0.0f, 0x4111u, 4) - 4.0f - y;
    });
    c.blend(hills, mix(violet, rose, 0.25f), 0.85f);

    // The tree: dark against the sky, a warm rim where the low sun catches it
    // from the right, leaf texture from noise.
    const Rgb bark = hex(0x1C1620), leaf_dark = hex(0x121C22), leaf_lit = hex(0x5A7048);
    c.blend(t.wood, [&](float x, float y) {
        return mix(bark, hex(0x3A2A30), 0.5f * fbm(x / 3.0f, y / 14.0f, 0xBA4Cu, 3));
    });
    c.blend(t.leaves, [&](float x, float y) {
        const float n = fbm(x / 3.0f, y / 3.0f, 0x1EA1u, 3);
        const float ball = t.leaf_light.at(int(x), int(y));
        const float light = clamp01(ball * 0.9f + (n - 0.5f) * 0.9f);
        return mix(leaf_dark, leaf_lit, light);
    });
    Mask rim = t.all;
    mask_subtract(rim, shifted(t.all, 2, 1));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) rim.at(x, y) *= 1.0f - clamp01((y - 120.0f) / 160.0f);
    c.blend(blur(rim, 1), coral, 0.7f);
    c.blend(t.ground, [&](float x, float y) {
        return mix(hex(0x0E1418), hex(0x22302C), fbm(x / 2.0f, y / 9.0f, 0x64A5u, 3));
    });
    grain(c, 0x72EEu, 0.015f);
    vignette(c, 0.3f);
    return colour_picture("traed.pcx", c, 0x72EDu);
}

KitPicture paint_traedzb() {
    const Tree &t = make_tree();
    return index_picture("traedzb.pcx", W, H, binary(t.all), grey_palette());
}

KitPicture paint_bil() {
    Canvas c(W, H);
    const float curb = 236.0f;
    c.paint([&](float x, float y) {
        if (y < curb) {
            return gradient({{0.0f, ink}, {0.5f, night}, {0.85f, violet}, {1.0f, plum}}, y / curb);
        }
        // Wet road: dark with long horizontal reflections.
        const float k = (y - curb) / (H - curb);
        const Rgb road = mix(hex(0x221A30), hex(0x0E0C16), k);
        const float streak = smoothstep(0.55f, 0.8f, fbm(x / 120.0f, y / 1.6f, 0x40ADu, 4));
        return road + scale(rose, 0.18f * streak * (1.0f - k));
    });
    // Skyline: blocks of towers with lit windows.
    Seq s(0xC17Eu);
    Mask towers(W, H), windows(W, H);
    for (float x = -10.0f; x < W;) {
        const float w = s.range(22.0f, 48.0f), top = s.range(110.0f, 200.0f);
        fill_polygon(towers, {{x, top}, {x + w, top}, {x + w, curb}, {x, curb}});
        for (float wy = top + 6.0f; wy < curb - 6.0f; wy += 7.0f)
            for (float wx = x + 4.0f; wx < x + w - 4.0f; wx += 6.0f)
                if (s.uniform() < 0.33f)
                    fill_polygon(
                        windows,
                        {{wx, wy}, {wx + 2.5f, wy}, {wx + 2.5f, wy + 3.0f}, {wx, wy + 3.0f}},
                        s.range(0.4f, 1.0f));
        x += w + s.range(-4.0f, 6.0f);
    }
    c.blend(towers, [&](float, float y) {
        return mix(hex(0x15122A), hex(0x2A1E44), (y - 110.0f) / 126.0f);
    });
    c.add(windows, scale(amber, 0.8f));
    c.add(blur(windows, 3), scale(coral, 0.35f));
    // Street lamps with haloes.
    Mask posts(W, H), lamps(W, H);
    for (int i = 0; i < 3; ++i) {
        const float x = 30.0f + i * 170.0f;
        stroke_line(posts, x, 120.0f, x, curb, 2.5f);
        stroke_line(posts, x, 121.0f, x + 14.0f, 116.0f, 2.0f);
        fill_circle(lamps, x + 15.0f, 118.0f, 3.5f);
    }
    c.blend(posts, hex(0x0B0A14));
    c.add(blur(lamps, 14), scale(amber, 0.9f));
    c.add(lamps, cream);
    // Curb line.
    Mask kerb(W, H);
    stroke_line(kerb, 0.0f, curb + 1.0f, float(W), curb + 1.0f, 2.0f);
    c.blend(kerb, hex(0x3B2E50));

    // The car: shadow, then body, windows, wheels, lights.
    Mask shadow = shape(
        W, H, [](float x, float y) { return sd_box(x, y, 201.0f, 282.0f, 170.0f, 3.0f, 3.0f); });
    c.blend(blur(shadow, 6), black, 0.8f);
    // Wheel wells and the gap under the sill: near black, a little lighter
    // towards the road where the street's glow reaches in.
    c.blend(shape(W, H, car_underside_sd), [&](float, float y) {
        return mix(hex(0x07060C), hex(0x15111E), clamp01((y - 240.0f) / 40.0f));
    });
    Mask body = shape(W, H, car_body_sd);
    c.blend(body, [&](float x, float y) {
        const float k = clamp01((y - 170.0f) / 90.0f);
        Rgb paint = gradient(
            {{0.0f, rose}, {0.35f, hex(0xB03A68)}, {0.5f, plum}, {1.0f, hex(0x3A1636)}}, k);
        // Reflection of the street lights moving along the flank.
        paint = paint +
                scale(amber, 0.25f * smoothstep(0.6f, 0.85f, fbm(x / 40.0f, y / 6.0f, 0xCA4u, 3)));
        return paint;
    });
    Mask shoulder(W, H);
    stroke_line(shoulder, 60.0f, 214.0f, 348.0f, 214.0f, 1.5f);
    c.blend(shoulder, cream, 0.75f);
    Mask glass(W, H);
    fill_polygon(glass, {{160, 181}, {180, 176}, {222, 176}, {222, 204}, {140, 205}});
    fill_polygon(glass, {{228, 176}, {260, 176}, {284, 184}, {304, 204}, {228, 204}});
    c.blend(glass, [&](float x, float y) {
        const float k = clamp01((y - 176.0f) / 28.0f);
        const float sheen =
            smoothstep(0.45f, 0.55f, std::fmod((x - y * 0.8f) / 60.0f + 10.0f, 1.0f));
        return mix(mix(ice, violet, k), cream, sheen * 0.35f);
    });
    for (float wx : {kWheelA, kWheelB}) {
        Mask tyre(W, H), hub(W, H), spokes(W, H);
        fill_circle(tyre, wx, kWheelY, kWheelR);
        fill_circle(hub, wx, kWheelY, 15.0f);
        for (int k = 0; k < 5; ++k) {
            const float a = k * 1.2566f + 0.3f;
            stroke_line(spokes, wx, kWheelY, wx + 12.0f * kmath::cos(a),
                        kWheelY + 12.0f * kmath::sin(a), 2.5f);
        }
        c.blend(tyre, hex(0x0C0B10));
        c.blend(hub, [&](float, float y) {
            return mix(cream, hex(0x6A6078), (y - kWheelY + 15.0f) / 30.0f);
        });
        c.blend(spokes, hex(0x403850));
    }
    Mask head(W, H), tail(W, H);
    fill_polygon(head, {{348, 216}, {361, 219}, {362, 228}, {350, 227}});
    fill_polygon(tail, {{41, 222}, {50, 219}, {50, 230}, {41, 231}});
    c.add(blur(head, 10), scale(amber, 1.0f));
    c.blend(head, cream);
    c.add(blur(tail, 8), scale(rose, 0.9f));
    c.blend(tail, rose);
    grain(c, 0xB11u, 0.012f);
    vignette(c, 0.3f);
    return colour_picture("bil.pcx", c, 0xB1Lu);
}

std::vector<bool> painted_car() {
    const Mask car = shape(W, H, car_sd);
    std::vector<bool> out(car.v.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = car.v[i] >= 0.5f;
    return out;
}

KitPicture paint_bilzb() {
    Mask car = shape(W, H, car_sd);
    return index_picture("bilzb.pcx", W, H, binary(car), grey_palette());
}

// How much of the sky at (x, y) thin cloud bands cover, 0 to 1: long, low
// bands of a few rows each, most of them in the high and middle sky, none in
// the last rows over the sea where the sun sets. Both sunset pictures take
// them: the photograph shows them, the mask hides the sun behind them, so the
// sun's streaks break into rays through the gaps between the bands. Their
// lit edges fade out in the high sky, which goes dark first.
float sunset_cloud(float x, float y) {
    const float n = fbm(x / 90.0f, y / 6.0f, 0x5C1Du, 5);
    const float open = 1.0f - smoothstep(kHorizon - 90.0f, kHorizon - 50.0f, y);
    // Denser about the sun's way down, where they make its rays.
    const float near = kmath::exp(-kmath::pow((x - sun_path_x(y)) / 70.0f, 2.0f));
    const float from = 0.57f - 0.09f * near;
    return smoothstep(from, from + 0.09f, n) * open;
}

KitPicture paint_solned2() {
    // Where the sun meets the sea; the afterglow around it is the brightest
    // part of the sky, so it is the last to go when the scene darkens the
    // landscape and it shrinks towards the sun as it fades.
    const float gx = 200.0f, gy = kHorizon;
    Canvas c(W, H);
    c.paint([&](float x, float y) {
        if (y < kHorizon) {
            const float k = y / kHorizon;
            // Painted light: the scene darkens every channel by the same
            // amount as it goes on, so each colour keeps its strongest
            // channel longest. The high sky is a bright blue that deepens
            // to night, the low sky a gold that turns red, then dark.
            Rgb sky = gradient({{0.0f, hex(0x4A6AD8)},
                                {0.3f, hex(0x7E78E6)},
                                {0.55f, hex(0xE08CC0)},
                                {0.74f, hex(0xFF9A7A)},
                                {0.88f, hex(0xFFBE70)},
                                {1.0f, hex(0xFFE09A)}},
                               k);
            // The afterglow, wide and low (its hot core is added last).
            const float dx = (x - gx) / 230.0f, dy = (y - gy) / 95.0f;
            sky = sky + scale(Rgb{0.55f, 0.1f, 0.0f}, kmath::exp(-(dx * dx + dy * dy) * 2.2f));
            // A faint thin line of light along the sun's way down through the
            // low sky, broken by the cloud bands: the sun's streaks start
            // from its middle, which they leave darker than its rim, and this
            // fills that point in where the sky behind it is not bright
            // enough to hide it.
            const float px = sun_path_x(y);
            const float pillar =
                kmath::exp(-kmath::pow((x - px) / 3.0f, 2.0f)) * smoothstep(160.0f, 185.0f, y) *
                (1.0f - smoothstep(235.0f, 260.0f, y)) * (1.0f - sunset_cloud(x, y));
            sky = sky + scale(Rgb{0.09f, 0.13f, 0.06f}, pillar);
            // The cloud bands: dusky bodies that stand dark against the sun,
            // their lower edges lit pink to cream.
            const float cloud = sunset_cloud(x, y);
            const float edge = clamp01(sunset_cloud(x, y - 1.5f) - sunset_cloud(x, y + 1.5f));
            sky = mix(sky, mix(hex(0x5A3C78), hex(0xB0587A), k), 0.5f * cloud);
            return sky + scale(mix(hex(0xFFC8B4), cream, k), 0.4f * k * edge);
        }
        // Sea: the sky's colours darker, a path of glitter under the sunset point.
        const float k = (y - kHorizon) / (H - kHorizon);
        Rgb sea = gradient({{0.0f, hex(0xF0A070)}, {0.35f, hex(0xD07088)}, {1.0f, plum}}, k);
        const float ripple = fbm(x / 30.0f, y / 1.2f, 0x5EAu, 4);
        const float path = kmath::exp(-kmath::pow((x - gx) / (22.0f + 40.0f * k), 2.0f));
        sea = sea + scale(cream, path * smoothstep(0.45f, 0.7f, ripple) * (1.0f - 0.4f * k));
        return sea + scale(violet, 0.15f * (ripple - 0.5f));
    });
    const Mask land = sunset_land();
    // Land above the horizon is painted as silhouettes; below it the sea
    // mirrors them, broken up by the ripples.
    Mask sil = land, mirror(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (y > int(kHorizon)) sil.at(x, y) = 0.0f;
            const int my = int(2.0f * kHorizon) - y;
            if (y > int(kHorizon) && my >= 0) {
                const int wob =
                    int(std::lround(3.0f * (value_noise(x / 6.0f, y / 1.3f, 0x3E1u) - 0.5f) *
                                    (y - kHorizon) / 20.0f));
                mirror.at(x, y) = land.at(std::clamp(x + wob, 0, W - 1), my) *
                                  (1.0f - 0.5f * smoothstep(kHorizon, float(H), float(y)));
            }
        }
    c.blend(sil, [&](float x, float y) {
        return mix(hex(0x1A1030), hex(0x2E1838),
                   clamp01((y - kHorizon + 80.0f) / 80.0f) * fbm(x / 6.0f, y / 6.0f, 0x1A4Du, 3));
    });
    c.blend(mirror, hex(0x1E1232), 0.75f);
    // A warm rim where the slopes face the sunset point, fading with distance.
    Mask rim(W, H);
    for (int y = 2; y < H; ++y)
        for (int x = 3; x < W - 3; ++x) {
            const float side = x < gx ? sil.at(x + 3, y) : sil.at(x - 3, y);
            const float edge = sil.at(x, y) * (1.0f - std::min(side, sil.at(x, y - 2)));
            rim.at(x, y) = edge * kmath::exp(-kmath::hypot(x - gx, y - gy) / 140.0f);
        }
    c.blend(blur(rim, 1), mix(coral, amber, 0.4f));
    // Birds: three small wings.
    Mask birds(W, H);
    for (auto [bx, by, s] :
         {std::tuple{250.0f, 90.0f, 6.0f}, {268.0f, 82.0f, 4.5f}, {236.0f, 100.0f, 4.0f}}) {
        stroke_line(birds, bx - s, by - s * 0.4f, bx, by, 1.1f);
        stroke_line(birds, bx, by, bx + s, by - s * 0.5f, 1.1f);
    }
    c.blend(birds, hex(0x1A1030), 0.9f);
    grain(c, 0x50Eu, 0.012f);
    vignette(c, 0.15f);
    // The afterglow's core over the sunset point, on sky and sea but not on
    // the land, after the vignette so that it stays at full strength.
    Mask core(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = (x + 0.5f - gx) / 220.0f, dy = (y + 0.5f - gy) / 80.0f;
            core.at(x, y) = kmath::exp(-(dx * dx + dy * dy) * 2.0f) * (1.0f - sil.at(x, y));
        }
    c.add(core, Rgb{1.0f, 0.12f, 0.0f});
    return colour_picture("solned2.pcx", c, 0x50E2u);
}

KitPicture paint_solned() {
    // White where the land, the sea and the cloud bands hide the sun, black
    // in the open sky. The
    // sun is subtracted by this, so the edge is soft only by one pixel. The
    // water right under the sunset point stays open: there the sun's glow
    // shows as its own reflection while it sinks the last few rows, and its
    // core keeps feeding the rays until its colour is gone.
    Mask land = sunset_land();
    for (int y = int(kHorizon) + 1; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float d = (x + 0.5f - sun_path_x(kHorizon)) / 40.0f;
            land.at(x, y) *= 1.0f - kmath::exp(-d * d * d * d);
        }
    Mask clouds(W, H);
    for (int y = 0; y < int(kHorizon); ++y)
        for (int x = 0; x < W; ++x) clouds.at(x, y) = sunset_cloud(x + 0.5f, y + 0.5f);
    Canvas c(W, H, black);
    c.blend(clouds, white);
    c.blend(land, white);
    return colour_picture("solned.pcx", c, 0x50E1u);
}
