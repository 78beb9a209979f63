/*
 * Drives the VBE module against a simulated machine that logs the calls made to it, so tests can
 * check both the results and the BIOS and DPMI traffic behind them. vbe_set_mode reads the
 * controller info, walks the mode list, sets the match with a linear frame buffer and maps it; the
 * failure tests expect null and no DOS block left allocated. The module remembers whether a mode
 * is set and refuses a second one, so tests that set modes in a loop call vbe_close in between.
 */
#include "platform/sim_bios.h"
#include "video/vgovbe20.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::vector<VbeModeSpec> standard_modes() {
    return {
        {0x111, 640, 480, 16}, {0x112, 640, 480, 24}, {0x120, 640, 480, 32}, {0x150, 400, 300, 15},
        {0x151, 400, 300, 16}, {0x152, 400, 300, 24}, {0x153, 400, 300, 32},
    };
}

VbeBiosConfig config_with(std::vector<VbeModeSpec> modes) {
    VbeBiosConfig c;
    c.modes = std::move(modes);
    return c;
}

// One simulated machine per test; the module's own state (a mode set or not)
// is put back at the end.
class Vbe : public testing::Test {
  protected:
    // Replacing the machine does not reset the module: a mode set on the old one still counts, so
    // close it before calling make again.
    SimulatedBios &make(VbeBiosConfig c, SimScript s = {}) {
        bios = std::make_unique<SimulatedBios>(std::move(c), s);
        set_video_bios(bios.get());
        return *bios;
    }
    void TearDown() override {
        // Closing talks to the machine, so it has to come before the pointer is cleared.
        if (bios) vbe_close();
        set_video_bios(nullptr);
    }
    std::unique_ptr<SimulatedBios> bios;
};

