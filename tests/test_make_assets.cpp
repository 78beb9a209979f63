// velmora-kit make-assets, check and png2pcx, run as the programs.
#include "engine/pcx.h"
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "kit/pictures.h"
#include "kit/threeds_write.h"
#include "platform/png.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Uses EXPECT, since a function that returns a value cannot use ASSERT; after a failure the caller
// goes on with whatever entries were filled in.
std::vector<LibraryEntry> walk(const Bytes &lib) {
    std::vector<LibraryEntry> entries;
    std::string error;
    EXPECT_TRUE(library_walk(lib, entries, &error)) << error;
    return entries;
}

// Runs the real program in its own process, so the tests see its exit status, output and error
// text as a user would.
ProcessResult kit(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// One make-assets run shared by the tests that only read its output.
class MakeAssets : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The results are held by pointer, so nothing is
    // made until then and TearDownTestSuite can free them. With --loose the members are also
    // written as single files, which LooseFilesAreTheMembers needs.
    static void SetUpTestSuite() {
        dir_ = new std::string(temp_dir());
        result_ = new ProcessResult(kit({"make-assets", *dir_, "--loose"}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete result_;
    }
    static Bytes library() { return bytes_of(read_file(*dir_ + "/super.sex")); }
    static std::string *dir_;
    static ProcessResult *result_;
};
std::string *MakeAssets::dir_ = nullptr;
ProcessResult *MakeAssets::result_ = nullptr;

// A library made of the given members.
std::string write_library(const std::string &dir, const std::vector<KitMember> &members) {
    // Each call overwrites the same lib.sex in the given directory, so a library has to be checked
    // before the next one is written.
    Bytes lib;
    std::string error;
    EXPECT_TRUE(library_build(members, lib, &error)) << error;
    const std::string path = dir + "/lib.sex";
    write_file(path, std::string(lib.begin(), lib.end()));
    return path;
}

// Reverses library_build by copying each entry's data out of the library, so a test can change one
// member and build again.
std::vector<KitMember> members_of(const Bytes &lib) {
    std::vector<KitMember> out;
    for (const LibraryEntry &e : walk(lib))
        out.push_back(
            {e.name, Bytes(lib.begin() + long(e.offset), lib.begin() + long(e.offset + e.length))});
    return out;
}

// A small scene: one triangle per entry of `bound` (objects "first",
// "second", ...), a camera, one material of the given shading, and each
// object's face bound to it or not.
Bytes small_scene(TdsShading shading, const std::vector<bool> &bound) {
    // Four names, so bound may have at most four entries.
    static const char *const names[] = {"first", "second", "third", "fourth"};
    TdsScene s;
    TdsMaterial m;
    m.name = "paint";
    m.shading = shading;
    s.materials.push_back(m);
    for (size_t k = 0; k < bound.size(); ++k) {
        TdsMesh mesh;
        mesh.name = names[k];
        mesh.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
        mesh.faces = {0, 1, 2};
        mesh.edge_flags = {7};
        // The group holds the index of the mesh's one face; without a group that face has no
        // material.
        if (bound[k]) mesh.groups.push_back({"paint", {0}});
        s.meshes.push_back(mesh);
    }
    s.cameras.push_back({"cam", {0, -100, 0}, {0, 0, 0}, 0.0f, 50.0f});
    return write_3ds(s);
}

// For vag's place: two objects, the second bound or not.
Bytes small_scene(TdsShading shading, bool bind_second) {
    // The vector type is written out to reach the overload above. The first object is bound
    // whatever the flag says, so only the second can lack a material.
    return small_scene(shading, std::vector<bool>{true, bind_second});
}

} // namespace

// The library holds the 22 pictures and the nine scenes, nothing else.
TEST_F(MakeAssets, WritesTheLibraryMembers) {
    // Repeated in the tests that share the run, so a failed run shows its error text and stops
    // them before they look at its output.
    ASSERT_EQ(result_->status, 0) << result_->err;
    std::set<std::string> want;
    for (const PictureSpec &p : kShowPictures) want.insert(p.member);
    // Scenes are expected only when the kit can make them; without any, the library holds pictures
    // alone.
    if (!make_scenes().empty())
        for (const SceneSpec &s : kShowScenes) want.insert(s.member);
    std::set<std::string> got;
    for (const LibraryEntry &e : walk(library())) {
        // A set would hide a member written twice, so the insertion's result is checked as well.
        EXPECT_TRUE(got.insert(e.name).second) << "twice: " << e.name;
    }
    EXPECT_EQ(got, want);
}

TEST_F(MakeAssets, LooseFilesAreTheMembers) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    const Bytes lib = library();
    for (const KitMember &m : members_of(lib))
        EXPECT_EQ(bytes_of(read_file(*dir_ + "/" + m.name)), m.bytes) << m.name;
}

