// The PCX writer: its run-length coding, its header, and its files read back
// by the engine's readers and by ImageMagick.
#include "engine/pcx.h"
#include "kit/pcx_write.h"
#include "kit/pictures_paint.h"
#include "tests/support/process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(int n, uint8_t v) { return Bytes(size_t(n), v); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Returns a stream positioned at its first byte. The caller closes it, and the temporary file
// disappears with that close.
FILE *stream_of(const Bytes &bytes) {
    FILE *f = std::tmpfile();
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Low byte first: 0x8F, 0x01 reads as 0x18F, or 399.
int get16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }

// Pixels with runs, single bytes of every value (0xC0 and up included) and
// odd patterns, so every branch of the coder is taken.
Bytes test_pixels(int count, uint64_t seed) {
    Seq s(seed);
    Bytes out;
    while (int(out.size()) < count) {
        // Kind 0 gives a run of 2 to 101 equal bytes, long enough to pass the 63-byte limit of one
        // count. Kind 3 sets the top two bits, forcing a value of 0xC0 or more; kinds 1 and 2 give
        // one byte as drawn.
        const uint32_t kind = s.next() % 4;
        const uint8_t v = uint8_t(s.next());
        const int n = kind == 0 ? int(s.next() % 100) + 2 : 1;
        // The second condition cuts the last run short, so the result has exactly count bytes.
        for (int i = 0; i < n && int(out.size()) < count; ++i)
            out.push_back(kind == 3 ? uint8_t(0xC0 | v) : v);
    }
    return out;
}

// Each channel takes a different value for every index, so a wrong index shows in any of them, and
// swapped channels show too. Entry 200 is (200, 55, 232), the last from 200 * 37 = 7400 modulo
// 256.
Bytes test_palette() {
    Bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[size_t(i) * 3] = uint8_t(i);
        p[size_t(i) * 3 + 1] = uint8_t(255 - i);
        p[size_t(i) * 3 + 2] = uint8_t((i * 37) & 0xFF);
    }
    return p;
}

