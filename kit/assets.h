// The demo's own data, made by code: the members of the data library and
// the music module. make-assets and the build step write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitMember {
    std::string name;           // member name in the library, "intro.pcx"
    std::vector<uint8_t> bytes; // the whole file
};

// The 22 pictures as PCX members (kit/pictures*.cpp).
std::vector<KitMember> make_pictures();
// The nine scenes as 3DS members (kit/scenes*.cpp).
std::vector<KitMember> make_scenes();
// The music module "muzo.xm" (kit/music*.cpp).
std::vector<uint8_t> make_music();

// Every member of the library: the pictures, then the scenes.
std::vector<KitMember> make_library_members();

// Writes OUTDIR/super.sex (the library members) and OUTDIR/muzo.xm, making
// OUTDIR if needed; with loose, also each member as OUTDIR/NAME. Files are
// replaced whole (written aside, then renamed). Parts not written yet (no
// scenes or no music) are left out with a line on warn. Returns false with
// *error set when a file cannot be written.
bool write_assets(const std::string &outdir, bool loose, std::string *error, std::string *warn);

// What the demo needs of a library that it does not hold: a line for each
// missing member of the show manifest, each picture that is not a PCX the
// demo's reader takes or whose size does not fit its plane, each scene that
// is not a 3DS file or lacks what the timeline reads (scene_shortfalls).
// Empty when the library has everything.
std::vector<std::string> check_library(const std::vector<uint8_t> &lib);
