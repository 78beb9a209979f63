// Anti-aliased text from TrueType fonts through FreeType. The kit draws its
// titles, credits and scrollers with the DejaVu fonts of fonts-dejavu-core.
#pragma once

#include "kit/pictures_paint.h"

#include <memory>
#include <string>

// Where the Debian package puts the fonts.
std::string dejavu_path(const std::string &file); // "DejaVuSans-Bold.ttf" -> full path

class Font {
  public:
    // Opens a font file at a pixel size (the em height). Throws
    // std::runtime_error naming the file when it cannot be read.
    Font(const std::string &path, int pixel_size);
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    int ascender() const;  // pixels above the baseline
    int descender() const; // pixels below the baseline (positive)
    int line_height() const;

    // Width of the text in pixels, with kerning and extra letter spacing.
    int measure(const std::string &utf8, float spacing = 0.0f) const;

    // Draws the text's coverage into m (max with what is there), the
    // baseline starting at (x, baseline). Returns the pen position after the
    // last glyph. Glyphs off the mask are clipped.
    float draw(Mask &m, float x, int baseline, const std::string &utf8, float spacing = 0.0f) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8 into code points (invalid bytes become U+FFFD).
std::u32string utf8_decode(const std::string &s);
