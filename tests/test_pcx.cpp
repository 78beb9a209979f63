/*
 * Checks the PCX readers on images assembled byte by byte in memory: colour mapping, run decoding,
 * truncated data, refused headers and capacity. A test joins a header, encoded pixels, a marker
 * byte and a palette into one string, which stream_of turns into a temporary FILE. read_pcx
 * decodes it to RGBA pixels and read_pcx8 to index bytes plus a palette, with room normally
 * counted as bytes per line times height, padding included. Destinations are often filled with a
 * known value first, so that a byte left out or written by mistake shows. Refusals go through the
 * engine's fatal exit, so tests that provoke them run in a child process whose exit hook throws
 * instead.
 */
#include "engine/error.h"
#include "engine/library.h"
#include "engine/pcx.h"
#include "kit/libwrite.h"
#include "platform/files.h"
#include "tests/support/process.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Defaults describe an acceptable 1 x 1 image of one plane, so a test sets just the fields it is
// about. The fields are plain ints, wide enough for 16-bit extremes such as 65535.
struct Header {
    int manufacturer = 10, version = 5, bpp = 8;
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int planes = 1, bpl = 1;
};

// Stores the low 16 bits, low byte first, over two bytes that must already exist in the string:
// 300 (0x012C) becomes 0x2C, 0x01.
void put16(std::string &s, int at, int v) {
    s[size_t(at)] = char(v & 0xFF);
    s[size_t(at) + 1] = char((v >> 8) & 0xFF);
}

std::string header(const Header &h) {
    std::string s(128, '\x55'); // fields the readers read over are not zero
    s[0] = char(h.manufacturer);
    s[1] = char(h.version);
    s[2] = 1;
    s[3] = char(h.bpp);
    // The four corners are inclusive, so the width is xmax - xmin + 1; xmin 1 with xmax 0 is how a
    // test gets a width of zero.
    put16(s, 4, h.xmin);
    put16(s, 6, h.ymin);
    put16(s, 8, h.xmax);
    put16(s, 10, h.ymax);
    s[65] = char(h.planes);
    put16(s, 66, h.bpl);
    return s;
}

// Builds a header for a w x h image with its corner at (0, 0). bpl is the length of one plane's
// line and may exceed w; the extra bytes are padding.
Header sized(int w, int h, int bpl, int planes = 1) {
    Header hd;
    hd.xmax = w - 1;
    hd.ymax = h - 1;
    hd.bpl = bpl;
    hd.planes = planes;
    return hd;
}

// Every byte as itself, except that values of 0xC0 and up need a run of one.
std::string literal(const std::vector<uint8_t> &bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        // A byte with both top bits set would be read as a run count. 200 (0xC8) is therefore
        // written as 0xC1 0xC8, while 5 stays a single byte.
        if (b >= 0xC0) s.push_back(char(0xC1));
        s.push_back(char(b));
    }
    return s;
}

// A palette whose entry i is (i, 255 - i, i ^ 0x5A), plus changes.
std::string palette(const std::vector<std::pair<int, std::array<uint8_t, 3>>> &set = {}) {
    std::string p(768, 0);
    for (int i = 0; i < 256; ++i) {
        p[size_t(3 * i)] = char(i);
        p[size_t(3 * i + 1)] = char(255 - i);
        p[size_t(3 * i + 2)] = char(i ^ 0x5A);
    }
    // Changes are applied after the pattern and given as red, green, blue, the order in the file.
    // RGBA checks name blue first, so they list the same numbers reversed.
    for (const auto &[i, rgb] : set)
        for (int c = 0; c < 3; ++c) p[size_t(3 * i + c)] = char(rgb[size_t(c)]);
    return p;
}

// The caller closes the stream, which also deletes the temporary file. Rewinding matters because
// the readers start at the current position and must meet the header first.
FILE *stream_of(const std::string &bytes) {
    FILE *f = std::tmpfile();
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Decodes with a capacity of exactly `pixels`. The colour bytes start as 1, 2, 3 so that a skipped
// pixel is noticed, and fill_a must come back unchanged because the readers leave the fourth byte
// alone.
std::vector<RGBA> read_rgba(const std::string &file, size_t pixels, uint8_t fill_a = 0x77) {
    std::vector<RGBA> dest(pixels, RGBA{1, 2, 3, fill_a});
    FILE *f = stream_of(file);
    read_pcx(f, dest.data(), dest.size());
    std::fclose(f);
    return dest;
}

// Takes blue, green, red, alpha, the member order of RGBA, not the red-first order of palettes and
// planes.
void expect_pixel(RGBA p, int b, int g, int r, int a, const std::string &what) {
    EXPECT_EQ(p.b, b) << what;
    EXPECT_EQ(p.g, g) << what;
    EXPECT_EQ(p.r, r) << what;
    EXPECT_EQ(p.a, a) << what;
}

} // namespace

