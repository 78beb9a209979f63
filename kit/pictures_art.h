// Shared by the pictures_*.cpp files: the palette of the whole set and the
// steps that turn a painted canvas or mask into a member picture.
#pragma once

#include "kit/font.h"
#include "kit/pictures.h"
#include "kit/pictures_paint.h"

namespace art {
// One palette for every picture: dusk colours from ink to cream, with a
// cool teal and ice for contrast.
inline const Rgb ink = hex(0x0D0B1A);
inline const Rgb night = hex(0x1B1840);
inline const Rgb indigo = hex(0x2B2260);
inline const Rgb violet = hex(0x4A2F7A);
inline const Rgb plum = hex(0x8A3B78);
inline const Rgb rose = hex(0xD9587A);
inline const Rgb coral = hex(0xF08A5D);
inline const Rgb amber = hex(0xF6C177);
inline const Rgb cream = hex(0xFBEEDD);
inline const Rgb teal = hex(0x2A9D8F);
inline const Rgb ice = hex(0xA8DADC);
inline const Rgb white = hex(0xFFFFFF);
inline const Rgb black = hex(0x000000);

inline std::string sans_bold() { return dejavu_path("DejaVuSans-Bold.ttf"); }
inline std::string sans() { return dejavu_path("DejaVuSans.ttf"); }
inline std::string mono() { return dejavu_path("DejaVuSansMono.ttf"); }
inline std::string mono_bold() { return dejavu_path("DejaVuSansMono-Bold.ttf"); }
inline std::string serif_bold() { return dejavu_path("DejaVuSerif-Bold.ttf"); }
} // namespace art

// A 3-plane picture from a canvas.
KitPicture colour_picture(const std::string &name, const Canvas &c, uint32_t dither_seed);
// A 1-plane picture of bytes, with a palette that shows what the bytes mean.
KitPicture index_picture(const std::string &name, int w, int h, std::vector<uint8_t> bytes,
                         const std::array<uint8_t, 768> &palette);
std::array<uint8_t, 768> grey_palette();

// Adds fine film grain of the given strength (in 0..1 units) to a canvas.
void grain(Canvas &c, uint32_t seed, float amount);
// Darkens towards the corners.
void vignette(Canvas &c, float strength);
// Text centred on x = cx with its baseline at y.
void draw_centred(Mask &m, const Font &f, float cx, int baseline, const std::string &text,
                  float spacing = 0.0f);
