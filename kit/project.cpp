/*
 * Turns a packed library and its music module into a folder of editable files, and such a folder
 * back into a library. Unpacking walks the library once and gives a member its path by kind: a PNG
 * where the picture decodes, the raw PCX where it doesn't, scenes as they are, and other names
 * under extra/. Building looks for the same paths, because both directions share the path helpers,
 * and encodes the pictures again. It gathers problems as text lines and carries on with what it
 * could read, so one run reports faults from several files.
 */
#include "kit/project.h"

#include "engine/pcx.h"
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "platform/files.h"
#include "platform/png.h"
#include "show/manifest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

std::string picture_file(const PictureSpec &p, const char *ext) {
    std::string base = p.member;
    // The member name must contain a dot: without one rfind gives npos and erase throws. With
    // ".png", "intro.pcx" becomes "pictures/intro.png".
    base.erase(base.rfind('.'));
    return "pictures/" + base + ext;
}

std::string scene_file(const SceneSpec &s) { return std::string("scenes/") + s.member; }

const char *kMusicFile = "muzo.xm";

// The lines of check_library's findings that are about `member`.
bool has_problem(const std::vector<std::string> &problems, const std::string &member) {
    // The colon is part of the comparison, so a member whose name merely begins another's does not
    // match that one's line.
    for (const std::string &p : problems)
        if (p.compare(0, member.size() + 1, member + ":") == 0 || p == "missing " + member)
            return true;
    return false;
}

// A picture member the checks passed, decoded by the demo's reader and
// encoded as PNG: index bytes and the palette for the masks and the drawing,
// RGB for the rest.
bool picture_png(const PictureSpec &plane, const uint8_t *data, size_t size,
                 std::vector<uint8_t> &png, std::string *error) {
    // A PCX header takes 128 bytes, and the parser is given no length, so this test has to come
    // first. The early returns leave the error text empty, which the caller turns into its general
    // wording.
    if (size < 128) return false;
    const PCX_INFO h = pcx_parse_header(data);
    if (h.width != plane.width || h.height != plane.height) return false;
    // The demo's reader wants a FILE, so the bytes are wrapped in a stream. It is opened for
    // reading only, which is why casting away const does no harm.
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f) return false;
    bool ok;
    if (plane.indexed) {
        std::vector<uint8_t> idx(plane.pixels());
        uint8_t palette[768];
        read_pcx8(f, idx.data(), idx.size(), palette);
        ok = encode_png_indexed(png, plane.width, plane.height, idx.data(), size_t(plane.width),
                                palette, error);
    } else {
        std::vector<RGBA> px(plane.pixels());
        read_pcx(f, px.data(), px.size());
        std::vector<uint8_t> rgb(plane.pixels() * 3);
        // The PNG rows are packed three bytes to a pixel, so a row of 400 pixels is 1200 bytes;
        // only r, g and b are carried over.
        for (size_t i = 0; i < px.size(); ++i) {
            rgb[3 * i] = px[i].r;
            rgb[3 * i + 1] = px[i].g;
            rgb[3 * i + 2] = px[i].b;
        }
        ok = encode_png_rgb(png, plane.width, plane.height, rgb.data(), size_t(plane.width) * 3,
                            error);
    }
    std::fclose(f);
    return ok;
}

} // namespace

