/*
 * Builds the demo's data files, writes them to a folder and checks a finished library against what
 * the show needs. For writing, pictures and scenes are generated in memory and packed by
 * library_build; the music goes into a file of its own. For checking, the library's bytes are
 * walked into entries, each member that kShowScenes or kShowPictures lists is looked up by name,
 * and its bytes go to check_scene or check_picture, which append their findings to one list.
 */
#include "kit/assets.h"

#include "engine/3dsload.h"
#include "engine/pcx.h"
#include "kit/libwrite.h"
#include "kit/pictures.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "show/manifest.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

// Pictures first, then scenes: the same order in which write_assets packs them.
std::vector<KitMember> make_library_members() {
    std::vector<KitMember> members = make_pictures();
    for (KitMember &m : make_scenes()) members.push_back(std::move(m));
    return members;
}

// Both `error` and `warn` may be null; warnings are appended, so one call can leave two. A write
// that fails ends the call with false, but files written before it stay in the folder.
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
    // The whole library is built in memory before the first write, so a failure here leaves no
    // file behind, only the folder.
    if (!library_build(members, lib, error)) return false;
    // Each file whole or not at all; an error names the file.
    const auto write = [&](const std::string &path, const std::vector<uint8_t> &bytes) {
        if (write_file_bytes(path, bytes, error)) return true;
        if (error) *error = path + ": cannot be written: " + *error;
        return false;
    };
    if (!write(outdir + "/super.sex", lib)) return false;
    if (loose)
        for (const KitMember &m : members)
            if (!write(outdir + "/" + m.name, m.bytes)) return false;
    const std::vector<uint8_t> music = make_music();
    // Missing music is a warning, not an error: the call still returns true.
    if (music.empty()) {
        if (warn) *warn += "no music yet: muzo.xm not written\n";
    } else if (!write(outdir + "/muzo.xm", music)) {
        return false;
    }
    return true;
}

namespace {

// The result points into `entries` and holds only while that vector is unchanged; null when no
// entry has the name.
const LibraryEntry *find_entry(const std::vector<LibraryEntry> &entries, const std::string &name) {
    for (const LibraryEntry &e : entries)
        if (e.name == name) return &e; // the first of a name is the one the demo reads
    return nullptr;
}

// A picture member against its plane: the header the demo's reader accepts,
// rows of exactly the plane's width, no more rows than the plane holds.
void check_picture(const PictureSpec &plane, const uint8_t *data, uint32_t size,
                   std::vector<std::string> &out) {
    const std::string name = plane.member;
    // pcx_parse_header is given no size, so the 128 bytes of a PCX header must be known to be
    // there first.
    if (size < 128) {
        out.push_back(name + ": too short for a PCX file (" + std::to_string(size) + " bytes)");
        return;
    }
    const PCX_INFO h = pcx_parse_header(data);
    if (h.manufacturer != 10 || h.version < 5 || h.bits_per_pixel != 8) {
        out.push_back(name + ": not an 8-bit PCX of version 5 or later");
        return;
    }
    // An indexed plane takes 1 colour plane only; any other takes 1 or 3, so a 3-plane picture
    // passes for the second kind and is reported for the first.
    if (plane.indexed ? h.planes != 1 : (h.planes != 1 && h.planes != 3)) {
        out.push_back(name + ": " + std::to_string(h.planes) + " planes, the demo needs " +
                      (plane.indexed ? "1 (index bytes)" : "1 or 3"));
        return;
    }
    const std::string misfit = picture_misfit(plane, h.width, h.height, h.bytes_per_line);
    if (!misfit.empty()) out.push_back(name + ": " + misfit);
}

// Loads a scene member with the demo's reader. The reader ends the program
// on a malformed file, so it runs in a child process whose output (the
// shortfalls, or the reader's message) comes back through a pipe.
void check_scene(const SceneSpec &spec, const uint8_t *data, uint32_t size,
                 std::vector<std::string> &out) {
    const std::string name = spec.member;
    // A 3DS file opens with the chunk id 0x4D4D and a four-byte length, 6 bytes in all. The size
    // test comes first, so an empty member is never read.
    if (size < 6 || data[0] != 0x4D || data[1] != 0x4D) {
        out.push_back(name + ": not a 3DS file");
        return;
    }
    const ChildResult child = run_in_child_process(
        [&] {
            // The const_cast only satisfies fmemopen's signature; a stream opened "rb" does not
            // write to the buffer.
            FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
            if (!f) _exit(3);
            SCENE *scene = new SCENE[1];
            load_scene_stream(scene, f, long(size));
            for (const std::string &line : scene_shortfalls(spec, *scene))
                std::printf("%s\n", line.c_str());
        },
        false);
    if (!child.started) {
        out.push_back(name + ": cannot start the reader");
        return;
    }
    std::string text = child.output;
    // Any end other than a normal exit with status 0 counts as a refusal, so a reader that crashes
    // costs one line of the report and not the whole check.
    if (!child.exited || child.status != 0) {
        // The reader's own message, without its header line.
        const std::string header = "[RUVOZA ENGINE ERROR]:\n";
        if (text.compare(0, header.size(), header) == 0) text.erase(0, header.size());
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out.push_back(name + ": the 3DS reader refuses it" + (text.empty() ? "" : ": " + text));
        return;
    }
    // One finding per line of output. For "a\nb", the first pass adds "a" and moves to 2; the
    // second finds no newline, so substr stops at the end of the text and the loop ends. Empty
    // output adds nothing: the scene passed.
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(name + ": " + text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
}

} // namespace

// An empty result means that nothing was found wrong. Members the show does not list are ignored,
// and a library that cannot be walked gives a single line, since no entry could be looked up.
std::vector<std::string> check_library(const std::vector<uint8_t> &lib) {
    std::vector<std::string> out;
    std::vector<LibraryEntry> entries;
    std::string error;
    if (!library_walk(lib, entries, &error)) {
        out.push_back("not a data library: " + error);
        return out;
    }
    for (const SceneSpec &scene : kShowScenes) {
        const LibraryEntry *e = find_entry(entries, scene.member);
        if (!e)
            out.push_back(std::string("missing ") + scene.member);
        else
            check_scene(scene, lib.data() + e->offset, e->length, out);
    }
    for (const PictureSpec &plane : kShowPictures) {
        const LibraryEntry *e = find_entry(entries, plane.member);
        if (!e)
            out.push_back(std::string("missing ") + plane.member);
        else
            check_picture(plane, lib.data() + e->offset, e->length, out);
    }
    return out;
}