TEST_F(Vbe, SetsTheFirstMatchingModeAndMapsItsFrameBuffer) {
    const struct {
        int w, h, bits;
        uint32_t mode; // 0: no such mode
    } cases[] = {
        {400, 300, 32, 0x153},
        {400, 300, 24, 0x152},
        {400, 300, 16, 0x151},
        {640, 480, 16, 0x111},
        {640, 480, 32, 0x120},
        {400, 300, 15, 0x150},
        {400, 300, 32 + 256, 0x153}, // only the low 8 bits of the depth count
        {640, 480, 8, 0},
        {800, 600, 32, 0},
        {300, 400, 32, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        SimulatedBios &b = make(config_with(standard_modes()));
        VBE_MODE *m = vbe_set_mode(c.w, c.h, c.bits);
        // The info and mode blocks are only needed during the search, so they must be gone on
        // success as well as on failure.
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        if (!c.mode) {
            EXPECT_EQ(m, nullptr);
            // 4F02h is the BIOS call that sets a mode; without a match it is never made and the
            // machine stays in text mode 3.
            EXPECT_EQ(b.count('P', 0x4F02), 0);
            EXPECT_EQ(b.current_mode(), 3);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->mode, c.mode);
        EXPECT_EQ(m->width, c.w);
        EXPECT_EQ(m->height, c.h);
        EXPECT_EQ(m->bits_per_pixel, c.bits);
        EXPECT_EQ(m->bytes_per_pixel, c.bits >> 3);
        EXPECT_EQ(vbe_mode_is_set(), 1);
        EXPECT_EQ(b.current_mode(), c.mode);
        ASSERT_FALSE(b.frame_memory().empty());
        EXPECT_EQ(m->frame_buffer, b.frame_memory().data());
        // The mode was set with the linear-frame-buffer bit, the scan line
        // asked for in pixels.
        bool set_lfb = false;
        // Bit 14 asks for the linear frame buffer, so mode 153h is requested as 4153h. The loop
        // keeps the verdict of the last 4F02h call, and with none at all set_lfb stays false.
        for (const SimCall &call : b.calls)
            if (call.via == 'P' && call.ax == 0x4F02)
                set_lfb = (call.ebx & 0xFFFF) == (c.mode | 0x4000);
        EXPECT_TRUE(set_lfb);
        EXPECT_EQ(b.scan_line_pixels(), c.w);
        vbe_close();
    }
}

TEST_F(Vbe, ControllerInfoFailuresGiveNullAndReleaseTheBlock) {
    const struct {
        const char *name;
        const char signature[5];
        SimFailure failure;
    } cases[] = {
        {"signature VBE2 left alone", "VBE2", SimFailure::none},
        {"signature garbage", "VEZA", SimFailure::none},
        {"carry from the host", "VESA", SimFailure::carry},
        {"AL not 4Fh", "VESA", SimFailure::not_4f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VbeBiosConfig cfg = config_with(standard_modes());
        std::memcpy(cfg.signature, c.signature, 4);
        SimScript s;
        s.controller_info = c.failure;
        SimulatedBios &b = make(cfg, s);
        EXPECT_EQ(vbe_get_controller_info(), nullptr);
        EXPECT_EQ(vbe_set_mode(400, 300, 32), nullptr);
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        // 0100h allocates a DOS block and 0101h frees one: with equal counts, each block taken on
        // the failing path was given back.
        EXPECT_EQ(b.count('D', 0x0100), b.count('D', 0x0101));
        EXPECT_EQ(b.count('P', 0x4F02), 0);
    }
}

TEST_F(Vbe, CopiesModeListAndStringsByVersion) {
    const struct {
        uint16_t version;
        const char *oem;
        // What the copy reports. Only the prefix VORTEX, in capitals, with a version above 2.0
        // lowers it: 0300h and 0201h become 0102h, while 0200h, VORTE and vortex 3d are left as
        // they are.
        uint16_t copied_version;
        // Follows the version the BIOS claimed, not the lowered one: VORTEX at 0300h is copied as
        // 0102h but still has its vendor strings.
        bool vendor_strings;
    } cases[] = {
        {0x0200, "ACME VGA", 0x0200, true},
        {0x0300, "ACME VGA", 0x0300, true},
        {0x0102, "ACME VGA", 0x0102, false},
        {0x0100, "ACME VGA", 0x0100, false},
        // A VORTEX BIOS claiming more than 2.0 is taken as 1.2; its strings stay.
        {0x0300, "VORTEX 3D", 0x0102, true},
        {0x0201, "VORTEX", 0x0102, true},
        {0x0200, "VORTEX 3D", 0x0200, true},
        {0x0300, "VORTE", 0x0300, true},
        {0x0300, "vortex 3d", 0x0300, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.oem);
        VbeBiosConfig cfg = config_with(standard_modes());
        cfg.version = c.version;
        cfg.oem = c.oem;
        cfg.vendor = "Vendor Inc";
        cfg.product = "Product X";
        cfg.revision = "Rev 7";
        SimulatedBios &b = make(cfg);
        VBE_INFO *info = vbe_get_controller_info();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        EXPECT_EQ(std::string(info->signature, 4), "VESA");
        // EXPECT_EQ takes its arguments by reference, which a packed field can't bind to, hence
        // the local copy.
        const uint16_t version = info->version;
        EXPECT_EQ(version, c.copied_version);
        // The copies outlive the DOS block: wipe conventional memory first.
        std::memset(b.low_memory(), 0x5A, kLowMemorySize);
        const uint16_t *modes = vbe_info_modes(info->video_modes);
        ASSERT_NE(modes, nullptr);
        const std::vector<VbeModeSpec> want = standard_modes();
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(modes[i], want[i].number) << i;
        // The FFFFh terminator is copied along with the list, so callers can walk it without a
        // count.
        EXPECT_EQ(modes[want.size()], 0xFFFF);
        EXPECT_STREQ(vbe_info_string(info->oem_string), c.oem);
        if (c.vendor_strings) {
            EXPECT_STREQ(vbe_info_string(info->oem_vendor_name), "Vendor Inc");
            EXPECT_STREQ(vbe_info_string(info->oem_product_name), "Product X");
            EXPECT_STREQ(vbe_info_string(info->oem_product_rev), "Rev 7");
        } else {
            const uint32_t vendor = info->oem_vendor_name, product = info->oem_product_name,
                           revision = info->oem_product_rev; // packed fields, copied out
            // Before 2.0 the block has no vendor fields, so the three pointers must lead to one
            // shared empty string rather than to leftover bytes.
            EXPECT_EQ(vendor, product);
            EXPECT_EQ(vendor, revision);
            EXPECT_STREQ(vbe_info_string(info->oem_vendor_name), "");
        }
    }
}

// Everything copied, terminators included, must fit in fewer than 1024 bytes.
TEST_F(Vbe, CopyLargerThanTheAreaFails) {
    // Mode list of n entries: 2 n + 2 bytes; strings "", "", "", "" of the
    // 2.0 block: one byte each, OEM string padded to reach the total.
    const struct {
        int total; // bytes the copy needs
        bool fits;
    } cases[] = {{1000, true},  {1022, true},  {1023, true},
                 {1024, false}, {1025, false}, {1400, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.total);
        std::vector<VbeModeSpec> modes = standard_modes();
        // The fillers are 1024x768x8 and never match the request, so the outcome below depends on
        // the copy size alone. 400 entries make the list 802 bytes.
        for (uint16_t n = 0x200; modes.size() < 400; ++n) modes.push_back({n, 1024, 768, 8});
        const int list_bytes = 2 * int(modes.size()) + 2;
        // The 4 covers one terminator for each of the four strings. A total of 1023 gives an OEM
        // string of 1023 - 802 - 4 = 217 characters and fits; 1024 gives 218 and does not.
        const int oem_len = c.total - list_bytes - 4;
        ASSERT_GE(oem_len, 0);
        VbeBiosConfig cfg = config_with(modes);
        cfg.oem = std::string(size_t(oem_len), 'o');
        cfg.vendor = cfg.product = cfg.revision = "";
        SimulatedBios &b = make(cfg);
        VBE_INFO *info = vbe_get_controller_info();
        EXPECT_EQ(info != nullptr, c.fits);
        // Setting a mode starts with the same info copy, so an oversized one makes it fail too,
        // although 400x300x32 is in the list.
        EXPECT_EQ(vbe_set_mode(400, 300, 32) != nullptr, c.fits);
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        vbe_close();
    }
}

// Far pointers reach up to FFFF:FFFF, past the first megabyte that the
// extender maps; a string that runs out of it is not copied.
TEST_F(Vbe, StringsOutsideConventionalMemory) {
    const struct {
        uint32_t far;     // offset | segment << 16
        const char *text; // written there, NUL included, as far as memory goes
        bool ok;
    } cases[] = {
        {0xFFFF0010, "", false},         // linear 100000h: just past it
        {0xFFFF000E, "A", false},        // starts inside, no NUL before the end
        {0xFFFF000D, "AB", false},       //
        {0xFFFF000F, "", true},          // the very last byte is the NUL
        {0xF000FFF0, "END", true},       // linear FFFF0h
        {0x9000FFF0, "straddles", true}, // across a 64 KiB boundary
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.far);
        VbeBiosConfig cfg = config_with(standard_modes());
        cfg.oem_far = c.far;
        SimulatedBios &b = make(cfg);
        // Real-mode address, segment * 16 + offset: FFFF:0010 gives FFFF0h + 10h = 100000h, the
        // first byte past the megabyte.
        const uint32_t linear = (c.far >> 16) * 16 + (c.far & 0xFFFF);
        const std::string text = c.text;
        // Runs up to i == text.size() to write the NUL as well, and stops at the end of memory;
        // for FFFF:0010 nothing is written.
        for (size_t i = 0; i <= text.size() && linear + i < kLowMemorySize; ++i)
            b.low_memory()[linear + i] = i < text.size() ? uint8_t(text[i]) : 0;
        // For FFFF:000E the A lies at FFFFEh and its NUL landed at FFFFFh; the x replaces that
        // NUL, so the scan has to run off the end.
        if (!c.ok && linear + text.size() < kLowMemorySize) {
            // Make sure the string is not cut by a NUL already there.
            b.low_memory()[linear + text.size()] = 'x';
        }
        VBE_INFO *info = vbe_get_controller_info();
        EXPECT_EQ(info != nullptr, c.ok);
        if (info) {
            EXPECT_STREQ(vbe_info_string(info->oem_string), c.text);
        }
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
    }
}

TEST_F(Vbe, DuplicateModeTakesTheFirstListed) {
    SimulatedBios &b = make(config_with({{0x160, 400, 300, 15},
                                         {0x161, 400, 300, 16},
                                         {0x162, 400, 300, 16},
                                         {0x163, 400, 300, 32}}));
    VBE_MODE *m = vbe_set_mode(400, 300, 16);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mode, 0x161u);
    EXPECT_EQ(b.current_mode(), 0x161);
}

