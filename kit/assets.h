// What the asset kit makes: the members of the data library and the music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitMember {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<KitMember> make_pictures(); // the PCX members
std::vector<KitMember> make_scenes();   // the 3DS members
std::vector<uint8_t> make_music();      // the bytes of the XM module