TEST_F(MakeAssets, MusicIsWrittenWhenThereIsMusic) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    const Bytes music = make_music();
    // Opened only to learn whether the file exists, so that an absent file is told apart from an
    // empty one.
    FILE *f = std::fopen((*dir_ + "/muzo.xm").c_str(), "rb");
    if (music.empty()) {
        EXPECT_EQ(f, nullptr) << "an empty module must not be written";
        EXPECT_NE(result_->err.find("muzo.xm"), std::string::npos) << result_->err;
    } else {
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(bytes_of(read_file(*dir_ + "/muzo.xm")), music);
    }
    if (f && music.empty()) std::fclose(f);
}

// A second run in another process writes the same bytes.
TEST_F(MakeAssets, IsTheSameEveryRun) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    const std::string other = temp_dir();
    // Run without --loose, so this also shows that the option does not alter the library.
    const ProcessResult r = kit({"make-assets", other});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(other + "/super.sex") == read_file(*dir_ + "/super.sex"));
}

TEST_F(MakeAssets, CheckPassesTheKitsLibrary) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    if (make_scenes().empty()) GTEST_SKIP() << "no scenes in the kit yet";
    const ProcessResult r = kit({"check", *dir_ + "/super.sex"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The same check called in this process must come back with no complaints.
    EXPECT_TRUE(check_library(library()).empty());
}

// Each kind of shortfall is reported by name, and makes check exit 1.
TEST_F(MakeAssets, CheckReportsShortfalls) {
    ASSERT_EQ(result_->status, 0) << result_->err;
    if (make_scenes().empty()) GTEST_SKIP() << "no scenes in the kit yet";
    const std::vector<KitMember> good = members_of(library());
    // These three helpers derive the bad libraries from the good one: without drops a member,
    // replaced swaps its bytes in place, and member fetches them, empty if the name is unknown.
    // One change per library ties the report to its cause.
    const auto without = [&](const std::string &name) {
        std::vector<KitMember> m;
        for (const KitMember &k : good)
            if (k.name != name) m.push_back(k);
        return m;
    };
    const auto replaced = [&](const std::string &name, Bytes bytes) {
        std::vector<KitMember> m = good;
        for (KitMember &k : m)
            if (k.name == name) k.bytes = bytes;
        return m;
    };
    const auto member = [&](const std::string &name) {
        for (const KitMember &k : good)
            if (k.name == name) return k.bytes;
        return Bytes();
    };
    const Bytes yeah = member("yeah.3ds"), two_objects = member("vag.3ds");
    Bytes cut = member("ting.3ds");
    // The min matters for a scene under 200 bytes, which resize would otherwise pad with zeros.
    cut.resize(std::min<size_t>(cut.size(), 200)); // a chunk now runs past the file
    // The same 40 by 40 picture size in both forms: one byte a pixel with a palette of 256 x 3
    // bytes, and three bytes a pixel.
    const Bytes grey(size_t(40) * 40, 9), pal(768, 0), rgb(size_t(40) * 40 * 3, 9);
    const Bytes small_rgb(size_t(320) * 200 * 3, 1);
    // report is a part of what check prints. The junk PCX has 200 bytes and the short one 20, so
    // the first gets past the size test and fails on its contents. Several scenes are swapped for
    // yeah, which is good in its own place but falls short of what the others need.
    const struct {
        const char *what;
        std::vector<KitMember> members;
        const char *report;
    } cases[] = {
        {"a missing picture", without("tm.pcx"), "missing tm.pcx"},
        {"a missing scene", without("kugg.3ds"), "missing kugg.3ds"},
        {"a picture of the wrong size",
         replaced("intro.pcx", pcx_write_rgb(320, 200, small_rgb.data())), "intro.pcx: 320 x 200"},
        {"a colour mask", replaced("hexagon.pcx", pcx_write_rgb(40, 40, rgb.data())),
         "hexagon.pcx: 3 planes"},
        {"not a PCX", replaced("stol.pcx", Bytes(200, 0x33)), "stol.pcx: not an 8-bit PCX"},
        {"a short member", replaced("cirkaa.pcx", Bytes(20, 10)), "cirkaa.pcx: too short"},
        {"not a 3DS", replaced("yeah.3ds", Bytes(64, 0)), "yeah.3ds: not a 3DS file"},
        {"a cut 3DS", replaced("ting.3ds", cut), "ting.3ds: the 3DS reader refuses it"},
        {"too few lights", replaced("kugg.3ds", yeah), "kugg.3ds: fewer than 8 omni lights"},
        {"too few objects", replaced("kugg.3ds", two_objects), "kugg.3ds: fewer than 3 objects"},
        {"too few vertices", replaced("add.3ds", yeah), "add.3ds: the first object needs more"},
        {"no end frame", replaced("frukt.3ds", yeah), "frukt.3ds: the keyframer's end frame is 0"},
        {"a textured material", replaced("vag.3ds", small_scene(TDS_PHONG, true)),
         "vag.3ds: material paint: type 5"},
        {"a face without material", replaced("vag.3ds", small_scene(TDS_FLAT, false)),
         "vag.3ds: object second: a face without a material"},
    };
    // kugg's second and third objects take the demo's materials; its first
    // and any further ones draw with their own.
    const Bytes kugg4 = small_scene(TDS_FLAT, {true, false, false, false});
    // Here only the fourth object uses the Phong material, so the type report has to come from an
    // object beyond the third.
    const Bytes kugg4_phong = small_scene(TDS_PHONG, {false, false, false, true});
    const std::string dir = temp_dir();
    for (const auto &[bytes, report] :
         {std::pair{kugg4, "kugg.3ds: object fourth: a face without a material"},
          std::pair{kugg4_phong, "kugg.3ds: material paint: type 5"}}) {
        const ProcessResult r = kit({"check", write_library(dir, replaced("kugg.3ds", bytes))});
        EXPECT_EQ(r.status, 1) << report;
        EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
        // The second and third faces have no material in either scene, yet neither may be
        // reported.
        EXPECT_EQ(r.out.find("object second"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("object third"), std::string::npos) << r.out;
    }
    for (const auto &c : cases) {
        const ProcessResult r = kit({"check", write_library(dir, c.members)});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.what << ":\n" << r.out;
    }
    // An 8-bit hexagon of the right size is fine; the good set is reported fine
    // apart from what the kit does not make yet.
    const ProcessResult ok = kit(
        {"check", write_library(dir, replaced("hexagon.pcx", pcx_write_indexed(40, 40, grey.data(),
                                                                               pal.data())))});
    // A complaint names its member, so the name's absence shows that this picture passed, whatever
    // else is reported.
    EXPECT_EQ(ok.out.find("hexagon"), std::string::npos) << ok.out;
    // A scene of two objects with flat material on every face meets vag's needs.
    const ProcessResult vag =
        kit({"check", write_library(dir, replaced("vag.3ds", small_scene(TDS_FLAT, true)))});
    EXPECT_EQ(vag.out.find("vag"), std::string::npos) << vag.out;
}

TEST(KitCheck, RefusesWhatIsNotALibrary) {
    const std::string dir = temp_dir();
    // The length 9 is passed because the text holds a NUL. The last four bytes read as 0x7FFFFFFF,
    // low byte first, a length of 2147483647 with no data behind it.
    write_file(dir + "/bad.sex", std::string("name\0\xFF\xFF\xFF\x7F", 9));
    const ProcessResult r = kit({"check", dir + "/bad.sex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a data library"), std::string::npos) << r.out;
    // Status 1 stands for a library that is bad or cannot be read, 2 for a missing argument.
    EXPECT_EQ(kit({"check", dir + "/absent.sex"}).status, 1);
    EXPECT_EQ(kit({"check"}).status, 2);
}

// png2pcx: RGB PNGs become 3-plane files, grey and palette PNGs (with
// --indexed) 1-plane files with their palette; the engine reads them back.
TEST(KitPng2Pcx, ConvertsAndRoundTrips) {
    const std::string dir = temp_dir();
    const int w = 6, h = 3;
    Bytes rgb, grey;
    // Grey ends at 17 x 14 + 3 = 241, so the 18 levels differ. Both pictures hold bytes of 0xC0
    // and above, such as blue 0xC5 at pixel 0, which PCX would take for run counts unless they are
    // written as runs themselves.
    for (int i = 0; i < w * h; ++i) {
        rgb.insert(rgb.end(), {uint8_t(i * 13), uint8_t(200 - i), uint8_t(i * 40 ^ 0xC5)});
        grey.push_back(uint8_t(i * 14 + 3));
    }
    std::string error;
    ASSERT_TRUE(write_png_rgb(dir + "/c.png", w, h, rgb.data(), w * 3, &error)) << error;
    ASSERT_TRUE(write_png_grey(dir + "/g.png", w, h, grey.data(), w, &error)) << error;

    ProcessResult r = kit({"png2pcx", dir + "/c.png", dir + "/c.pcx"});
    ASSERT_EQ(r.status, 0) << r.err;
    FILE *f = std::fopen((dir + "/c.pcx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<RGBA> px(size_t(w) * h);
    const PCX_INFO info = read_pcx(f, px.data(), px.size());
    std::fclose(f);
    EXPECT_EQ(info.planes, 3);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(px[i].r, rgb[i * 3]) << i;
        EXPECT_EQ(px[i].g, rgb[i * 3 + 1]) << i;
        EXPECT_EQ(px[i].b, rgb[i * 3 + 2]) << i;
    }

    r = kit({"png2pcx", dir + "/g.png", dir + "/g.pcx", "--indexed"});
    ASSERT_EQ(r.status, 0) << r.err;
    f = std::fopen((dir + "/g.pcx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes idx(size_t(w) * h), pal(768);
    read_pcx8(f, idx.data(), idx.size(), pal.data());
    std::fclose(f);
    // On a grey ramp the index equals the level, so the indices are the grey bytes unchanged, and
    // entry 200 starts at byte 600 of the palette.
    EXPECT_EQ(idx, grey);
    EXPECT_EQ(pal[3 * 200], 200) << "grey ramp palette";

    // An RGB PNG has no palette to keep: --indexed refuses it.
    r = kit({"png2pcx", dir + "/c.png", dir + "/x.pcx", "--indexed"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(kit({"png2pcx", dir + "/absent.png", dir + "/y.pcx"}).status, 1);
    EXPECT_EQ(kit({"png2pcx", dir + "/c.png"}).status, 2);
}

// The contact sheet is a PNG that holds every picture: wider and taller than
// the largest cell's picture, and not one flat colour.
TEST(KitContactSheet, WritesAPng) {
    const std::string dir = temp_dir();
    const ProcessResult r = kit({"contact-sheet", dir + "/sheet.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    PngImage img;
    std::string error;
    ASSERT_TRUE(read_png_rgb(dir + "/sheet.png", img, &error)) << error;
    EXPECT_GT(img.width, 4 * 300);
    EXPECT_GT(img.height, 5 * 200);
    // Counts distinct byte values over all channels; more than 200 of the 256 rules out a blank or
    // nearly flat sheet.
    std::set<uint8_t> levels(img.pixels.begin(), img.pixels.end());
    EXPECT_GT(levels.size(), 200u);
    EXPECT_EQ(kit({"contact-sheet"}).status, 2);
}