TEST_F(Vbe, FifteenBitsDoNotMatchSixteen) {
    SimulatedBios &b = make(config_with({{0x150, 400, 300, 15}, {0x110, 640, 480, 15}}));
    EXPECT_EQ(vbe_set_mode(400, 300, 16), nullptr);
    // 4F01h queries one mode. A count of 2 shows that the search reached the end of the list
    // without settling for the nearby depth.
    EXPECT_EQ(b.count('R', 0x4F01), 2); // both examined, neither taken
    EXPECT_EQ(b.count('P', 0x4F02), 0);
}

TEST_F(Vbe, FailedModeQueryEndsTheSearch) {
    for (SimFailure f : {SimFailure::carry, SimFailure::not_4f}) {
        SCOPED_TRACE(int(f));
        SimScript s;
        // Queries count from 1, so the failure hits 112h. The wanted 153h comes third and must not
        // be asked about: a failed query ends the search instead of skipping the entry.
        s.mode_info_fails_at = 2;
        s.mode_info = f;
        SimulatedBios &b = make(
            config_with({{0x111, 640, 480, 16}, {0x112, 640, 480, 24}, {0x153, 400, 300, 32}}), s);
        EXPECT_EQ(vbe_set_mode(400, 300, 32), nullptr);
        EXPECT_EQ(b.count('R', 0x4F01), 2);
        EXPECT_EQ(b.count('P', 0x4F02), 0);
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        // The same machine without the failure finds the mode.
        b.script.mode_info_fails_at = 0;
        EXPECT_NE(vbe_set_mode(400, 300, 32), nullptr);
        vbe_close();
    }
}

