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

// The member names the demo loads: nine scenes, then the 22 pictures.
const std::vector<std::string> &scene_member_names();
