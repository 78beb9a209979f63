#include "kit/pictures.h"

#include "kit/pcx_write.h"
#include "kit/pictures_art.h"

#include <cmath>
#include <stdexcept>

const std::vector<PicturePlane> &picture_planes() {
    static const std::vector<PicturePlane> planes = {
        {"intro.pcx", 400, 300, false},   {"hexagon.pcx", 40, 40, true},
        {"traed.pcx", 400, 300, false},   {"traedzb.pcx", 400, 300, true},
        {"bil.pcx", 400, 300, false},     {"bilzb.pcx", 400, 300, true},
        {"korv.pcx", 400, 1000, false},   {"seks.pcx", 400, 300, false},
        {"air1.pcx", 400, 300, false},    {"air2.pcx", 400, 300, false},
        {"stol.pcx", 16, 32, false},      {"credits.pcx", 400, 300, false},
        {"dsign.pcx", 400, 300, false},   {"texture.pcx", 256, 256, false},
        {"tm.pcx", 400, 300, false},      {"cirkaa.pcx", 40, 40, false},
        {"rad.pcx", 400, 300, false},     {"sasin.pcx", 400, 300, false},
        {"scroll1.pcx", 2400, 30, false}, {"ritning.pcx", 800, 300, true},
        {"solned.pcx", 400, 300, false},  {"solned2.pcx", 400, 300, false},
    };
    return planes;
}

std::vector<KitPicture> render_pictures() {
    using Painter = KitPicture (*)();
    static const Painter painters[] = {
        paint_intro,   paint_hexagon, paint_traed,   paint_traedzb, paint_bil,    paint_bilzb,
        paint_korv,    paint_seks,    paint_air1,    paint_air2,    paint_stol,   paint_credits,
        paint_dsign,   paint_texture, paint_tm,      paint_cirkaa,  paint_rad,    paint_sasin,
        paint_scroll1, paint_ritning, paint_solned,  paint_solned2,
    };
    std::vector<KitPicture> out;
    const auto &planes = picture_planes();
    for (size_t i = 0; i < planes.size(); ++i) {
        KitPicture p = painters[i]();
        if (p.name != planes[i].name || p.width != planes[i].width ||
            p.height != planes[i].height || p.indexed != planes[i].eight_bit)
            throw std::logic_error("picture " + p.name + " does not match its plane");
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<uint8_t> encode_picture(const KitPicture &p) {
    return p.indexed ? pcx_write_indexed(p.width, p.height, p.pixels.data(), p.palette.data())
                     : pcx_write_rgb(p.width, p.height, p.pixels.data());
}

std::vector<uint8_t> picture_rgb(const KitPicture &p) {
    if (!p.indexed) return p.pixels;
    std::vector<uint8_t> rgb(p.pixels.size() * 3);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = p.palette[p.pixels[i] * 3 + k];
    return rgb;
}

KitPicture colour_picture(const std::string &name, const Canvas &c, uint32_t dither_seed) {
    KitPicture p;
    p.name = name;
    p.width = c.w;
    p.height = c.h;
    p.pixels = c.to_rgb8(dither_seed);
    return p;
}

KitPicture index_picture(const std::string &name, int w, int h, std::vector<uint8_t> bytes,
                         const std::array<uint8_t, 768> &palette) {
    KitPicture p;
    p.name = name;
    p.width = w;
    p.height = h;
    p.indexed = true;
    p.pixels = std::move(bytes);
    p.palette = palette;
    return p;
}

std::array<uint8_t, 768> grey_palette() {
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i);
    return pal;
}

void grain(Canvas &c, uint32_t seed, float amount) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float n = (hash01(x, y, seed) + hash01(x, y, seed + 77u) - 1.0f) * amount;
            Rgb &p = c.at(x, y);
            p = Rgb{p.r + n, p.g + n, p.b + n};
        }
}

void vignette(Canvas &c, float strength) {
    const float cx = c.w * 0.5f, cy = c.h * 0.5f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const float dx = (x + 0.5f - cx) / cx, dy = (y + 0.5f - cy) / cy;
            const float k = 1.0f - strength * smoothstep(0.35f, 1.45f, std::sqrt(dx * dx + dy * dy));
            c.at(x, y) = scale(c.at(x, y), k);
        }
}

void draw_centred(Mask &m, const Font &f, float cx, int baseline, const std::string &text,
                  float spacing) {
    const float w = float(f.measure(text, spacing));
    f.draw(m, std::round(cx - w * 0.5f), baseline, text, spacing);
}
