// Every class of malformed input, read the way the demo reads it (a member of
// the data library "super.sex" in the working directory, found by
// library_find and read straight from the library's stream), in a real child
// process: what it prints and the status it ends with. docs/malformed-inputs.md
// lists the same classes.
#include "engine/3dsload.h"
#include "engine/library.h"
#include "engine/pcx.h"
#include "engine/scene.h"
#include "main/assets.h"
#include "main/music_sync.h"
#include "music/soundkit.h"
#include "tests/support/process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The expected messages are written out here instead of being shared with the engine, so a change
// of wording there fails these tests. The spelling has to match what is printed, byte for byte.
const std::string kEngine = "[RUVOZA ENGINE ERROR]:\n";
const std::string kNotPcx = kEngine + "This is not a pcx file.\n";
const std::string kPlanes = kEngine + "Error amount of bitplanes.\n";
const std::string kTooBig = kEngine + "PCX image does not fit its plane.\n";
const std::string kNot3ds = kEngine + "This doesn't seems to be a .3ds file.\n";
const std::string kShort = kEngine + "Could not read from file.\n";
const std::string kBadIndex = kEngine + "A 3d object has a face with a bad vertex index.\n";
const std::string kBadChunk = kEngine + "A .3ds chunk has a bad length.\n";
// In the table below this message goes with status 0, while the engine errors above go with status
// 1.
const std::string kNotFound = "oh no!\n";

// Bytes are split off by shifts, low byte first, so the files are the same on any host:
// u32(0x01020304) gives 04 03 02 01.
std::string u16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return u32(bits);
}

// One library entry: name, NUL, 32-bit length, data.
std::string entry(const std::string &name, const std::string &data) {
    // The NUL is added as a single char. As the string literal "\0" it would add nothing, because
    // a literal ends at its first NUL.
    return name + '\0' + u32(uint32_t(data.size())) + data;
}

// A PCX header (bytes the reader passes over are not zero).
std::string pcx_header(int width, int height, int bpl, int planes = 1, int manufacturer = 10,
                       int version = 5, int bpp = 8) {
    // The filler is not zero, so a reader that looks at a wrong offset finds 0x55 and not a
    // harmless 0.
    std::string s(128, '\x55');
    s[0] = char(manufacturer);
    s[1] = char(version);
    s[2] = 1;
    s[3] = char(bpp);
    // The four fields are xmin, ymin, xmax and ymax, with the last pair inclusive: a width of 400
    // is stored as 399. The mask keeps 16 bits, so 65536 is stored as 65535, the largest value the
    // field holds.
    s.replace(4, 8,
              u16(0) + u16(0) + u16(unsigned(width - 1) & 0xFFFF) +
                  u16(unsigned(height - 1) & 0xFFFF));
    s[65] = char(planes);
    s.replace(66, 2, u16(unsigned(bpl)));
    return s;
}

// s with the 16-bit field at `at` set to v.
std::string with_u16(std::string s, size_t at, unsigned v) { return s.replace(at, 2, u16(v)); }

// A whole one-plane 400 x 300 picture: one run per 63 pixels, then the palette.
std::string pcx_picture() {
    std::string s = pcx_header(400, 300, 400);
    // A run byte has its two top bits set and the count in the other six, hence at most 63. 120000
    // is 1904 * 63 + 48, so the last run byte is 0xC0 | 48 = 0xF0. Runs go on across row ends,
    // since 400 is not a multiple of 63.
    for (int left = 400 * 300; left > 0; left -= 63) {
        s += char(0xC0 | (left < 63 ? left : 63));
        s += char(7);
    }
    // The palette is a marker byte and 256 * 3 = 768 colour bytes, 769 in all, which is the amount
    // cut off by the case without a palette.
    return s + '\x0C' + std::string(768, '\x21');
}

std::string chunk(unsigned id, const std::string &payload) {
    // The length counts the chunk's own header of 2 + 4 bytes, so an empty payload gives 6 and
    // anything lower is malformed.
    return u16(id) + u32(uint32_t(payload.size() + 6)) + payload;
}
// A chunk header whose length field says `length` whatever follows.
std::string chunk_header(unsigned id, uint32_t length) { return u16(id) + u32(length); }

