/*
 * Checks the PNG encoders and decoders by round trip: pixels generated in memory are encoded to a
 * byte vector, decoded again and compared byte for byte. Rows may be stored with unused bytes at
 * their end, so the expected picture is first packed tight by a helper. One test instead decodes a
 * palette file made by an external command, and the last feeds bad arguments and damaged data,
 * expecting a false return and a message. The tests share no state and can run in any order.
 */
#include "platform/png.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {
// The fixed seed makes a failure repeatable, since mt19937 yields the same sequence for a given
// seed on every platform. The cast keeps the low 8 bits of each draw.
std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v) b = uint8_t(rng());
    return v;
}

// The padding columns between rows must not reach the file.
std::vector<uint8_t> without_padding(const std::vector<uint8_t> &src, int w, int h, size_t stride,
                                     int channels) {
    // With w = 7, 3 channels and a stride of 26, row 1 copies bytes 26 to 46 and drops the 5 after
    // them. src must hold at least (h - 1) * stride + w * channels bytes.
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        out.insert(out.end(), src.begin() + long(size_t(y) * stride),
                   src.begin() + long(size_t(y) * stride + size_t(w * channels)));
    return out;
}
} // namespace

TEST(KitPng, RgbAndGreyRoundTripWithStrides) {
    // extra is the number of padding bytes per row, used for both the RGB and the grey buffer: 435
    // wide gives strides of 1308 and 438. The padding is random too, so a leak into the file shows
    // up as wrong pixels.
    const struct { int w, h, extra; } sizes[] = {{1, 1, 0}, {7, 3, 5}, {64, 33, 0}, {435, 2, 3}};
    for (const auto &s : sizes) {
        const size_t rgb_stride = size_t(s.w) * 3 + size_t(s.extra);
        const std::vector<uint8_t> rgb = random_bytes(rgb_stride * size_t(s.h), unsigned(s.w));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(encode_png_rgb(file, s.w, s.h, rgb.data(), rgb_stride, &error)) << error;
        PngImage img;
        ASSERT_TRUE(decode_png_rgb(file, img, &error)) << error;
        EXPECT_EQ(img.width, s.w);
        EXPECT_EQ(img.height, s.h);
        EXPECT_EQ(img.channels, 3);
        EXPECT_EQ(img.pixels, without_padding(rgb, s.w, s.h, rgb_stride, 3)) << s.w;

        const size_t grey_stride = size_t(s.w) + size_t(s.extra);
        const std::vector<uint8_t> grey = random_bytes(grey_stride * size_t(s.h), unsigned(s.h));
        // file still holds the RGB PNG here, so the encoder has to replace the contents; the
        // indexed decode below would otherwise meet the RGB image.
        ASSERT_TRUE(encode_png_grey(file, s.w, s.h, grey.data(), grey_stride, &error));
        PngImage idx;
        ASSERT_TRUE(decode_png_indexed(file, idx, &error)) << error;
        EXPECT_EQ(idx.channels, 1);
        EXPECT_EQ(idx.pixels, without_padding(grey, s.w, s.h, grey_stride, 1));
        // 256 entries of 3 bytes. Index 601 below is the green byte of entry 200, and this
        // assertion keeps that read in bounds.
        ASSERT_EQ(idx.palette.size(), 768u);
        EXPECT_EQ(idx.palette[3 * 200 + 1], 200); // grey ramp
        // A grey image read as RGB repeats each level in the three channels.
        ASSERT_TRUE(decode_png_rgb(file, img, &error));
        ASSERT_EQ(img.pixels.size(), size_t(s.w * s.h * 3));
        for (int i = 0; i < s.w * s.h; ++i)
            ASSERT_EQ(img.pixels[size_t(3 * i + 2)], idx.pixels[size_t(i)]);
    }
}

