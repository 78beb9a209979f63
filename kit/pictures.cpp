/*
 * Renders the show's pictures and packs them as PCX members. Each painter is paired by position
 * with an entry of kShowPictures, and paint_checked compares the two before a picture goes on to
 * encode_picture. Further helpers turn a canvas or index bytes into a KitPicture, add grain and
 * shading, and centre text. The contact sheet takes finished pictures, expands them to RGB and
 * scales them into a labelled grid.
 */
#include "kit/pictures.h"

#include "kit/assets.h"
#include "kit/pcx_write.h"
#include "kit/pictures_art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Painter = KitPicture (*)();

// In the order of the manifest's pictures.
const Painter painters[] = {
    paint_intro,   paint_hexagon, paint_traed,  paint_traedzb, paint_bil,  paint_bilzb,
    paint_korv,    paint_seks,    paint_air1,   paint_air2,    paint_stol, paint_credits,
    paint_dsign,   paint_texture, paint_tm,     paint_cirkaa,  paint_rad,  paint_sasin,
    paint_scroll1, paint_ritning, paint_solned, paint_solned2,
};

// This catches a missing or extra painter, but not two in the wrong order; paint_checked finds
// those when it runs.
static_assert(std::size(painters) == kPictureCount, "one painter per picture");

// Calls painter i and throws unless name, size and pixel kind agree with entry i, so a picture
// can't be delivered under another's name.
KitPicture paint_checked(size_t i) {
    const PictureSpec &plane = kShowPictures[i];
    KitPicture p = painters[i]();
    if (p.name != plane.member || p.width != plane.width || p.height != plane.height ||
        p.indexed != plane.indexed)
        throw std::logic_error("picture " + p.name + " does not match its plane");
    return p;
}

} // namespace

std::vector<KitPicture> render_pictures() {
    std::vector<KitPicture> out;
    for (size_t i = 0; i < kPictureCount; ++i) out.push_back(paint_checked(i));
    return out;
}

KitPicture render_picture(const std::string &name) {
    // The id serves as the index into both tables, so it must equal the entry's position in
    // kShowPictures.
    if (const PictureSpec *spec = find_show_picture(name)) return paint_checked(size_t(spec->id));
    throw std::invalid_argument("no picture named " + name);
}

// The writers get bare pointers without a length, so pixels must hold width x height bytes when
// indexed and three times as many otherwise.
std::vector<uint8_t> encode_picture(const KitPicture &p) {
    return p.indexed ? pcx_write_indexed(p.width, p.height, p.pixels.data(), p.palette.data())
                     : pcx_write_rgb(p.width, p.height, p.pixels.data());
}

std::vector<uint8_t> picture_rgb(const KitPicture &p) {
    if (!p.indexed) return p.pixels;
    std::vector<uint8_t> rgb(p.pixels.size() * 3);
    // Index 2, for example, takes palette bytes 6, 7 and 8.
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

// Entry i is grey level i, so a picture's index bytes act directly as brightness.
std::array<uint8_t, 768> grey_palette() {
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i);
    return pal;
}

void grain(Canvas &c, uint32_t seed, float amount) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Subtracting 1 centres the sum of two hashes that average one half each. The same n
            // goes to all three channels, which keeps the grain grey.
            const float n = (hash01(x, y, seed) + hash01(x, y, seed + 77u) - 1.0f) * amount;
            Rgb &p = c.at(x, y);
            p = Rgb{p.r + n, p.g + n, p.b + n};
        }
}

void vignette(Canvas &c, float strength) {
    const float cx = c.w * 0.5f, cy = c.h * 0.5f;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            // Distances are scaled per axis, so the middle of each edge lies near 1 and the
            // corners near 1.41 whatever the picture's shape. The corners thus come close to the
            // full darkening of 1 - strength.
            const float dx = (x + 0.5f - cx) / cx, dy = (y + 0.5f - cy) / cy;
            const float k =
                1.0f - strength * smoothstep(0.35f, 1.45f, std::sqrt(dx * dx + dy * dy));
            c.at(x, y) = scale(c.at(x, y), k);
        }
}

void draw_centred(Mask &m, const Font &f, float cx, int baseline, const std::string &text,
                  float spacing) {
    const float w = float(f.measure(text, spacing));
    // Rounding starts the text on a whole pixel: cx 160 and width 45 give 137.5, drawn at 138.
    // Measuring and drawing must use the same spacing, or the text would sit off centre.
    f.draw(m, std::round(cx - w * 0.5f), baseline, text, spacing);
}

std::vector<KitMember> make_pictures() {
    std::vector<KitMember> members;
    for (const KitPicture &p : render_pictures()) members.push_back({p.name, encode_picture(p)});
    return members;
}

namespace {

struct Rgb8Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
};