TEST(Pcx, PaletteImageTakesColoursFromThePalette) {
    const std::string pal = palette({{5, {255, 128, 0}}});
    // 200 passes through literal as a run of one, so this line also covers an index too large to
    // be stored bare. Its palette entry is (200, 55, 200 ^ 0x5A).
    const std::string file = header(sized(4, 1, 4)) + literal({5, 0, 5, 200}) + "\x0c" + pal;
    const std::vector<RGBA> px = read_rgba(file, 4);
    expect_pixel(px[0], 0, 128, 255, 0x77, "index 5");
    expect_pixel(px[1], 0 ^ 0x5A, 255, 0, 0x77, "index 0");
    expect_pixel(px[2], 0, 128, 255, 0x77, "index 5 again");
    expect_pixel(px[3], 200 ^ 0x5A, 55, 200, 0x77, "index 200");
}

TEST(Pcx, TrueColourLinesHoldRedGreenBluePlanes) {
    // Two lines of a 2x2 image, bytes per line 2: R R G G B B per line.
    const std::string file =
        header(sized(2, 2, 2, 3)) + literal({10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6});
    const std::vector<RGBA> px = read_rgba(file, 4, 0xEE);
    // Pixel 0 takes the first byte of each plane in its line: red 10, green 30, blue 50. No marker
    // or palette follows true colour data.
    expect_pixel(px[0], 50, 30, 10, 0xEE, "pixel 0");
    expect_pixel(px[1], 60, 40, 20, 0xEE, "pixel 1");
    expect_pixel(px[2], 5, 3, 1, 0xEE, "pixel 2");
    expect_pixel(px[3], 6, 4, 2, 0xEE, "pixel 3");
}

// Run-length cases, read as index bytes.
TEST(Pcx, RunLengthDecoding) {
    // In the cut case, 0xFF asks for 63 copies of 6 but three places remain after the 1, so three
    // are written and the other 60 dropped.
    const struct {
        const char *what;
        int w, h, bpl;
        std::string data;
        std::vector<uint8_t> want;
    } cases[] = {
        {"0xC1 0xC5 is one byte 0xC5", 2, 1, 2, "\xc1\xc5\x07", {0xC5, 7}},
        {"0xC0 emits nothing but eats its value", 2, 1, 2, "\xc0\x09\x01\x02", {1, 2}},
        {"a run crosses lines", 2, 2, 2, "\xc3\x04\x08", {4, 4, 4, 8}},
        {"a run past the end is cut", 2, 2, 2, "\x01\xff\x06", {1, 6, 6, 6}},
        {"a run of 63", 63, 1, 64, "\xff\x11\x22", std::vector<uint8_t>(63, 0x11)},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> want = c.want;
        // This image is 63 wide with 64 bytes per line, so the 0x22 after the run lands in the
        // padding column and is part of the output.
        if (c.bpl == 64) want.push_back(0x22);
        const std::string pal = palette();
        FILE *f = stream_of(header(sized(c.w, c.h, c.bpl)) + c.data + "\x0c" + pal);
        std::vector<uint8_t> idx(want.size(), 0xAB);
        uint8_t got_pal[768] = {};
        read_pcx8(f, idx.data(), idx.size(), got_pal);
        EXPECT_EQ(idx, want) << c.what;
        // The cut run leaves the stream at the marker: the palette follows it.
        EXPECT_EQ(std::memcmp(got_pal, pal.data(), 768), 0) << c.what;
        std::fclose(f);
    }
}