std::string vertices(int n) {
    std::string s = u16(unsigned(n));
    for (int i = 0; i < n; ++i) s += f32(float(i)) + f32(1.0f) + f32(2.0f);
    return chunk(0x4110, s);
}
std::string faces(std::initializer_list<int> idx) {
    // The count comes from the list, so the list must hold whole triples: six indexes give 2
    // faces.
    std::string s = u16(unsigned(idx.size() / 3));
    int k = 0;
    for (int i : idx) {
        s += u16(unsigned(i));
        // Each face is stored as four 16-bit words, the three indexes and one more, so this word
        // is needed to keep the next face in place.
        if (++k % 3 == 0) s += u16(7);
    }
    return chunk(0x4120, s);
}
// A file holding one named mesh built of the given sub-chunks.
std::string mesh_file(const std::string &mesh) {
    // Chunks are built from the inside out, so each enclosing length already counts everything in
    // it. A file made this way is consistent, and damage has to be put in on purpose, by
    // chunk_header or by cutting the result.
    return chunk(0x4D4D,
                 chunk(0x3D3D, chunk(0x4000, std::string("box") + '\0' + chunk(0x4100, mesh))));
}
std::string good_mesh() { return vertices(3) + faces({0, 1, 2}); }

// A keyframer object node for "box" with a position track of `count` keys
// but room for only `room` of them.
std::string track_file(uint32_t count, int room) {
    // A key takes 4 + 2 + 3 * 4 = 18 bytes. With count 3 and room 2 the reader would need 54 bytes
    // where 36 are present; the chunk lengths around it are correct, so only the count is wrong.
    std::string keys;
    for (int i = 0; i < room; ++i) keys += u32(uint32_t(i)) + u16(0) + f32(0) + f32(0) + f32(0);
    const std::string track = chunk(0xB020, u16(0) + std::string(8, '\0') + u32(count) + keys);
    const std::string node =
        chunk(0xB002, chunk(0xB010, std::string("box") + '\0' + std::string(6, '\0')) + track);
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::string("box") + '\0' +
                                                         chunk(0x4100, good_mesh()))) +
                             chunk(0xB000, node));
}

enum Reader { PCX_RGBA, PCX_INDEX, SCENE_3DS };

// One row of the table. The library holds the complete file, so a row can damage the library's own
// structure as well as the member inside it.
struct Case {
    const char *what;
    Reader reader;
    std::string library; // the whole of super.sex
    std::string out;     // what the process prints
    int status;
};

// Reads member "m" of super.sex in the working directory into a plane of
// the demo's size, as the demo does, then returns (status 0).
void read_as_demo(Reader reader) {
    // On most malformed members the process ends inside these calls, with the message already
    // printed, so this has to run in a child process. The plane's size is passed along with the
    // plane, which is what the oversized pictures are checked against.
    LIBRARY lib;
    library_open(lib, "super.sex");
    if (reader == PCX_RGBA) {
        std::unique_ptr<RGBA[]> plane(new RGBA[400 * 300]);
        library_read_pcx(lib, "m", plane.get(), 400 * 300);
    } else if (reader == PCX_INDEX) {
        std::unique_ptr<uint8_t[]> plane(new uint8_t[400 * 300]);
        uint8_t palette[768];
        library_read_pcx8(lib, "m", plane.get(), 400 * 300, palette);
    } else {
        SCENE scene;
        load_scene(&scene, "m", lib);
    }
}