// Both ways of compressing give the same picture back, on a smooth picture
// with noise (where the row filters matter) as on random bytes; the fast
// way is really another encoding.
TEST(KitPng, FastCompressionDecodesToTheSamePicture) {
    const int w = 400, h = 300;
    std::vector<uint8_t> smooth = random_bytes(size_t(w) * h * 3, 5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            uint8_t &b = smooth[size_t(y) * w * 3 + size_t(x)];
            // A diagonal gradient with a fixed offset per channel and 0 to 3 of noise from the old
            // byte. At y = 10, x = 4 is pixel 1, channel 1, giving 1 + 10 + 40 = 51 plus noise;
            // larger sums wrap modulo 256.
            b = uint8_t(x / 3 + y + (x % 3) * 40 + (b & 3));
        }
    for (const std::vector<uint8_t> &rgb : {smooth, random_bytes(size_t(w) * h * 3, 6)}) {
        std::vector<uint8_t> standard, fast;
        std::string error;
        ASSERT_TRUE(encode_png_rgb(standard, w, h, rgb.data(), size_t(w) * 3, &error)) << error;
        ASSERT_TRUE(
            encode_png_rgb(fast, w, h, rgb.data(), size_t(w) * 3, &error, PngCompression::fast))
            << error;
        EXPECT_NE(fast, standard);
        PngImage img;
        ASSERT_TRUE(decode_png_rgb(fast, img, &error)) << error;
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        EXPECT_TRUE(img.pixels == rgb);
    }
}

// A palette image made by another tool keeps its indices and palette.
TEST(KitPng, PaletteImageKeepsIndices) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/p.png";
    // Three colours in a 3x1 image, written by ImageMagick as a palette PNG.
    const std::string cmd = "convert -size 1x1 xc:'#ff0000' xc:'#00ff00' xc:'#0000ff' +append "
                            "-define png:color-type=3 png8:" +
                            path + " 2>/dev/null";
    // Any non-zero exit status skips the test, so a machine without the tool does not report a
    // failure.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ImageMagick not available";
    PngImage idx, rgb;
    std::string error;
    ASSERT_TRUE(read_png_indexed(path, idx, &error)) << error;
    ASSERT_EQ(idx.width, 3);
    ASSERT_EQ(idx.pixels.size(), 3u);
    ASSERT_TRUE(read_png_rgb(path, rgb, &error)) << error;
    const uint8_t want[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) {
            // Colours are looked up through the palette because the tool picks the order of its
            // entries; comparing raw indices would tie the test to one order.
            EXPECT_EQ(idx.palette[size_t(3 * idx.pixels[size_t(i)] + c)], want[3 * i + c]);
            EXPECT_EQ(rgb.pixels[size_t(3 * i + c)], want[3 * i + c]);
        }
}

TEST(KitPng, ErrorsAreReportedNotFatal) {
    std::vector<uint8_t> file;
    std::string error;
    const uint8_t px[3] = {1, 2, 3};
    EXPECT_FALSE(encode_png_rgb(file, 0, 1, px, 3, &error));
    // Two RGB pixels need 6 bytes a row but the stride is 3. px holds only 3 bytes, so the call
    // must fail before it reads a row.
    EXPECT_FALSE(encode_png_rgb(file, 2, 1, px, 3, &error)); // stride below a row

    PngImage img;
    // Nine bytes, one more than the PNG signature, so the content and not a short length has to
    // cause the rejection.
    EXPECT_FALSE(decode_png_rgb({'n', 'o', 't', 'p', 'n', 'g', '!', '!', 0}, img, &error));
    EXPECT_NE(error.find("not a PNG"), std::string::npos);

    const uint8_t rgb[12] = {};
    ASSERT_TRUE(encode_png_rgb(file, 2, 2, rgb, 6, &error));
    // Half the file keeps a valid start but loses its end, which exercises truncation and not the
    // signature check. file itself stays whole for the indexed decode below.
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() / 2));
    EXPECT_FALSE(decode_png_rgb(cut, img, &error));
    EXPECT_FALSE(error.empty());
    // An RGB image has no indices to give.
    EXPECT_FALSE(decode_png_indexed(file, img, &error));
    EXPECT_NE(error.find("palette"), std::string::npos) << error;
    EXPECT_FALSE(read_png_rgb("/nonexistent/x.png", img, &error));
    // The message has to name the path, so that a caller can tell which file could not be read.
    EXPECT_NE(error.find("/nonexistent/x.png"), std::string::npos);
}
