#include "kit/assets.h"

#include "engine/pcx.h"
#include "kit/libwrite.h"
#include "kit/pictures.h"

#include <filesystem>
#include <system_error>

std::vector<KitMember> make_library_members() {
    std::vector<KitMember> members = make_pictures();
    for (KitMember &m : make_scenes()) members.push_back(std::move(m));
    return members;
}

bool write_assets(const std::string &outdir, bool loose, std::string *error, std::string *warn) {
    std::error_code ec;
    std::filesystem::create_directories(outdir, ec);
    if (ec) {
        if (error) *error = "cannot make " + outdir + ": " + ec.message();
        return false;
    }
    const std::vector<KitMember> pictures = make_pictures();
    const std::vector<KitMember> scenes = make_scenes();
    if (scenes.empty() && warn) *warn += "no scenes yet: the library holds only the pictures\n";
    std::vector<KitMember> members = pictures;
    members.insert(members.end(), scenes.begin(), scenes.end());
    std::vector<uint8_t> lib;
    if (!library_build(members, lib, error)) return false;
    if (!kit_write_file(outdir + "/super.sex", lib, error)) return false;
    if (loose)
        for (const KitMember &m : members)
            if (!kit_write_file(outdir + "/" + m.name, m.bytes, error)) return false;
    const std::vector<uint8_t> music = make_music();
    if (music.empty()) {
        if (warn) *warn += "no music yet: muzo.xm not written\n";
    } else if (!kit_write_file(outdir + "/muzo.xm", music, error)) {
        return false;
    }
    return true;
}

const std::vector<std::string> &scene_member_names() {
    static const std::vector<std::string> names = {"femk_kf.3ds", "vag.3ds",   "dooleys.3ds",
                                                   "add.3ds",     "frukt.3ds", "kugg.3ds",
                                                   "yeah.3ds",    "daddy.3ds", "ting.3ds"};
    return names;
}

namespace {

const LibraryEntry *find_entry(const std::vector<LibraryEntry> &entries, const std::string &name) {
    for (const LibraryEntry &e : entries)
        if (e.name == name) return &e; // the first of a name is the one the demo reads
    return nullptr;
}

// A picture member against its plane: the header the demo's reader accepts,
// rows of exactly the plane's width, no more rows than the plane holds.
void check_picture(const PicturePlane &plane, const uint8_t *data, uint32_t size,
                   std::vector<std::string> &out) {
    const std::string name = plane.name;
    if (size < 128) {
        out.push_back(name + ": too short for a PCX file (" + std::to_string(size) + " bytes)");
        return;
    }
    const PCX_INFO h = pcx_parse_header(data);
    if (h.manufacturer != 10 || h.version < 5 || h.bits_per_pixel != 8) {
        out.push_back(name + ": not an 8-bit PCX of version 5 or later");
        return;
    }
    if (plane.eight_bit ? h.planes != 1 : (h.planes != 1 && h.planes != 3)) {
        out.push_back(name + ": " + std::to_string(h.planes) + " planes, the demo needs " +
                      (plane.eight_bit ? "1 (index bytes)" : "1 or 3"));
        return;
    }
    const std::string need = std::to_string(plane.width) + " x " + std::to_string(plane.height);
    if (h.width != plane.width || h.bytes_per_line != plane.width || h.height < 1 ||
        h.height > plane.height)
        out.push_back(name + ": " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                      " with " + std::to_string(h.bytes_per_line) +
                      " bytes per line, its plane is " + need);
}

void check_scene(const std::string &name, const uint8_t *data, uint32_t size,
                 std::vector<std::string> &out) {
    // The main chunk: id 0x4D4D and a length that covers the member.
    if (size < 6 || data[0] != 0x4D || data[1] != 0x4D) {
        out.push_back(name + ": not a 3DS file");
        return;
    }
    const uint32_t len = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                         uint32_t(data[5]) << 24;
    if (len < 6 || len > size) out.push_back(name + ": its main chunk runs past the member");
}

} // namespace

std::vector<std::string> check_library(const std::vector<uint8_t> &lib) {
    std::vector<std::string> out;
    std::vector<LibraryEntry> entries;
    std::string error;
    if (!library_walk(lib, entries, &error)) {
        out.push_back("not a data library: " + error);
        return out;
    }
    for (const std::string &name : scene_member_names()) {
        const LibraryEntry *e = find_entry(entries, name);
        if (!e)
            out.push_back("missing " + name);
        else
            check_scene(name, lib.data() + e->offset, e->length, out);
    }
    for (const PicturePlane &plane : picture_planes()) {
        const LibraryEntry *e = find_entry(entries, plane.name);
        if (!e)
            out.push_back(std::string("missing ") + plane.name);
        else
            check_picture(plane, lib.data() + e->offset, e->length, out);
    }
    return out;
}