std::vector<Case> cases() {
    // Well-formed inputs from which most rows are made by one change, so that the expected message
    // can be traced to that change.
    const std::string pic = pcx_picture();
    const std::string scene = mesh_file(good_mesh());
    // The expected texts also fix the order of the checks. A header cut to 4 bytes lacks the plane
    // count and reports the planes; cut to 66 bytes it still has the count, at offset 65, but
    // lacks the bytes per line and is reported as not a pcx file.
    std::vector<Case> c = {
        // The library itself.
        {"empty library", PCX_RGBA, "", kNotFound, 0},
        {"member missing", PCX_RGBA, entry("other", pic), kNotFound, 0},
        {"entry name without its NUL at the end", PCX_RGBA, entry("other", pic) + "m", kNotFound,
         0},
        {"stored name over 255 bytes", PCX_RGBA, entry(std::string(256, 'x'), "") + entry("m", pic),
         kNotFound, 0},
        {"member length past the end of the file", PCX_RGBA,
         "other" + std::string(1, '\0') + u32(0x7FFFFFF0) + entry("m", pic), kNotFound, 0},
        {"length field cut off (member found, data empty)", PCX_RGBA,
         std::string("m") + '\0' + "\x10", kNotPcx, 1},
        // PCX headers.
        {"pcx: empty member", PCX_RGBA, entry("m", ""), kNotPcx, 1},
        {"pcx: header cut off after the bits per pixel", PCX_RGBA, entry("m", pic.substr(0, 4)),
         kPlanes, 1},
        {"pcx: header cut off after the plane count", PCX_RGBA, entry("m", pic.substr(0, 66)),
         kNotPcx, 1},
        {"pcx: bad manufacturer byte", PCX_RGBA,
         entry("m", pcx_header(400, 300, 400, 1, 11) + pic.substr(128)), kNotPcx, 1},
        {"pcx: version below 5", PCX_RGBA,
         entry("m", pcx_header(400, 300, 400, 1, 10, 4) + pic.substr(128)), kNotPcx, 1},
        {"pcx: 4 bits per pixel", PCX_RGBA,
         entry("m", pcx_header(400, 300, 400, 1, 10, 5, 4) + pic.substr(128)), kNotPcx, 1},
        {"pcx: 2 planes", PCX_RGBA, entry("m", pcx_header(400, 300, 400, 2)), kPlanes, 1},
        {"pcx: 4 planes", PCX_RGBA, entry("m", pcx_header(400, 300, 400, 4)), kPlanes, 1},
        {"pcx: 3 planes for an index plane", PCX_INDEX, entry("m", pcx_header(400, 300, 400, 3)),
         kPlanes, 1},
        {"pcx: xmax below xmin (no width)", PCX_RGBA,
         entry("m", with_u16(with_u16(pcx_header(400, 300, 400), 4, 5), 8, 4)), kNotPcx, 1},
        {"pcx: ymax below ymin (no height)", PCX_RGBA,
         entry("m", with_u16(with_u16(pcx_header(400, 300, 400), 6, 5), 10, 4)), kNotPcx, 1},
        {"pcx: width of 65536 (xmin 0, xmax 65535)", PCX_RGBA,
         entry("m", pcx_header(65536, 1, 65535)), kNotPcx, 1},
        {"pcx: bytes per line below the width", PCX_RGBA, entry("m", pcx_header(400, 300, 399)),
         kNotPcx, 1},
        {"pcx: larger than its plane", PCX_RGBA, entry("m", pcx_header(400, 301, 400)), kTooBig, 1},
        {"pcx: huge size (65535 x 65535)", PCX_INDEX, entry("m", pcx_header(65535, 65535, 65535)),
         kTooBig, 1},
        // PCX data: read, the missing part completed with zeros.
        {"pcx: pixel data cut off", PCX_RGBA, entry("m", pic.substr(0, 1000)), "", 0},
        {"pcx: palette missing", PCX_INDEX, entry("m", pic.substr(0, pic.size() - 769)), "", 0},
        {"pcx: run past the end of the image", PCX_RGBA,
         entry("m", pcx_header(40, 40, 40) + std::string(2000, '\xFF') + '\x0C'), "", 0},
        // 3DS structure.
        {"3ds: empty member", SCENE_3DS, entry("m", ""), kShort, 1},
        {"3ds: not a 3DS file", SCENE_3DS, entry("m", pic), kNot3ds, 1},
        {"3ds: main chunk longer than the member", SCENE_3DS,
         entry("m", chunk_header(0x4D4D, uint32_t(scene.size() + 1)) + scene.substr(6)), kBadChunk,
         1},
        {"3ds: chunk length below 6", SCENE_3DS,
         entry("m", chunk(0x4D4D, chunk_header(0x3D3D, 5) + std::string(8, '\0'))), kBadChunk, 1},
        {"3ds: chunk running past its container", SCENE_3DS,
         entry("m", chunk(0x4D4D, chunk(0x3D3D, chunk_header(0x4000, 40) + "box"))), kBadChunk, 1},
        {"3ds: huge chunk length", SCENE_3DS,
         entry("m", chunk(0x4D4D, chunk_header(0x3D3D, 0xFFFFFFFF))), kBadChunk, 1},
        {"3ds: member cut off (its chunks run past its end)", SCENE_3DS,
         entry("m", scene.substr(0, scene.size() - 5)), kBadChunk, 1},
        {"3ds: face with a vertex index outside its mesh", SCENE_3DS,
         entry("m", mesh_file(vertices(3) + faces({0, 1, 3}))), kBadIndex, 1},
        {"3ds: more keys than the track chunk holds", SCENE_3DS, entry("m", track_file(3, 2)),
         kBadChunk, 1},
        {"3ds: huge key count", SCENE_3DS, entry("m", track_file(0xFFFFFFFF, 1)), kBadChunk, 1},
        {"3ds: vertex count beyond the file's end", SCENE_3DS,
         entry("m", mesh_file(chunk(0x4110, u16(60000)))), kShort, 1},
    };
    return c;
}