// Cuts a very wide picture into strips stacked top to bottom, or a very tall
// one into columns side by side, so that it keeps a readable scale.
Rgb8Image rearrange(const KitPicture &p) {
    Rgb8Image in{p.width, p.height, picture_rgb(p)};
    int pieces = 1;
    // Wide means beyond 4:1, cut into pieces of at most 400 columns; tall means beyond 2:1, cut in
    // two. A wide picture of up to 400 columns stays whole.
    bool wide = in.w > in.h * 4;
    if (wide)
        pieces = (in.w + 399) / 400;
    else if (in.h > in.w * 2)
        pieces = 2;
    if (pieces == 1) return in;
    Rgb8Image out;
    // Rounding up makes the pieces cover the whole source: 1000 x 100 gives 3 strips of 334
    // columns, stacked to a height of 308 with the two gaps.
    const int pw = wide ? (in.w + pieces - 1) / pieces : in.w;
    const int ph = wide ? in.h : (in.h + pieces - 1) / pieces;
    const int gap = 4;
    out.w = wide ? pw : pw * pieces + gap * (pieces - 1);
    out.h = wide ? ph * pieces + gap * (pieces - 1) : ph;
    // This dark grey stays visible in the gaps and where the last piece runs past the source.
    out.px.assign(size_t(out.w) * out.h * 3, 24);
    for (int k = 0; k < pieces; ++k)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const int sx = wide ? k * pw + x : x, sy = wide ? y : k * ph + y;
                if (sx >= in.w || sy >= in.h) continue;
                const int dx = wide ? x : k * (pw + gap) + x, dy = wide ? k * (ph + gap) + y : y;
                for (int c = 0; c < 3; ++c)
                    out.px[(size_t(dy) * out.w + dx) * 3 + c] =
                        in.px[(size_t(sy) * in.w + sx) * 3 + c];
            }
    return out;
}

} // namespace

// Returns the sheet's RGB bytes and sets width and height to its size. 22 pictures need 6 rows,
// which makes 1330 x 1630.
std::vector<uint8_t> contact_sheet(const std::vector<KitPicture> &pictures, int &width,
                                   int &height) {
    const int cols = 4, cw = 320, ch = 240, label = 20, pad = 10;
    const int rows = int((pictures.size() + cols - 1) / cols);
    width = cols * (cw + pad) + pad;
    height = rows * (ch + label + pad) + pad;
    Canvas sheet(width, height, hex(0x1E1E24));
    Font font(art::sans(), 12);
    Mask text(width, height);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const KitPicture &p = pictures[i];
        const int x0 = pad + int(i % cols) * (cw + pad),
                  y0 = pad + int(i / cols) * (ch + label + pad);
        const Rgb8Image img = rearrange(p);
        // Whole-factor enlargement for small pictures, area average to shrink.
        const float fit = std::min(float(cw) / img.w, float(ch) / img.h);
        // A 128 x 64 picture could grow 2.5 times but is drawn at 2, as 256 x 128, so that its
        // pixels all become equal blocks.
        const float k = fit >= 1.0f ? std::floor(fit) : fit;
        const int tw = std::max(1, int(img.w * k)), th = std::max(1, int(img.h * k));
        const int ox = x0 + (cw - tw) / 2, oy = y0 + (ch - th) / 2;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const int sx0 = int(x / k), sy0 = int(y / k);
                // The source box for one sheet pixel: at k = 0.5, x = 3 averages columns 6 and 7;
                // at k = 2, x = 2 and 3 both take column 1. The outer max keeps the box at least
                // one pixel wide, so n below is never zero.
                const int sx1 = std::max(sx0 + 1, std::min(img.w, int((x + 1) / k)));
                const int sy1 = std::max(sy0 + 1, std::min(img.h, int((y + 1) / k)));
                float sum[3] = {0, 0, 0};
                for (int sy = sy0; sy < sy1; ++sy)
                    for (int sx = sx0; sx < sx1; ++sx)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += img.px[(size_t(sy) * img.w + sx) * 3 + c];
                // Dividing by 255 as well as by the pixel count turns byte sums into the canvas's
                // 0 to 1 range.
                const float n = float((sx1 - sx0) * (sy1 - sy0)) * 255.0f;
                sheet.at(ox + x, oy + y) = Rgb{sum[0] / n, sum[1] / n, sum[2] / n};
            }
        const std::string caption = p.name + "  " + std::to_string(p.width) + " x " +
                                    std::to_string(p.height) + (p.indexed ? "  8-bit" : "");
        font.draw(text, float(x0), y0 + ch + 15, caption);
    }
    // All captions gather in one mask and are blended in a single pass, after the pictures are in
    // place.
    sheet.blend(text, hex(0xE8E4DC));
    return sheet.to_rgb8(0, 0.0f);
}