// Fails only when the library cannot be walked, and then leaves the caller's file list as it was.
// Other trouble becomes a note; notes are appended to what the caller already has.
bool project_unpack(const std::vector<uint8_t> &library, const std::vector<uint8_t> &music,
                    std::vector<ProjectFile> &files, std::vector<std::string> &notes,
                    std::string *error) {
    std::vector<LibraryEntry> entries;
    if (!library_walk(library, entries, error)) return false;
    const std::vector<std::string> problems = check_library(library);
    std::vector<std::string> seen;
    files.clear();
    for (const LibraryEntry &e : entries) {
        // The first member of a name wins, which also keeps two members from claiming one path.
        if (std::find(seen.begin(), seen.end(), e.name) != seen.end()) {
            notes.push_back(e.name + ": a second member of this name, which the demo never "
                                     "reads: left out");
            continue;
        }
        seen.push_back(e.name);
        const uint8_t *data = library.data() + e.offset;
        const std::vector<uint8_t> bytes(data, data + e.length);
        if (const PictureSpec *p = find_show_picture(e.name)) {
            std::vector<uint8_t> png;
            std::string why;
            if (!has_problem(problems, e.name) && picture_png(*p, data, e.length, png, &why)) {
                files.push_back({picture_file(*p, ".png"), std::move(png)});
            } else {
                // The bytes stay untouched under pictures/, where build_picture takes the PCX if
                // there is no PNG beside it.
                files.push_back({picture_file(*p, ".pcx"), bytes});
                notes.push_back(e.name + ": kept as PCX (" +
                                (why.empty() ? "it does not fit its plane" : why) + ")");
            }
        } else if (const SceneSpec *s = find_show_scene(e.name)) {
            files.push_back({scene_file(*s), bytes});
        } else if (e.name.empty() || e.name.find('/') != std::string::npos || e.name == "." ||
                   e.name == "..") {
            // A slash would point into another folder, and the dot names are directories, so none
            // of these can become a plain file under extra/.
            notes.push_back("a member named '" + e.name + "' cannot be a file name: left out");
        } else {
            files.push_back({"extra/" + e.name, bytes});
        }
    }
    if (!music.empty()) files.push_back({kMusicFile, music});
    // Added empty and filled in place, since the table is a string and the file holds bytes.
    // project_build does not read this file back.
    files.push_back({"members.md", std::vector<uint8_t>()});
    const std::string table = show_manifest_markdown();
    files.back().bytes.assign(table.begin(), table.end());
    return true;
}

// Stops at the first failure; files written before it stay, and nothing already in the folder is
// removed.
bool project_write(const std::string &dir, const std::vector<ProjectFile> &files,
                   std::string *error) {
    for (const ProjectFile &f : files) {
        const std::filesystem::path path = std::filesystem::path(dir) / f.path;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        // The error code is tested, not the return value, because create_directories also returns
        // false when the folder already exists.
        if (ec) {
            if (error) *error = "cannot make " + path.parent_path().string() + ": " + ec.message();
            return false;
        }
        if (!write_file_bytes(path.string(), f.bytes, error)) return false;
    }
    return true;
}

namespace {

// Directories do not count, and a failed lookup reads as absent instead of throwing.
bool exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// One picture of the folder as the PCX its plane needs, or a problem line.
bool build_picture(const std::string &dir, const PictureSpec &plane, KitMember &member,
                   std::vector<std::string> &problems) {
    const std::string png_name = picture_file(plane, ".png"),
                      pcx_name = picture_file(plane, ".pcx");
    std::string error;
    member.name = plane.member;
    // The PNG has precedence: the PCX is tried only when there is none, so a PNG that fails to
    // decode is reported and not quietly replaced.
    if (!exists(dir + "/" + png_name)) {
        if (!exists(dir + "/" + pcx_name)) {
            problems.push_back(png_name + ": missing");
            return false;
        }
        if (!read_file_bytes(dir + "/" + pcx_name, member.bytes, kPictureLimit, &error)) {
            problems.push_back(pcx_name + ": " + error);
            return false;
        }
        // The PCX goes in as read; its contents are judged later, when check_library runs over the
        // built library.
        return true;
    }
    std::vector<uint8_t> bytes;
    PngImage img;
    if (!read_file_bytes(dir + "/" + png_name, bytes, kPictureLimit, &error) ||
        !(plane.indexed ? decode_png_indexed(bytes, img, &error)
                        : decode_png_rgb(bytes, img, &error))) {
        problems.push_back(png_name + ": " + error +
                           (plane.indexed ? " (this picture needs a palette or grey PNG)" : ""));
        return false;
    }
    // The PCX is written at the image's own size, so a 400 x 299 image for a 400 x 300 plane has
    // to be stopped here.
    if (img.width != plane.width || img.height != plane.height) {
        problems.push_back(png_name + ": " + std::to_string(img.width) + " x " +
                           std::to_string(img.height) + ", its plane needs " +
                           std::to_string(plane.width) + " x " + std::to_string(plane.height));
        return false;
    }
    member.bytes = plane.indexed ? pcx_write_indexed(img.width, img.height, img.pixels.data(),
                                                     img.palette.data())
                                 : pcx_write_rgb(img.width, img.height, img.pixels.data());
    return true;
}

// check_library's lines name members; say which file each came from.
std::string in_file_terms(const std::string &line) {
    for (const PictureSpec &p : kShowPictures) {
        const std::string m = p.member;
        if (line == "missing " + m) return picture_file(p, ".png") + ": missing";
        // The colon and blank are matched but only the name is cut off, so "intro.pcx: text"
        // becomes "pictures/intro.png: text".
        if (line.compare(0, m.size() + 2, m + ": ") == 0)
            return picture_file(p, ".png") + line.substr(m.size());
    }
    for (const SceneSpec &s : kShowScenes) {
        const std::string m = s.member;
        if (line == "missing " + m) return scene_file(s) + ": missing";
        if (line.compare(0, m.size() + 2, m + ": ") == 0)
            return scene_file(s) + line.substr(m.size());
    }
    return line;
}

} // namespace