// Writes each library in turn over the same file and reads it in a fresh child, so no state passes
// from one row to the next. The empty error stream shows that the messages go to standard output.
TEST(MalformedInputs, MessageAndExitStatusAsTheDemoReadsThem) {
    const std::string dir = temp_dir();
    for (const Case &c : cases()) {
        write_file(dir + "/super.sex", c.library);
        const ProcessResult r = run_in_child([&] {
            // The directory changes in the child only. 99 is a status no row expects, so a failed
            // chdir cannot be mistaken for an expected ending.
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            read_as_demo(c.reader);
        });
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

// The library's own failures before any lookup.
TEST(MalformedInputs, LibraryThatCannotBeOpened) {
    const std::string dir = temp_dir();
    const struct {
        const char *path;
        const char *out;
    } rows[] = {
        {"absent.sex", "CANNOT open library : absent.sex\n"},
        {"a-path-of-twenty-ch", "CANNOT open library : a-path-of-twenty-ch\n"},
        {"a-path-of-twenty-chr", "CANNOT open library : a-path-of-twenty-chr\n"},
    };
    // The 20-character name belongs to a well-formed library that exists, and the open is still
    // expected to fail, so the failure comes from the length of the path and not from the file.
    // The 19-character name passes that limit but has no file.
    write_file(dir + "/a-path-of-twenty-chr", entry("m", pcx_picture()));
    for (const auto &row : rows) {
        const ProcessResult r = run_in_child([&] {
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            LIBRARY lib;
            library_open(lib, row.path);
        });
        EXPECT_EQ(r.out, row.out) << row.path;
        EXPECT_EQ(r.status, 0) << row.path;
    }
}

// The module loader reports a module it cannot read: the demo ends with the
// kit's message and status 0, the kit's tool with its message and status 1.
TEST(MalformedInputs, ModulesTheKitCannotRead) {
    const std::string dir = temp_dir();
    const std::string good = read_file(demo_data_path("muzo.xm"));
    // The XM signature is the first 17 bytes. The row with the bad signature replaces them with
    // text of the same length, so everything after them stays at its offset and only the signature
    // is wrong.
    const struct {
        const char *what;
        std::string bytes;
        bool readable;
    } rows[] = {
        {"well-formed module", good, true},
        {"empty file", "", false},
        {"signature only", good.substr(0, 17), false},
        {"header cut off at byte 79", good.substr(0, 79), false},
        {"bad signature", "Extended Mudule: " + good.substr(17), false},
        {"not a module", std::string(4000, '\x5A'), false},
    };
    for (const auto &row : rows) {
        const std::string path = dir + "/module.xm";
        write_file(path, row.bytes);
        sbinfile file;
        ASSERT_TRUE(soundkit_file_open(file, path.c_str(), SOUNDKIT_READ));
        MODULE module;
        EXPECT_EQ(soundkit_load_xm(module, file) == 0, row.readable) << row.what;
        soundkit_file_close(file);
        // Called whether or not the load succeeded, so it has to accept a module that was filled
        // only in part.
        soundkit_free_module(module);
        // The demo's own loading, with "muzo.xm" in the working directory
        // (offline: no set-up screen); a module it cannot read ends it.
        write_file(dir + "/muzo.xm", row.bytes);
        // The well-formed module is left out, because the check is for the way load_assets ends
        // the process.
        if (!row.readable) {
            const ProcessResult demo = run_in_child([&] {
                if (chdir(dir.c_str()) != 0) std::_Exit(99);
                // Set in the child only, and pointed at the temporary directory so that a
                // configuration in the user's home does not influence the result.
                setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                music_options.offline = true;
                load_assets();
            });
            EXPECT_EQ(demo.out, "[IMS ERROR]: could not load\r\n") << row.what;
            EXPECT_EQ(demo.status, 0) << row.what;
        }
        // Reads the same bytes through the built velmora-kit program, which therefore has to exist
        // before this test runs. It reports failure on standard error, unlike the demo.
        const ProcessResult r = run_program({bin_path("velmora-kit"), "xminfo", path});
        EXPECT_EQ(r.status, row.readable ? 0 : 1) << row.what;
        if (!row.readable) {
            EXPECT_EQ(r.err, "velmora-kit xminfo: " + path + ": not a readable XM module\n")
                << row.what;
        }
    }
    // The last row has left its module here. With the file gone, the message has to change from
    // "could not load" to "could not open", while the status stays 0.
    std::remove((dir + "/muzo.xm").c_str());
    const ProcessResult missing = run_in_child([&] {
        if (chdir(dir.c_str()) != 0) std::_Exit(99);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        music_options.offline = true;
        load_assets();
    });
    EXPECT_EQ(missing.out, "[IMS ERROR]: could not open\r\n");
    EXPECT_EQ(missing.status, 0);
}

} // namespace
