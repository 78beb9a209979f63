// The readers against real PCX files made by other programs, compared with
// reference pictures decoded by independent tools.
#include "engine/error.h"
#include "engine/pcx.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels are packed with no row padding: pixel (x, y) starts at (y * width + x) * 3 in rgb.
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
};

// Binary P6 with 8-bit samples.
Ppm read_ppm(const std::string &path) {
    const std::string bytes = read_file(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    Ppm p;
    in >> magic >> p.width >> p.height >> maxval;
    // Exactly one whitespace byte separates maxval from the samples. Skipping whitespace freely
    // here would also swallow leading samples whose value happens to be 10 or 32.
    in.get();
    EXPECT_EQ(magic, "P6") << path;
    EXPECT_EQ(maxval, 255) << path;
    p.rgb = bytes.substr(size_t(in.tellg()));
    EXPECT_EQ(p.rgb.size(), size_t(p.width) * size_t(p.height) * 3) << path;
    return p;
}

// Parses the header from memory, so the caller knows the height and bytes_per_line and can size
// its buffers before a reader runs.
PCX_INFO peek(const std::string &path) {
    const std::string bytes = read_file(path);
    EXPECT_GE(bytes.size(), 128u);
    return pcx_parse_header(reinterpret_cast<const uint8_t *>(bytes.data()));
}

} // namespace

TEST(PcxFiles, DecodedPixelsMatchTheReferencePictures) {
    NEED_TESTDATA();
    const char *files[] = {
        "kde_indexed8",      "kde_Format_Indexed8", "kde_Format_Grayscale8", "kde_rgb",
        "kde_Format_RGB888", "imagers_256-palette", // width 435 in lines of 436
        "pillow_odd_stride",                        // odd bytes per line, no padding
    };
    for (const char *name : files) {
        const std::string base = testdata_path(std::string("pcx/") + name);
        const PCX_INFO h = peek(base + ".pcx");
        const Ppm ref = read_ppm(base + ".ref.ppm");
        ASSERT_EQ(h.width, ref.width) << name;
        ASSERT_EQ(h.height, ref.height) << name;
        const size_t bpl = size_t(h.bytes_per_line);
        // Rows in px lie bytes_per_line apart, while the reference rows lie width apart: at width
        // 435 in lines of 436, row 1 starts at px[436] but at reference pixel 435. The fourth byte
        // is preset to 0x33 because the reader must leave it alone; the loop below counts a
        // changed one as a difference.
        std::vector<RGBA> px(bpl * size_t(h.height), RGBA{0, 0, 0, 0x33});
        FILE *f = std::fopen((base + ".pcx").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        const PCX_INFO got = read_pcx(f, px.data(), px.size());
        std::fclose(f);
        EXPECT_EQ(got.bytes_per_line, h.bytes_per_line);
        // Differences are counted rather than asserted one by one, so a badly decoded file gives a
        // single failure with its total.
        size_t differing = 0;
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x) {
                const RGBA p = px[size_t(y) * bpl + size_t(x)];
                const char *r = &ref.rgb[(size_t(y) * size_t(ref.width) + size_t(x)) * 3];
                // The reference samples are chars, which may be signed; without the casts a sample
                // of 200 could compare as -56.
                if (p.r != uint8_t(r[0]) || p.g != uint8_t(r[1]) || p.b != uint8_t(r[2]) ||
                    p.a != 0x33)
                    ++differing;
            }
        EXPECT_EQ(differing, 0u) << name;

        // The index reader gives the same picture through the palette.
        if (h.planes == 1) {
            std::vector<uint8_t> idx(bpl * size_t(h.height));
            uint8_t pal[768];
            f = std::fopen((base + ".pcx").c_str(), "rb");
            read_pcx8(f, idx.data(), idx.size(), pal);
            std::fclose(f);
            // The loop covers the padding columns as well, since both buffers have the same
            // bytes_per_line layout. Index 5 takes its red from pal[15] and its blue from pal[17].
            for (size_t k = 0; k < idx.size(); ++k) {
                ASSERT_EQ(px[k].r, pal[3 * idx[k]]) << name << " " << k;
                ASSERT_EQ(px[k].b, pal[3 * idx[k] + 2]) << name << " " << k;
            }
        }
    }
}

// Files outside the accepted kind: the reference tools decode some of them,
// our readers refuse them with the engine's message and status 1.
TEST(PcxFiles, FilesOfOtherKindsAreRefused) {
    NEED_TESTDATA();
    const struct {
        const char *file;
        unsigned code;
    } cases[] = {
        {"pillow_ossfuzz-4836216264589312.pcx", 0x401}, // version 0
        {"pillow_pil184.pcx", 0x401},                   // 1 bit per pixel
        {"kde_dice_rgba.pcx", 0x402},                   // 4 planes (RGB and alpha)
    };
    for (const auto &c : cases) {
        const std::string path = testdata_path(std::string("pcx/") + c.file);
        // A refusal ends the process, so each file is read in a child and the test can go on to
        // the next one.
        ProcessResult r = run_in_child([&] {
            std::vector<RGBA> px(1 << 20);
            FILE *f = std::fopen(path.c_str(), "rb");
            // Status 99 keeps a file that cannot be opened apart from a refusal, which must give
            // 1.
            if (!f) _exit(99);
            read_pcx(f, px.data(), px.size());
        });
        EXPECT_EQ(r.out, std::string("[RUVOZA ENGINE ERROR]:\n") + engine_error_message(c.code))
            << c.file;
        EXPECT_EQ(r.status, 1) << c.file;
    }
}