TEST(Pcx, PaletteMarkerIsSkippedWhateverItsValue) {
    // 0xC5 and 0xFF would be run counts if the marker went through the run decoder, which would
    // then swallow the first palette byte and shift all the colours. The marker is a char, not a
    // string literal, so that the zero value is really appended.
    for (const char marker : {'\x0c', '\x00', '\xc5', '\xff'}) {
        const std::string pal = palette({{3, {9, 8, 7}}});
        const std::string file = header(sized(2, 1, 2)) + literal({3, 3}) + marker + pal;
        const std::vector<RGBA> px = read_rgba(file, 2);
        expect_pixel(px[1], 7, 8, 9, 0x77, std::to_string(uint8_t(marker)));
    }
}

// Odd widths padded to an even line: every decoded pixel, the padding
// column included, is a colour and not a raw index.
TEST(Pcx, PaddedLinesAreFullyMapped) {
    const std::string pal = palette();
    const std::string file =
        header(sized(3, 2, 4)) + literal({1, 2, 3, 250, 4, 5, 6, 251}) + "\x0c" + pal;
    // Eight pixels, 4 bytes per line times 2 lines, although the image is just 3 wide. The padding
    // values 250 and 251 must be mapped like the rest.
    const std::vector<RGBA> px = read_rgba(file, 8);
    const uint8_t idx[8] = {1, 2, 3, 250, 4, 5, 6, 251};
    for (int k = 0; k < 8; ++k)
        expect_pixel(px[size_t(k)], idx[k] ^ 0x5A, 255 - idx[k], idx[k], 0x77, std::to_string(k));
}

// A truncated file completes the image with zero bytes: index 0 (then mapped
// through a palette that is missing too, so black), or black true colour.
TEST(Pcx, TruncatedImagesEndInZeros) {
    // The indices become 7, 0, 0, 0. Pixel 0 is black too, because entry 7 of the missing palette
    // also reads as zeros.
    std::vector<RGBA> px = read_rgba(header(sized(2, 2, 2)) + literal({7}), 4);
    expect_pixel(px[0], 0, 0, 0, 0x77, "palette missing too");
    expect_pixel(px[3], 0, 0, 0, 0x77, "palette missing too");

    // The planes of this single line read as red 10 20, green 30 0, blue 0 0: the data stops in
    // the middle of green.
    px = read_rgba(header(sized(2, 1, 2, 3)) + literal({10, 20, 30}), 2);
    expect_pixel(px[0], 0, 30, 10, 0x77, "blue plane missing");
    expect_pixel(px[1], 0, 0, 20, 0x77, "green and blue missing");

    FILE *f = stream_of(header(sized(4, 1, 4)) + literal({9, 8}));
    std::vector<uint8_t> idx(4, 0xAB);
    uint8_t pal[768];
    // Prefilled so that the zeros checked below must have been written by the reader, not left
    // over.
    std::memset(pal, 0xAB, sizeof pal);
    read_pcx8(f, idx.data(), idx.size(), pal);
    std::fclose(f);
    EXPECT_EQ(idx, (std::vector<uint8_t>{9, 8, 0, 0}));
    for (uint8_t c : pal) ASSERT_EQ(c, 0);
}

TEST(Pcx, LibraryReadersFindTheirMember) {
    const std::string pal = palette({{1, {10, 20, 30}}});
    const std::string indexed = header(sized(2, 1, 2)) + literal({1, 2}) + "\x0c" + pal;
    const std::string rgb = header(sized(1, 1, 1, 3)) + literal({100, 110, 120});
    struct Member {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Member> members = {{"mask.pcx", {indexed.begin(), indexed.end()}},
                                         {"pic.pcx", {rgb.begin(), rgb.end()}}};
    std::vector<uint8_t> lib;
    ASSERT_TRUE(library_build(members, lib, nullptr));
    const std::string dir = temp_dir();
    char cwd[4096];
    // The library is opened by a relative name, so the test moves into the temporary directory.
    // The old directory is saved first and restored at the end, since later tests share this
    // process.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_TRUE(write_file_bytes("s.sex", lib, nullptr));
    LIBRARY handle;
    library_open(handle, "s.sex");
    RGBA one{0, 0, 0, 5};
    // The second member is read before the first through one open handle, so the readers have to
    // locate a member by name and not by the current file position.
    const PCX_INFO info = library_read_pcx(handle, "pic.pcx", &one, 1);
    EXPECT_EQ(info.planes, 3);
    expect_pixel(one, 120, 110, 100, 5, "pic.pcx");
    uint8_t idx[2];
    uint8_t got_pal[768];
    library_read_pcx8(handle, "mask.pcx", idx, 2, got_pal);
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[1], 2);
    // Byte 3 is the red of entry 1, as each entry takes three bytes.
    EXPECT_EQ(got_pal[3], 10);
    RGBA two[2] = {};
    library_read_pcx(handle, "mask.pcx", two, 2);
    expect_pixel(two[0], 30, 20, 10, 0, "mask.pcx as RGBA");
    library_close(handle);
    EXPECT_EQ(chdir(cwd), 0);
}