// There is no return value: the caller learns of failure from the problems list. Members go in as
// pictures, then scenes, both in table order, then extras.
void project_build(const std::string &dir, ProjectBuild &out) {
    out = ProjectBuild{};
    std::vector<KitMember> members;
    for (const PictureSpec &plane : kShowPictures) {
        KitMember m;
        if (build_picture(dir, plane, m, out.problems)) members.push_back(std::move(m));
    }
    std::string error;
    for (const SceneSpec &s : kShowScenes) {
        KitMember m{s.member, {}};
        if (!exists(dir + "/" + scene_file(s))) {
            out.problems.push_back(scene_file(s) + ": missing");
        } else if (!read_file_bytes(dir + "/" + scene_file(s), m.bytes, kLibraryLimit, &error)) {
            out.problems.push_back(scene_file(s) + ": " + error);
        } else {
            members.push_back(std::move(m));
        }
    }
    std::error_code ec;
    // The extra folder is optional, so its absence is no problem.
    if (std::filesystem::is_directory(dir + "/extra", ec)) {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir + "/extra", ec))
            if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting makes the same folder give the same
        // member order each time.
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) {
            KitMember m{n, {}};
            // One of the show's names here could put a second member of that name into the
            // library.
            if (find_show_picture(n) || find_show_scene(n)) {
                out.problems.push_back("extra/" + n + ": the show's own member belongs in " +
                                       (find_show_picture(n) ? "pictures/" : "scenes/"));
            } else if (read_file_bytes(dir + "/extra/" + n, m.bytes, kLibraryLimit, &error)) {
                members.push_back(std::move(m));
            } else {
                out.problems.push_back("extra/" + n + ": " + error);
            }
        }
    }
    if (!exists(dir + "/" + kMusicFile))
        out.problems.push_back(std::string(kMusicFile) + ": missing");
    else if (!read_file_bytes(dir + "/" + kMusicFile, out.music, kModuleLimit, &error))
        out.problems.push_back(std::string(kMusicFile) + ": " + error);
    // The music stays outside the library, in its own field. If the build fails there is no
    // finished library to check, hence the early return.
    if (!library_build(members, out.library, &error)) {
        out.problems.push_back(error);
        return;
    }
    // What the demo would still miss: scenes without what the timeline reads,
    // PCX pictures that do not fit. Members already reported as unusable are
    // not reported again as missing.
    for (const std::string &line : check_library(out.library))
        if (line.compare(0, 8, "missing ") != 0) out.problems.push_back(in_file_terms(line));
}
