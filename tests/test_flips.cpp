/*
 * Checks how the 400 x 300 work buffer reaches a frame buffer at 32, 24 and 16 bits, both filling
 * a 400 x 300 screen and centred in 640 x 480, and checks the packing and scaling loops on their
 * own. The Present fixture points the global video settings at plain memory filled with a marker
 * byte, calls present_frame and lets the test compare the result with screen_bytes, a separate
 * statement of the pixel formats. The settings, the installed BIOS and vector_loops are shared by
 * the whole process, so they are put back after use.
 */
#include "cpu/forms.h"
#include "platform/sim_bios.h"
#include "video/flips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A work buffer whose every pixel differs, in all four bytes.
std::vector<RGBA> pattern() {
    std::vector<RGBA> w(kWorkPixels);
    // The fixed seed and the wrap-around of unsigned arithmetic give the same buffer on every run,
    // so a failure can be repeated.
    uint32_t s = 12345;
    for (RGBA &p : w) {
        s = s * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly (bit 0 merely alternates), so three are
        // dropped. That leaves 29 bits, and the alpha byte stays below 32.
        const uint32_t v = s >> 3;
        p = RGBA{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    return w;
}

// The screen bytes of one pixel, from the format table.
std::vector<uint8_t> screen_bytes(RGBA p, int bpp) {
    switch (bpp) {
    case 32:
        return {p.b, p.g, p.r, p.a};
    case 24:
        return {p.b, p.g, p.r};
    default: {
        // Red keeps 5 bits, green 6 and blue 5, cut off without rounding. For r 0x56, g 0x34, b
        // 0x12 this is 0x5000 | 0x01A0 | 0x0002 = 0x51A2, stored low byte first as A2 51. A depth
        // other than 32 or 24 lands here, so callers pass only 32, 24 or 16.
        const unsigned w =
            unsigned(p.r & 0xF8) << 8 | unsigned(p.g & 0xFC) << 3 | unsigned(p.b >> 3);
        return {uint8_t(w & 0xFF), uint8_t(w >> 8)};
    }
    }
}

constexpr uint8_t kUntouched = 0xA5;

// Presents into plain memory standing for the frame buffer.
class Present : public testing::Test {
  protected:
    // The memory is refilled before its address goes into the mode, because assign may move the
    // storage. The marker then tells bytes that were written from bytes left alone.
    void present(int bpp, int centred, size_t screen_bytes) {
        memory.assign(screen_bytes, kUntouched);
        mode = VBE_MODE{0, 0, 0, bpp, bpp >> 3, memory.data()};
        video_mode = &mode;
        video_bpp = bpp;
        video_centred = centred;
        present_frame(work.data());
    }
    // The fixture and its mode are destroyed after each test, so the global pointer to them has to
    // be cleared first.
    void TearDown() override {
        video_mode = nullptr;
        video_bpp = 32;
        video_centred = 0;
    }
    std::vector<RGBA> work = pattern();
    std::vector<uint8_t> memory;
    VBE_MODE mode{};
};

// Marks the bytes the picture should cover while comparing them, then uses the marks to find
// writes outside it. The case with centred 7 shows that a non-zero value other than 1 also means
// centred.
TEST_F(Present, EveryDepthAndLayout) {
    const struct {
        int bpp, centred;
    } cases[] = {{32, 0}, {24, 0}, {16, 0}, {32, 1}, {24, 1}, {16, 1}, {32, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, centred " << c.centred);
        const int bytes = c.bpp / 8;
        const int screen_w = c.centred ? 640 : 400, screen_h = c.centred ? 480 : 300;
        present(c.bpp, c.centred, size_t(screen_w) * screen_h * bytes);
        std::vector<bool> written(memory.size(), false);
        int bad = 0;
        for (int r = 0; r < kWorkHeight; ++r) {
            for (int x = 0; x < kWorkWidth; ++x) {
                // Centring leaves (640 - 400) / 2 = 120 columns on the left and (480 - 300) / 2 =
                // 90 rows above. At 24 bits the first pixel is therefore at (90 * 640 + 120) * 3 =
                // 173160.
                const size_t at = c.centred ? ((size_t(r) + 90) * 640 + 120 + x) * bytes
                                            : (size_t(r) * 400 + x) * bytes;
                const std::vector<uint8_t> want = screen_bytes(work[r * 400 + x], c.bpp);
                for (int k = 0; k < bytes; ++k) {
                    written[at + k] = true;
                    // Mismatches are counted rather than reported singly, as a wrong layout could
                    // otherwise print hundreds of thousands of failures.
                    bad += memory[at + k] != want[k];
                }
            }
        }
        EXPECT_EQ(bad, 0);
        int border = 0;
        // Without centring the picture fills the memory, so this count can only find something in
        // the centred cases.
        for (size_t i = 0; i < memory.size(); ++i) border += !written[i] && memory[i] != kUntouched;
        EXPECT_EQ(border, 0);
    }
}

TEST_F(Present, CentredOffsetsAtThirtyTwoBits) {
    present(32, 1, 640 * 480 * 4);
    // 230880 is (90 * 640 + 120) * 4. The pixel can be compared as it lies, since the 32-bit
    // screen order b, g, r, a is the order of the struct's bytes.
    EXPECT_EQ(std::memcmp(&memory[230880], &work[0], 4), 0);
    EXPECT_EQ(memory[230879], kUntouched);
    // 997920 is one past the last picture byte: 230880 + 299 * 2560 + 400 * 4. The byte there
    // already belongs to the right border.
    EXPECT_EQ(std::memcmp(&memory[997920 - 4], &work[kWorkPixels - 1], 4), 0);
    EXPECT_EQ(memory[997920], kUntouched);
    // Row r starts 2560 bytes after row r - 1.
    EXPECT_EQ(std::memcmp(&memory[230880 + 2560], &work[400], 4), 0);
}

TEST_F(Present, CentredRowStartsAtOtherDepths) {
    const struct {
        int bpp;
        // Both follow from the pixel size: the first pixel is number 57720, giving 57720 * 3 =
        // 173160 and 57720 * 2 = 115440, and a screen row of 640 pixels takes 1920 or 1280 bytes.
        size_t first, stride;
    } cases[] = {{24, 173160, 1920}, {16, 115440, 1280}};
    for (const auto &c : cases) {
        present(c.bpp, 1, 640 * 480 * (c.bpp / 8));
        for (int r : {0, 1, 150, 299}) {
            const std::vector<uint8_t> want = screen_bytes(work[r * 400], c.bpp);
            EXPECT_EQ(std::memcmp(&memory[c.first + r * c.stride], want.data(), want.size()), 0)
                << c.bpp << " row " << r;
            EXPECT_EQ(memory[c.first + r * c.stride - 1], kUntouched);
        }
    }
}

// The memory is sized for the largest layout, centred at 32 bits, so a stray write in any of the
// known layouts would land inside it and be counted.
TEST_F(Present, OtherDepthsWriteNothing) {
    for (int bpp : {8, 15, 0, 31}) {
        for (int centred : {0, 1}) {
            present(bpp, centred, 640 * 480 * 4);
            int changed = 0;
            for (uint8_t b : memory) changed += b != kUntouched;
            EXPECT_EQ(changed, 0) << bpp << " " << centred;
        }
    }
}

TEST_F(Present, TellsThePlatformTheFrameIsDone) {
    VbeBiosConfig cfg;
    SimulatedBios bios(cfg);
    set_video_bios(&bios);
    present(32, 0, 400 * 300 * 4);
    present(16, 1, 640 * 480 * 2);
    // The BIOS object is local, so it is withdrawn before it goes out of scope and no later frame
    // can reach it.
    set_video_bios(nullptr);
    EXPECT_EQ(bios.frames, 2);
}

// A display that takes the work buffer itself (the offline runs) is told of
// every frame, and its frame buffer is left as it was.
TEST_F(Present, ADisplayThatReadsNoFrameBufferGetsNoCopy) {
    struct TakesTheWorkBuffer : SimulatedBios {
        using SimulatedBios::SimulatedBios;
        bool reads_frame_buffer() override { return false; }
    };
    VbeBiosConfig cfg;
    TakesTheWorkBuffer bios(cfg);
    set_video_bios(&bios);
    for (int bpp : {32, 24, 16}) {
        present(bpp, 0, 400 * 300 * 4);
        int changed = 0;
        for (uint8_t b : memory) changed += b != kUntouched;
        EXPECT_EQ(changed, 0) << bpp;
    }
    set_video_bios(nullptr);
    EXPECT_EQ(bios.frames, 3);
}

// The input lists b, g, r, a. In {8, 4, 8} each colour has just its lowest kept bit, giving 0x0800
// | 0x0020 | 0x0001 = 0x0821, while {7, 3, 7} loses everything.
TEST(Pack, KnownPixels) {
    const struct {
        RGBA in;
        uint16_t w565;
        uint8_t b0, b1, b2;
    } cases[] = {
        {{0, 0, 255, 0}, 0xF800, 0x00, 0x00, 0xFF},     // red
        {{0, 255, 0, 0}, 0x07E0, 0x00, 0xFF, 0x00},     // green
        {{255, 0, 0, 0}, 0x001F, 0xFF, 0x00, 0x00},     // blue
        {{255, 255, 255, 0}, 0xFFFF, 0xFF, 0xFF, 0xFF}, // white
        {{7, 3, 7, 0xFF}, 0x0000, 0x07, 0x03, 0x07},    // below the kept bits
        {{8, 4, 8, 0x80}, 0x0821, 0x08, 0x04, 0x08},    // the lowest kept bits
        {{0x12, 0x34, 0x56, 0x78}, 0x51A2, 0x12, 0x34, 0x56},
    };
    for (const auto &c : cases) {
        uint8_t w[2], t[3];
        pack_rgb565(&c.in, w, 1);
        pack_rgb888(&c.in, t, 1);
        EXPECT_EQ(unsigned(w[0] | w[1] << 8), c.w565);
        EXPECT_EQ(t[0], c.b0);
        EXPECT_EQ(t[1], c.b1);
        EXPECT_EQ(t[2], c.b2);
    }
}

// Any count, any alignment of either side: every pixel right, nothing past the end.
TEST(Pack, CountsAndAlignments) {
    const std::vector<RGBA> src = pattern();
    // The counts lie on both sides of 4, 8, 16 and 32, so a loop working in groups meets full
    // groups as well as remainders.
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 400}) {
        for (int src_shift : {0, 1, 3}) {
            for (int dst_shift : {0, 1, 2, 3}) {
                std::vector<uint8_t> raw(size_t(count) * 4 + 8);
                std::memcpy(raw.data() + src_shift, src.data(), size_t(count) * 4);
                const RGBA *in = reinterpret_cast<const RGBA *>(raw.data() + src_shift);
                for (int bpp : {24, 16}) {
                    const int bytes = bpp / 8;
                    // After the largest shift of 3, at least 5 marker bytes remain behind the last
                    // pixel to catch a write past the end.
                    std::vector<uint8_t> out(size_t(count) * bytes + 8, kUntouched);
                    uint8_t *dst = out.data() + dst_shift;
                    if (bpp == 24)
                        pack_rgb888(in, dst, count);
                    else
                        pack_rgb565(in, dst, count);
                    int bad = 0;
                    for (int i = 0; i < count; ++i) {
                        const std::vector<uint8_t> want = screen_bytes(src[i], bpp);
                        bad += std::memcmp(dst + i * bytes, want.data(), bytes) != 0;
                    }
                    EXPECT_EQ(bad, 0)
                        << bpp << " count " << count << " shifts " << src_shift << "," << dst_shift;
                    for (size_t k = 0; k < out.size(); ++k) {
                        const bool inside =
                            k >= size_t(dst_shift) && k < size_t(dst_shift) + size_t(count) * bytes;
                        if (!inside) {
                            EXPECT_EQ(out[k], kUntouched) << bpp << " count " << count;
                        }
                    }
                }
            }
        }
    }
}

// Every scale, in both forms: each output pixel is the
// work-buffer pixel it covers (the pixel at x / scale, y / scale), and nothing past the scaled
// frame is written.
TEST(ScaleWorkBuffer, EveryPixelIsItsSourcePixel) {
    const std::vector<RGBA> src = pattern();
    for (int scale = 1; scale <= 8; ++scale) {
        SCOPED_TRACE(scale);
        const int w = kWorkWidth * scale, h = kWorkHeight * scale;
        const size_t n = size_t(w) * size_t(h);
        for (bool vector : {true, false}) {
            vector_loops = vector;
            std::vector<RGBA> out(n + 16, RGBA{0xA5, 0xA5, 0xA5, 0xA5});
            scale_work_buffer(src.data(), scale, out.data());
            long bad = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Integer division finds the source: at scale 3, output pixel (7, 4) comes
                    // from (2, 1), which is index 402.
                    const RGBA want = src[size_t(y / scale) * kWorkWidth + size_t(x / scale)];
                    bad += std::memcmp(&out[size_t(y) * w + x], &want, sizeof want) != 0;
                }
            EXPECT_EQ(bad, 0);
            for (size_t k = n; k < out.size(); ++k) EXPECT_EQ(out[k].r, 0xA5) << k - n;
        }
    }
    // Puts back what the build supports. Left false by the last pass, the switch would keep later
    // tests on the plain loops.
    vector_loops = VELMORA_SSE2 || VELMORA_NEON;
}

} // namespace
