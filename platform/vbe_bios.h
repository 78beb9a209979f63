// A VBE 2.0 video BIOS over a table of modes, with the frame buffer in host
// memory. Answers 4F00h, 4F01h, 4F02h (linear frame buffer only), 4F03h,
// 4F06h and function 00h (text mode 3). Displays derive from it and say what
// opening a mode, going back to text and finishing a frame mean for them.
#pragma once

#include "platform/bios.h"

#include <optional>
#include <string>
#include <vector>

struct VbeModeSpec {
    uint16_t number;
    uint16_t width, height;
    uint8_t bits_per_pixel;
};

struct VbeBiosConfig {
    std::vector<VbeModeSpec> modes;
    // What 4F00h lists, in this order; by default the numbers of `modes`.
    // May name modes that 4F01h does not know.
    std::optional<std::vector<uint16_t>> listed_modes;
    // Where 4F00h says the OEM string is (offset | segment << 16); by
    // default its copy in the video ROM area.
    std::optional<uint32_t> oem_far;
    uint16_t version = 0x0200;
    char signature[4] = {'V', 'E', 'S', 'A'};
    std::string oem = "velmora host display";
    std::string vendor = "velmora";
    std::string product = "host frame buffer";
    std::string revision = "1.0";
    uint32_t frame_physical = 0xE0000000; // PhysBasePtr of every mode
    uint16_t total_memory = 64;           // in 64 KiB units
};

// Where the BIOS keeps its mode list and strings: conventional memory in the
// video ROM's segment, as a real adapter would.
constexpr uint16_t kVideoRomSegment = 0xC000;

class VbeBios : public VideoBios {
  public:
    explicit VbeBios(VbeBiosConfig config);
    ~VbeBios() override;

    void int10(CPU_REGS &r) override;

    // The mode in use: 3 for the text screen, else a number from the table.
    uint16_t current_mode() const { return current_; }
    const VbeModeSpec *current_spec() const { return current_spec_; }
    // The frame memory of the current graphics mode (empty in text mode),
    // width x height x bytes per pixel, cleared when the mode is set.
    std::vector<uint8_t> &frame_memory() { return frame_; }
    // The logical scan line length last set with 4F06h, in pixels.
    uint16_t scan_line_pixels() const { return scan_line_; }

    const VbeBiosConfig &config() const { return config_; }

  protected:
    void real_int10(DPMI_REGS &r) override;
    uint8_t *map_physical(uint32_t physical, uint32_t size, size_t &available) override;

    // A graphics mode is being set; false refuses it (the BIOS then reports
    // failure and stays in the mode it was in). Its memory is cleared after.
    virtual bool open_mode(const VbeModeSpec &) { return true; }
    // The text screen is back.
    virtual void close_mode() {}

    // Parts of the BIOS, for displays that script or watch them.
    void controller_info(DPMI_REGS &r);
    void mode_info(DPMI_REGS &r);
    void set_vbe_mode(CPU_REGS &r);

  private:
    const VbeModeSpec *find(uint16_t number) const;
    void write_rom();

    VbeBiosConfig config_;
    std::vector<uint8_t> frame_;
    uint16_t current_ = 3;
    const VbeModeSpec *current_spec_ = nullptr;
    uint16_t scan_line_ = 0;
    // Far pointers (segment:offset packed as offset | segment << 16) of the
    // ROM copies of the mode list and strings.
    uint32_t rom_modes_ = 0, rom_oem_ = 0, rom_vendor_ = 0, rom_product_ = 0, rom_revision_ = 0;
};