// Path of a program on PATH (run_program does not search).
std::string find_program(const std::string &name) {
    // The first directory with an executable of that name wins; an empty string means none has it.
    for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// ImageMagick's decoding of a PCX file as red, green, blue bytes.
Bytes imagemagick_rgb(const std::string &pcx_path) {
    const std::string convert = find_program("convert");
    EXPECT_FALSE(convert.empty()) << "ImageMagick's convert is not installed";
    // The rgb:- output is raw samples on standard output without a header, so the captured text is
    // exactly three bytes per pixel at depth 8.
    const ProcessResult r = run_program({convert, pcx_path, "-depth", "8", "rgb:-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

} // namespace

// A byte of 0xC0 or more is a count in its low six bits, followed by the value to repeat. A lone
// value from 0xC0 up therefore needs a count of one, while smaller ones stand for themselves. The
// largest count is 63, so 130 equal bytes split into 63 + 63 + 4, coded as 0xFF, 0xFF and 0xC4
// counts.
TEST(PcxWrite, EncodesLines) {
    const struct {
        const char *what;
        Bytes line, coded;
    } cases[] = {
        {"literals", {1, 2, 3}, {1, 2, 3}},
        {"a run", {7, 7, 7}, {0xC3, 7}},
        {"a pair", {9, 9}, {0xC2, 9}},
        {"a high single", {0xC0}, {0xC1, 0xC0}},
        {"the highest single", {0xFF}, {0xC1, 0xFF}},
        {"a high run", {0xFE, 0xFE}, {0xC2, 0xFE}},
        {"a mixed line", {0x3F, 0xC0, 0x3F, 0x3F}, {0x3F, 0xC1, 0xC0, 0xC2, 0x3F}},
        {"the longest run", repeat(63, 5), {0xFF, 5}},
        {"a run past 63", repeat(64, 5), {0xFF, 5, 5}},
        {"a high run past 63", repeat(65, 0xD0), {0xFF, 0xD0, 0xC2, 0xD0}},
        {"two long runs",
         cat({repeat(130, 1), repeat(3, 2)}),
         {0xFF, 1, 0xFF, 1, 0xC4, 1, 0xC3, 2}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        Bytes out;
        pcx_encode_line(c.line.data(), int(c.line.size()), out);
        EXPECT_EQ(out, c.coded) << c.what;
    }
}

TEST(PcxWrite, HeaderDescribesTheImage) {
    const struct {
        int w, h;
        bool indexed;
        int bpl;
    } cases[] = {{5, 3, false, 6}, {4, 2, false, 4}, {1, 1, true, 2}, {400, 300, true, 400}};
    // The expected bytes per line are the width rounded up to an even number: 5 gives 6, 1 gives
    // 2, and 400 stays.
    for (const auto &c : cases) {
        const Bytes px(size_t(c.w) * c.h * (c.indexed ? 1 : 3), 0x11);
        const Bytes pal = test_palette();
        const Bytes f = c.indexed ? pcx_write_indexed(c.w, c.h, px.data(), pal.data())
                                  : pcx_write_rgb(c.w, c.h, px.data());
        ASSERT_GE(f.size(), 128u);
        EXPECT_EQ(f[0], 10);
        EXPECT_EQ(f[1], 5);
        EXPECT_EQ(f[2], 1);
        EXPECT_EQ(f[3], 8);
        EXPECT_EQ(get16(f, 4), 0);
        EXPECT_EQ(get16(f, 6), 0);
        // The header stores the last column and row, not the size, so a width of 400 is stored as
        // 399.
        EXPECT_EQ(get16(f, 8), c.w - 1);
        EXPECT_EQ(get16(f, 10), c.h - 1);
        EXPECT_EQ(f[65], c.indexed ? 1 : 3);
        EXPECT_EQ(get16(f, 66), c.bpl) << c.w;
        if (c.indexed) {
            // The 128-byte header and the 769-byte palette block must leave room for at least one
            // byte of coded pixels between them.
            ASSERT_GT(f.size(), 128u + 769u);
            // The palette is found from the end of the file: 768 colour bytes, with the marker
            // just before them.
            EXPECT_EQ(f[f.size() - 769], 12) << "palette marker";
            EXPECT_EQ(Bytes(f.end() - 768, f.end()), pal);
        }
    }
}

TEST(PcxWrite, RefusesImpossibleSizes) {
    // Sixteen bytes are far fewer than a 65536 by 1 image needs, so the size must be refused
    // before any pixel is read.
    const Bytes px(16, 0), pal(768, 0);
    // 65536 is refused in either direction although its last coordinate, 65535, would still fit in
    // 16 bits.
    const struct { int w, h; } cases[] = {{0, 1}, {1, 0}, {-2, 4}, {65536, 1}, {1, 65536}};
    for (const auto &c : cases) {
        EXPECT_THROW(pcx_write_rgb(c.w, c.h, px.data()), std::invalid_argument)
            << c.w << "x" << c.h;
        EXPECT_THROW(pcx_write_indexed(c.w, c.h, px.data(), pal.data()), std::invalid_argument);
    }
    EXPECT_THROW(pcx_write_rgb(2, 2, nullptr), std::invalid_argument);
    EXPECT_THROW(pcx_write_indexed(2, 2, px.data(), nullptr), std::invalid_argument);
}

// Both engine readers give back every pixel the writer was given; rows of
// odd widths sit bytes-per-line apart with the padding at their ends.
TEST(PcxWrite, RoundTripsThroughTheEngineReaders) {
    const struct { int w, h; } sizes[] = {{1, 1}, {2, 1}, {3, 2}, {64, 5}, {130, 7}, {400, 3}};
    for (const auto &sz : sizes) {
        // Adding one and clearing the lowest bit rounds up to even: 3 becomes 4 and 64 stays 64.
        const int bpl = (sz.w + 1) & ~1;
        const Bytes rgb = test_pixels(sz.w * sz.h * 3, uint64_t(sz.w * 1000 + sz.h));
        FILE *f = stream_of(pcx_write_rgb(sz.w, sz.h, rgb.data()));
        std::vector<RGBA> got(size_t(bpl) * sz.h, RGBA{1, 2, 3, 0x77});
        const PCX_INFO info = read_pcx(f, got.data(), got.size());
        std::fclose(f);
        EXPECT_EQ(info.width, sz.w);
        EXPECT_EQ(info.height, sz.h);
        for (int y = 0; y < sz.h; ++y)
            for (int x = 0; x < sz.w; ++x) {
                // The two buffers have different strides. In the 3 by 2 image, the first pixel of
                // row 1 is got[4], but its source bytes start at rgb[9].
                const RGBA p = got[size_t(y) * bpl + x];
                const uint8_t *e = &rgb[(size_t(y) * sz.w + x) * 3];
                ASSERT_EQ(p.r, e[0]) << sz.w << "x" << sz.h << " at " << x << "," << y;
                ASSERT_EQ(p.g, e[1]);
                ASSERT_EQ(p.b, e[2]);
                ASSERT_EQ(p.a, 0x77) << "the reader keeps the fourth byte";
            }

        const Bytes idx = test_pixels(sz.w * sz.h, uint64_t(sz.w * 77 + sz.h));
        const Bytes pal = test_palette();
        f = stream_of(pcx_write_indexed(sz.w, sz.h, idx.data(), pal.data()));
        // The palette buffer starts as zeros, which differ from the test palette, so the
        // comparison passes only if the reader fills it.
        Bytes got8(size_t(bpl) * sz.h, 0xEE), gotpal(768, 0);
        read_pcx8(f, got8.data(), got8.size(), gotpal.data());
        std::fclose(f);
        EXPECT_EQ(gotpal, pal);
        for (int y = 0; y < sz.h; ++y)
            for (int x = 0; x < sz.w; ++x)
                ASSERT_EQ(got8[size_t(y) * bpl + x], idx[size_t(y) * sz.w + x])
                    << sz.w << "x" << sz.h << " at " << x << "," << y;
    }
}

// ImageMagick, a reader no one here wrote, decodes the files to the same
// pixels, palette images through their palette.
TEST(PcxWrite, ImageMagickDecodesTheSamePixels) {
    const std::string dir = temp_dir();
    const struct {
        int w, h;
        bool indexed;
    } cases[] = {{2, 2, false}, {7, 3, false}, {64, 9, false},
                 {2, 2, true},  {9, 4, true},  {200, 3, true}};
    for (const auto &c : cases) {
        // Every case overwrites the same file, so it must be decoded before the next case is
        // written.
        const std::string path = dir + "/img.pcx";
        Bytes expect;
        Bytes file;
        if (c.indexed) {
            const Bytes idx = test_pixels(c.w * c.h, uint64_t(c.w + 5 * c.h));
            const Bytes pal = test_palette();
            file = pcx_write_indexed(c.w, c.h, idx.data(), pal.data());
            // Adding 3 to the address of the entry's first byte keeps the end pointer valid for
            // index 255, where writing it as &pal[768] would index past the last element.
            for (uint8_t i : idx) expect.insert(expect.end(), &pal[i * 3u], &pal[i * 3u] + 3);
        } else {
            expect = test_pixels(c.w * c.h * 3, uint64_t(c.w * 3 + c.h));
            file = pcx_write_rgb(c.w, c.h, expect.data());
        }
        // Building the string from iterators keeps zero bytes, which a C string would end at.
        write_file(path, std::string(file.begin(), file.end()));
        EXPECT_EQ(imagemagick_rgb(path), expect)
            << c.w << "x" << c.h << (c.indexed ? " indexed" : " rgb");
    }
}