// Headers the readers refuse, as a real process: header line, message, status 1.
TEST(Pcx, RefusedHeadersEndWithEngineErrors) {
    // Takes the header by value, so each case starts from the same valid `ok` and differs by its
    // own change alone.
    auto with = [](Header h, auto change) {
        change(h);
        return h;
    };
    // 4 bytes per line times 2 lines is 8, exactly the capacity most cases pass, so those are
    // refused for the changed field and not for size.
    const Header ok = sized(4, 2, 4);
    const struct {
        const char *what;
        Header h;
        bool indexed; // read_pcx8 instead of read_pcx
        // Counted in pixels for read_pcx and in bytes for read_pcx8. The huge image needs 65535 x
        // 65535 = 4294836225 bytes, above the 2^31 offered; in signed 32-bit arithmetic that
        // product would turn negative and seem to fit.
        size_t capacity;
        unsigned code;
    } cases[] = {
        {"manufacturer 9", with(ok, [](Header &h) { h.manufacturer = 9; }), false, 8, 0x401},
        {"version 4", with(ok, [](Header &h) { h.version = 4; }), false, 8, 0x401},
        {"1 bit per pixel", with(ok, [](Header &h) { h.bpp = 1; }), true, 8, 0x401},
        {"version checked before planes", with(ok, [](Header &h) { h.version = 0, h.planes = 4; }),
         false, 8, 0x401},
        {"2 planes", with(ok, [](Header &h) { h.planes = 2; }), false, 8, 0x402},
        {"4 planes", with(ok, [](Header &h) { h.planes = 4; }), false, 8, 0x402},
        {"3 planes to read_pcx8", with(ok, [](Header &h) { h.planes = 3; }), true, 8, 0x402},
        {"planes checked before size", with(ok, [](Header &h) { h.planes = 0, h.bpl = 0; }), true,
         8, 0x402},
        {"xmax below xmin", with(ok, [](Header &h) { h.xmin = 5, h.xmax = 3; }), false, 8, 0x401},
        {"zero width", with(ok, [](Header &h) { h.xmin = 1, h.xmax = 0; }), true, 8, 0x401},
        {"ymax below ymin", with(ok, [](Header &h) { h.ymin = 9; }), false, 8, 0x401},
        {"line shorter than the width", with(ok, [](Header &h) { h.bpl = 3; }), true, 8, 0x401},
        {"no bytes per line", with(ok, [](Header &h) { h.bpl = 0; }), false, 8, 0x401},
        {"one pixel too many", ok, false, 7, 0x403},
        {"one byte too many", ok, true, 7, 0x403},
        {"padding counts", with(ok, [](Header &h) { h.bpl = 5; }), false, 8, 0x403},
        {"huge image", with(ok, [](Header &h) { h.xmax = h.ymax = 65534, h.bpl = 65535; }), true,
         size_t(1) << 31, 0x403},
    };
    for (const auto &c : cases) {
        const std::string file =
            header(c.h) + literal(std::vector<uint8_t>(40, 3)) + "\x0c" + palette();
        // The fatal exit is turned into an exception so that the child can
        // check that nothing was written before the refusal.
        ProcessResult r = run_in_child([&] {
            // Set inside the child, so the parent keeps its normal fatal exit. Throwing returns
            // control here with the status the engine meant to exit with.
            set_fatal_exit_hook([](int status) { throw status; });
            // 64 bytes cover the 8 pixels of 4 bytes that the ordinary cases offer. The capacity
            // of the huge case is far larger than this buffer, so it must be refused before any
            // write.
            std::vector<uint8_t> dest(64, 0xAB);
            uint8_t pal[768];
            std::memset(pal, 0xAB, sizeof pal);
            FILE *f = stream_of(file);
            try {
                if (c.indexed)
                    read_pcx8(f, dest.data(), c.capacity, pal);
                else
                    read_pcx(f, reinterpret_cast<RGBA *>(dest.data()), c.capacity);
                // Reached only if the header was accepted; the extra text then makes the output
                // comparison fail.
                std::printf("read\n");
            } catch (int status) {
                bool untouched = true;
                for (uint8_t b : dest) untouched = untouched && b == 0xAB;
                for (uint8_t b : pal) untouched = untouched && b == 0xAB;
                std::printf("%s\n", untouched ? "untouched" : "written");
                // _exit does not flush stdio buffers, so without this the lines printed so far
                // could be lost.
                std::fflush(stdout);
                _exit(status);
            }
        });
        // The engine prints its heading and message before it calls the hook, so they come ahead
        // of the child's own line. Comparing the whole output also proves which error code was
        // chosen.
        EXPECT_EQ(r.out, std::string("[RUVOZA ENGINE ERROR]:\n") + engine_error_message(c.code) +
                             "untouched\n")
            << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// A destination of exactly bytes per line x height is enough.
TEST(Pcx, ExactCapacityIsAccepted) {
    const std::vector<RGBA> px =
        read_rgba(header(sized(3, 1, 4)) + literal({1, 2, 3, 4}) + "\x0c" + palette(), 4);
    // The fourth pixel is padding with index 4, whose red is 4 in the default palette: the last
    // place of the buffer is used.
    EXPECT_EQ(px[3].r, 4);
}

// The readers against a plain model, one byte at a time: a byte past the end
// of the file is 0, a run is cut at the image's end, the marker and the
// palette follow. Random run-length files of both kinds, some larger than
// the readers' 64 KiB blocks and some cut short, with runs that cross
// planes and lines.
TEST(Pcx, RandomRunsDecodeAsAPlainModelDoes) {
    // A fixed seed keeps the files the same on each run, so a failing case number can be
    // reproduced.
    std::mt19937 rng(77);
    for (int n = 0; n < 60; ++n) {
        const int planes = n % 2 ? 3 : 1;
        // The last ten files may reach 400 x 300, the earlier ones stay within 40 x 40.
        const int w = 1 + int(rng() % (n < 50 ? 40 : 400)),
                  ht = 1 + int(rng() % (n < 50 ? 40 : 300));
        const int bpl = w + int(rng() % 3);
        const size_t pixels = size_t(bpl) * size_t(ht), total = pixels * size_t(planes);
        std::string file = header(sized(w, ht, bpl, planes));
        // This counts encoded bytes, not decoded ones. Runs can fill the image long before the
        // data ends, and readers and model must then both take the marker and palette from the
        // bytes right after the image, not from the ones appended below.
        while (file.size() < 128 + total) {
            const uint8_t v = uint8_t(rng());
            if (rng() % (n < 50 ? 3 : 16) == 0) {
                // The count may be 0, a run that consumes its value and yields nothing. The value
                // is stored bare even from 0xC0 up, since a byte after a count is never a count
                // itself.
                file.push_back(char(0xC0 | (rng() % 64)));
                file.push_back(char(v));
            } else {
                file += literal({v});
            }
        }
        file.push_back('\x0c');
        file += palette();
        // About a third of the files are cut at a random point, possibly right after the 128
        // header bytes but never inside them.
        if (rng() % 3 == 0) file.resize(128 + rng() % (file.size() - 128));
        SCOPED_TRACE(testing::Message() << n << ": " << w << " x " << ht << " bpl " << bpl
                                        << " planes " << planes << ", " << file.size() << " bytes");

        // The model.
        size_t at = 128;
        auto byte = [&]() -> uint8_t { return at < file.size() ? uint8_t(file[at++]) : 0; };
        std::vector<uint8_t> bytes;
        // Ends even on a cut file: once the data runs out, each round adds one zero byte. A run of
        // zero adds nothing but still moves `at` forward.
        while (bytes.size() < total) {
            uint8_t b = byte();
            size_t run = 1;
            if (b >= 0xC0) {
                run = b & 0x3F;
                b = byte();
            }
            // With 2 bytes left, a run of 5 gives 2 and the rest is forgotten, so the next byte
            // read is the marker.
            run = std::min(run, total - bytes.size());
            bytes.insert(bytes.end(), run, b);
        }
        // Skips the marker without looking at its value.
        byte();
        uint8_t pal[768];
        for (uint8_t &c : pal) c = byte();

        if (planes == 1) {
            FILE *f = stream_of(file);
            std::vector<uint8_t> idx(pixels, 0xAB);
            uint8_t got_pal[768];
            read_pcx8(f, idx.data(), idx.size(), got_pal);
            std::fclose(f);
            EXPECT_TRUE(idx == bytes);
            EXPECT_EQ(std::memcmp(got_pal, pal, 768), 0);
        }
        // Indexed files are decoded a second time here, so both readers are held to the same
        // model.
        const std::vector<RGBA> px = read_rgba(file, pixels);
        long bad = 0;
        for (size_t k = 0; k < pixels; ++k) {
            RGBA want{0, 0, 0, 0x77};
            if (planes == 1) {
                want.r = pal[3 * bytes[k]];
                want.g = pal[3 * bytes[k] + 1];
                want.b = pal[3 * bytes[k] + 2];
            } else {
                // A line holds three planes of bpl bytes each. For pixel 5 with bpl 4, line is 12
                // and x is 1, so red is byte 13, green 17 and blue 21.
                const size_t line = k / size_t(bpl) * size_t(bpl) * 3, x = k % size_t(bpl);
                want.r = bytes[line + x];
                want.g = bytes[line + size_t(bpl) + x];
                want.b = bytes[line + 2 * size_t(bpl) + x];
            }
            // All four bytes are compared, so a changed fourth byte counts as well. Counting gives
            // one failure per file instead of up to many thousands.
            bad += std::memcmp(&px[k], &want, 4) != 0;
        }
        EXPECT_EQ(bad, 0);
    }
}

// Damaged and random files never make the readers leave their destination
// (the sanitizer build checks every access): each one either decodes within
// bytes per line x height or is refused with one of the PCX errors.
TEST(Pcx, RandomFilesStayInsideTheirPlane) {
    ProcessResult r = run_in_child([] {
        set_fatal_exit_hook([](int status) { throw status; });
        std::mt19937 rng(2024);
        int decoded = 0, refused = 0;
        for (int n = 0; n < 3000; ++n) {
            Header h = sized(1 + int(rng() % 9), 1 + int(rng() % 6), 0, rng() % 2 ? 1 : 3);
            // Gives the width minus one, the width, or the width plus one; a width of 1 can thus
            // get 0 bytes per line.
            h.bpl = h.xmax + 1 + int(rng() % 3) - 1; // sometimes one short of the width
            // A value up to 11 can lie beyond xmax, which makes the header invalid, or merely
            // narrow the image.
            if (rng() % 8 == 0) h.xmin = int(rng() % 12);
            if (rng() % 8 == 0) h.planes = int(rng() % 5);
            std::string file = header(h);
            const size_t data = rng() % 120;
            // A quarter of the bytes are forced to be run counts, so that long runs often hit the
            // end of the image.
            for (size_t i = 0; i < data; ++i)
                file.push_back(char(rng() % 4 ? rng() : 0xC0 | rng()));
            // ymin stays 0 in this test, so ymax + 1 is the height.
            size_t pixels = size_t(std::max(h.bpl, 0)) * size_t(h.ymax + 1);
            if (pixels > 0 && rng() % 4 == 0) --pixels; // one short: refused as not fitting
            // Sized exactly to the capacity passed, so that the sanitizer can catch an access even
            // one element past the end.
            std::vector<RGBA> dest(pixels);
            std::vector<uint8_t> idx(pixels);
            uint8_t pal[768];
            FILE *f = stream_of(file);
            try {
                if (n % 2)
                    read_pcx(f, dest.data(), dest.size());
                else
                    read_pcx8(f, idx.data(), idx.size(), pal);
                ++decoded;
            } catch (int) {
                ++refused;
            }
            // Runs after a decode and after a refusal alike, so 3000 rounds do not use up the file
            // handles.
            std::fclose(f);
        }
        // The sum equals the number of rounds, so this line shows that the loop finished, not how
        // the files were divided. The leading newline sets it apart from the error text that
        // refusals print before it.
        std::printf("\ndone %d\n", decoded + refused);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // Searched for rather than compared, because the output also holds the messages of the refused
    // files.
    EXPECT_NE(r.out.find("\ndone 3000\n"), std::string::npos) << r.err;
}
