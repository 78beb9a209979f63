// The demo's pictures, painted by code. Each one has the size, and the
// indexed or colour form, of its entry in the show manifest.
#pragma once

#include "show/manifest.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct KitPicture {
    std::string name;
    int width = 0, height = 0;
    bool indexed = false;               // 1 plane + palette; else 3 planes
    std::vector<uint8_t> pixels;        // indices, or red, green, blue per pixel
    std::array<uint8_t, 768> palette{}; // only for indexed pictures
};

// Paints all 22, in the order of the manifest (the library's order). The same bytes every time.
std::vector<KitPicture> render_pictures();
// Paints one by member name; throws std::invalid_argument for other names.
KitPicture render_picture(const std::string &name);
// The picture as a PCX file.
std::vector<uint8_t> encode_picture(const KitPicture &p);
// Red, green, blue per pixel (indexed pictures through their palette).
std::vector<uint8_t> picture_rgb(const KitPicture &p);

// One picture each; defined in the pictures_*.cpp files.
KitPicture paint_intro();
KitPicture paint_hexagon();
KitPicture paint_korv();
KitPicture paint_credits();
KitPicture paint_scroll1();
KitPicture paint_tm();
KitPicture paint_cirkaa();
KitPicture paint_stol();
KitPicture paint_traed();
KitPicture paint_traedzb();
KitPicture paint_bil();
KitPicture paint_bilzb();
KitPicture paint_solned();
KitPicture paint_solned2();
KitPicture paint_seks();
KitPicture paint_air1();
KitPicture paint_air2();
KitPicture paint_dsign();
KitPicture paint_rad();
KitPicture paint_sasin();
KitPicture paint_texture();
KitPicture paint_ritning();

// The title block of ritning.pcx, in the drawing's columns and rows
// (inclusive): scene 10 keeps its 3D objects off it. Narrow enough that,
// as the drawing slides in at 45 pixels a second, it crosses the frame's
// right edge in just over 2 s and is otherwise either whole or not yet there.
struct DrawingRect {
    int x0, y0, x1, y1;
};
inline constexpr DrawingRect kRitningTitleBlock{572, 8, 672, 36};

// Where bil.pcx paints the car (body, wheel wells, the dark gap under it,
// tyres): true per pixel of its 400 x 300, row after row.
std::vector<bool> painted_car();

// A contact sheet of the pictures: each fitted into a labelled cell of a
// grid (small ones enlarged by whole factors, very wide or tall ones cut into
// pieces laid side by side). Returns red, green, blue bytes; sets the size.
std::vector<uint8_t> contact_sheet(const std::vector<KitPicture> &pictures, int &width,
                                   int &height);