TEST_F(Vbe, DosBlockFailuresGiveNull) {
    for (int at : {1, 2}) {
        SCOPED_TRACE(at);
        SimScript s;
        s.dos_alloc_fails_at = at; // 1: the info block, 2: the mode block
        SimulatedBios &b = make(config_with(standard_modes()), s);
        EXPECT_EQ(vbe_set_mode(400, 300, 32), nullptr);
        EXPECT_EQ(b.dos_blocks_in_use(), 0u);
        // Both blocks are taken before the first mode query, so neither failure lets one through.
        EXPECT_EQ(b.count('R', 0x4F01), 0);
        EXPECT_EQ(vbe_mode_is_set(), 0);
    }
}

TEST_F(Vbe, SetModeRefusedByTheBios) {
    SimScript s;
    s.set_mode_fails = true;
    SimulatedBios &b = make(config_with(standard_modes()), s);
    EXPECT_EQ(vbe_set_mode(400, 300, 32), nullptr);
    // 0800h maps physical memory; a refused mode must not get that far.
    EXPECT_EQ(b.count('D', 0x0800), 0);
    EXPECT_EQ(vbe_mode_is_set(), 0);
    EXPECT_EQ(b.dos_blocks_in_use(), 0u);
}

TEST_F(Vbe, MappingFailureLeavesTheModeButNotSet) {
    SimScript s;
    s.map_fails = true;
    SimulatedBios &b = make(config_with(standard_modes()), s);
    EXPECT_EQ(vbe_set_mode(400, 300, 32), nullptr);
    EXPECT_EQ(b.current_mode(), 0x153); // the BIOS did switch
    EXPECT_EQ(vbe_mode_is_set(), 0);
    EXPECT_EQ(b.dos_blocks_in_use(), 0u);
    vbe_close(); // nothing to undo
    // The mode never counted as set, so closing neither switches to text nor releases a mapping
    // (0801h).
    EXPECT_EQ(b.text_mode_switches, 0);
    EXPECT_EQ(b.count('D', 0x0801), 0);
    // The next candidate may still be set.
    b.script.map_fails = false;
    // Works on the same machine because the failed attempt left the module free to try again.
    VBE_MODE *m = vbe_set_mode(640, 480, 16);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mode, 0x111u);
    EXPECT_EQ(b.current_mode(), 0x111);
}

