/*
 * Turns UTF-8 text into glyph coverage through FreeType and merges it into a float mask. Measuring
 * and drawing share one routine that walks the decoded code points and moves a pen, so both apply
 * the same kerning and spacing. The constructor opens the FreeType library, then the face; the
 * destructor releases them in reverse order.
 */
#include "kit/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::string dejavu_path(const std::string &file) {
    return "/usr/share/fonts/truetype/dejavu/" + file;
}

struct Font::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
};

// The destructor does not run when a constructor throws, so each failure releases by hand what was
// opened before it.
Font::Font(const std::string &path, int pixel_size) : impl_(new Impl) {
    if (FT_Init_FreeType(&impl_->lib)) throw std::runtime_error("freetype: cannot initialise");
    if (FT_New_Face(impl_->lib, path.c_str(), 0, &impl_->face)) {
        FT_Done_FreeType(impl_->lib);
        throw std::runtime_error("cannot read font " + path +
                                 " (Debian package fonts-dejavu-core)");
    }
    if (FT_Set_Pixel_Sizes(impl_->face, 0, FT_UInt(pixel_size))) {
        FT_Done_Face(impl_->face);
        FT_Done_FreeType(impl_->lib);
        throw std::runtime_error("font " + path + ": cannot set size");
    }
}

Font::~Font() {
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->lib);
}

int Font::ascender() const { return int(impl_->face->size->metrics.ascender >> 6); }
// FreeType gives 26.6 fixed point with the descender negative. The shift rounds down before the
// sign is turned, so -237 (about -3.7 pixels) becomes 4.
int Font::descender() const { return int(-(impl_->face->size->metrics.descender >> 6)); }
int Font::line_height() const { return int(impl_->face->size->metrics.height >> 6); }

std::u32string utf8_decode(const std::string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. For 0xC3 0xA9, 0xC3 >> 5 is 6, so two bytes; 3 << 6 |
        // 0x29 is then U+00E9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(ok ? cp : char32_t(0xFFFD));
        // After a bad sequence only one byte is skipped, so a valid character right behind it is
        // still found.
        i += ok ? len : 1;
    }
    return out;
}

int Font::measure(const std::string &utf8, float spacing) const {
    Mask none;
    return int(std::ceil(draw(none, 0.0f, 0, utf8, spacing)));
}

float Font::draw(Mask &m, float x, int baseline, const std::string &utf8, float spacing) const {
    FT_Face face = impl_->face;
    float pen = x;
    FT_UInt previous = 0;
    for (char32_t cp : utf8_decode(utf8)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector k;
            if (!FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k))
                pen += float(k.x) / 64.0f;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
        const FT_GlyphSlot g = face->glyph;
        // An empty mask takes no pixels but the pen still moves, which is all measure needs.
        if (!m.v.empty()) {
            const FT_Bitmap &bm = g->bitmap;
            const int ox = int(std::lround(pen)) + g->bitmap_left;
            const int oy = baseline - g->bitmap_top;
            for (unsigned r = 0; r < bm.rows; ++r)
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int px = ox + int(c), py = oy + int(r);
                    if (px < 0 || py < 0 || px >= m.w || py >= m.h) continue;
                    const float a = float(bm.buffer[r * bm.pitch + c]) / 255.0f;
                    float &dst = m.at(px, py);
                    dst = std::max(dst, a);
                }
        }
        pen += float(g->advance.x) / 64.0f + spacing;
        previous = glyph;
    }
    // Takes off the spacing added after the last glyph: three advances of 10 with spacing 2 give
    // 36 - 2 = 34.
    return pen - spacing * (utf8.empty() ? 0.0f : 1.0f);
}
