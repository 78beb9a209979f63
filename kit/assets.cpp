#include "kit/assets.h"

#include "engine/3dsload.h"
#include "engine/pcx.h"
#include "kit/libwrite.h"
#include "kit/pictures.h"

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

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

// What the timeline needs of each scene, on the scene as the demo's reader
// loads it: the objects and lights it reads by index, a camera, a positive
// end frame for the scenes it animates, and faces the renderer can draw
// without stopping or reading a texture it was never given. Anything else
// (tracks without keys, materials that draw nothing) plays. One line per
// shortfall.
std::vector<std::string> scene_shortfalls(const std::string &name, const SCENE &s) {
    std::vector<std::string> out;
    const auto need = [&](bool ok, const std::string &what) {
        if (!ok) out.push_back(what);
    };
    // "fewer than 3 objects (it has 2)"; "no objects" when one is needed.
    const auto at_least = [&](int have, int want, const char *what) {
        need(have >= want, want == 1 ? std::string("no ") + what
                                     : "fewer than " + std::to_string(want) + " " + what +
                                           " (it has " + std::to_string(have) + ")");
    };
    need(s.num_cameras >= 1, "no camera");
    // Objects whose material the demo binds itself; every other object draws
    // with the materials of its file.
    const auto bound_by_demo = [&](int i) {
        if (name == "femk_kf.3ds") return true;
        if (name == "kugg.3ds") return i == 1 || i == 2;
        if (name == "daddy.3ds") return i == 0;
        return false;
    };
    for (int i = 0; i < s.num_objects; ++i) {
        if (bound_by_demo(i)) continue;
        const OBJECT &o = *s.objects[i];
        for (int f = 0; f < o.num_faces; ++f) {
            const MATERIAL *m = o.faces[f].material;
            if (!m) {
                out.push_back(std::string("object ") + o.name +
                              ": a face without a material (the renderer stops on it)");
                break;
            }
            const bool textured =
                m->type == MAT_TEXTURE || m->type == MAT_ENVMAP || m->type == MAT_LIT_TEXTURE;
            if (textured && !m->texture) {
                out.push_back(std::string("material ") + m->name + ": type " +
                              std::to_string(m->type) +
                              " draws a texture, and the demo gives this scene none");
                break;
            }
        }
    }
    if (name == "vag.3ds" || name == "daddy.3ds") at_least(s.num_objects, 2, "objects");
    if (name == "add.3ds") {
        // The wobble moves vertices 1 to 760 of the first object.
        need(s.num_objects >= 1 && s.objects[0]->num_vertices > 760,
             "the first object needs more than 760 vertices");
    }
    if (name == "kugg.3ds") {
        at_least(s.num_objects, 3, "objects");
        at_least(s.num_omnis, 8, "omni lights");
    }
    if (name == "yeah.3ds") at_least(s.num_omnis, 1, "omni lights");
    if (name == "ting.3ds") at_least(s.num_objects, 1, "objects");
    if (name == "frukt.3ds" || name == "femk_kf.3ds" || name == "ting.3ds")
        need(s.keyframer && s.keyframer->end_frame > 0,
             "the keyframer's end frame is " +
                 std::to_string(s.keyframer ? s.keyframer->end_frame : 0) +
                 ": the scene is animated and needs a positive one");
    return out;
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

// Loads a scene member with the demo's reader. The reader ends the program
// on a malformed file, so it runs in a child process whose output (the
// shortfalls, or the reader's message) comes back through a pipe.
void check_scene(const std::string &name, const uint8_t *data, uint32_t size,
                 std::vector<std::string> &out) {
    if (size < 6 || data[0] != 0x4D || data[1] != 0x4D) {
        out.push_back(name + ": not a 3DS file");
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        out.push_back(name + ": cannot start the reader");
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        out.push_back(name + ": cannot start the reader");
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        if (!f) _exit(3);
        SCENE *scene = new SCENE[1];
        load_scene_stream(scene, f, long(size));
        for (const std::string &line : scene_shortfalls(name, *scene))
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The reader's own message, without its header line.
        const std::string header = "[RUVOZA ENGINE ERROR]:\n";
        if (text.compare(0, header.size(), header) == 0) text.erase(0, header.size());
        while (!text.empty() && text.back() == '\n') text.pop_back();
        out.push_back(name + ": the 3DS reader refuses it" + (text.empty() ? "" : ": " + text));
        return;
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(name + ": " + text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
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