TEST_F(Vbe, OneModeAtATime) {
    SimulatedBios &b = make(config_with(standard_modes()));
    VBE_MODE *first = vbe_set_mode(400, 300, 32);
    ASSERT_NE(first, nullptr);
    const size_t calls = b.calls.size();
    EXPECT_EQ(vbe_set_mode(640, 480, 16), nullptr);
    EXPECT_EQ(b.calls.size(), calls); // refused before asking the BIOS anything
    EXPECT_EQ(b.current_mode(), 0x153);
    // The earlier record is intact after the refusal, so the caller can go on using it.
    EXPECT_EQ(first->mode, 0x153u);
    vbe_close();
    VBE_MODE *second = vbe_set_mode(640, 480, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mode, 0x111u);
}

TEST_F(Vbe, CloseTwiceSwitchesToTextOnce) {
    SimulatedBios &b = make(config_with(standard_modes()));
    VBE_MODE *m = vbe_set_mode(640, 480, 24);
    ASSERT_NE(m, nullptr);
    vbe_close();
    vbe_close();
    // The second close finds no mode set, so the switch and the unmapping each happen once.
    EXPECT_EQ(b.text_mode_switches, 1);
    EXPECT_EQ(b.count('D', 0x0801), 1);
    EXPECT_EQ(b.current_mode(), 3);
    EXPECT_EQ(vbe_mode_is_set(), 0);
    // The record keeps its last contents.
    EXPECT_EQ(m->mode, 0x112u);
    EXPECT_EQ(m->bits_per_pixel, 24);
}

TEST_F(Vbe, CloseWithoutAModeDoesNothing) {
    SimulatedBios &b = make(config_with(standard_modes()));
    vbe_close();
    EXPECT_TRUE(b.calls.empty());
}

// The DPMI host below the module: DOS blocks come from conventional memory,
// never overlap, and are released by selector.
TEST(DpmiHost, DosBlocks) {
    SimulatedBios b(config_with(standard_modes()));
    struct Block {
        // Sizes are in paragraphs of 16 bytes. The segment addresses the block from real mode; the
        // selector is what frees it.
        uint16_t segment, selector, paragraphs;
    };
    std::vector<Block> blocks;
    for (uint16_t paragraphs : {0x20, 0x100, 0x1, 0x20}) {
        CPU_REGS r;
        r.eax = 0x0100;
        r.ebx = paragraphs;
        b.int31(r);
        ASSERT_FALSE(r.carry);
        // 0100h returns the segment in AX and the selector in DX, so only the low 16 bits are
        // taken.
        blocks.push_back({lo16(r.eax), lo16(r.edx), paragraphs});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Conventional memory ends at 640 KiB, A0000h; a block may end exactly there.
        EXPECT_LE(uint32_t(blocks[i].segment + blocks[i].paragraphs) * 16, 0xA0000u);
        for (size_t j = 0; j < i; ++j) {
            // Half-open ranges: blocks may touch, since one may start at the paragraph where
            // another ends.
            const bool apart = blocks[i].segment >= blocks[j].segment + blocks[j].paragraphs ||
                               blocks[j].segment >= blocks[i].segment + blocks[i].paragraphs;
            EXPECT_TRUE(apart) << i << " " << j;
            EXPECT_NE(blocks[i].selector, blocks[j].selector);
        }
    }
    CPU_REGS bad;
    // 7777h stands for a selector never handed out. Freeing it must fail with carry and leave the
    // four real blocks valid, as the frees below show.
    bad.eax = 0x0101;
    bad.edx = 0x7777;
    b.int31(bad);
    EXPECT_TRUE(bad.carry);
    for (const Block &blk : blocks) {
        CPU_REGS r;
        r.eax = 0x0101;
        r.edx = blk.selector;
        b.int31(r);
        EXPECT_FALSE(r.carry);
    }
    EXPECT_EQ(b.dos_blocks_in_use(), 0u);
    // By now the blocks are free again, so only size can refuse this: FFFFh paragraphs are
    // 1,048,560 bytes, more than conventional memory holds.
    CPU_REGS huge;
    huge.eax = 0x0100;
    huge.ebx = 0xFFFF;
    b.int31(huge);
    EXPECT_TRUE(huge.carry);
}

} // namespace
