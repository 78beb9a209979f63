// The machine under the display module: conventional memory, a DPMI host and
// a video BIOS. The display code issues DPMI services (interrupt 31h) and
// video BIOS calls (interrupt 10h) through this interface; an implementation
// answers them: the SDL window (sdl_display.h), the display without a screen
// of the capture, the stills and the benchmark (offline_display.h), and a
// scripted BIOS for tests (sim_bios.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Registers of a protected-mode software interrupt. On a 32-bit extender
// ES:EDI of DPMI 0300h is a far pointer to the caller's register structure;
// here that pointer is passed on its own (see VideoBios::int31).
struct CPU_REGS {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    uint16_t es = 0;
    bool carry = false;
};

// The DPMI real-mode call structure (50 bytes), as DPMI 0300h reads it
// before the call and writes it back after.
#pragma pack(push, 1)
struct DPMI_REGS {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(DPMI_REGS) == 50);

// Sizes of the modelled address space.
constexpr uint32_t kLowMemorySize = 0x100000; // the first megabyte, real-mode addresses
constexpr uint32_t kCarryFlag = 1;            // bit 0 of DPMI_REGS::flags

// Register helpers: the 16- and 8-bit parts of a 32-bit register.
inline uint16_t lo16(uint32_t r) { return uint16_t(r & 0xFFFF); }
inline uint16_t hi16(uint32_t r) { return uint16_t(r >> 16); }
inline uint8_t lo8(uint32_t r) { return uint8_t(r & 0xFF); }
inline uint8_t hi8(uint32_t r) { return uint8_t((r >> 8) & 0xFF); }
inline void set_lo16(uint32_t &r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }

class VideoBios {
  public:
    VideoBios();
    virtual ~VideoBios();
    VideoBios(const VideoBios &) = delete;
    VideoBios &operator=(const VideoBios &) = delete;

    // DPMI services, interrupt 31h, function in AX. Supported: 0100h and
    // 0101h (DOS memory blocks in the first megabyte), 0300h (simulate a
    // real-mode interrupt; the structure is `call`), 0800h and 0801h
    // (physical address mapping). Failure sets carry and an error code in AX.
    virtual void int31(CPU_REGS &r, DPMI_REGS *call = nullptr);

    // Interrupt 10h issued from protected mode with registers only.
    virtual void int10(CPU_REGS &r) = 0;

    // The flat address space: a linear address below 1 MiB is conventional
    // memory; higher ones are the regions that 0800h mapped. Returns null for
    // an address that nothing backs, or when `size` bytes from it are not all
    // backed.
    uint8_t *flat(uint32_t linear, size_t size = 1);

    // Conventional memory itself (1 MiB, segment:offset at segment x 16 + offset).
    uint8_t *low_memory() { return low_.data(); }

    // DOS memory blocks currently allocated through 0100h.
    size_t dos_blocks_in_use() const { return blocks_.size(); }

    // Platform step at the end of every presented frame: shows the frame
    // memory where the frame buffer is not itself the screen.
    virtual void frame_done() {}

    // Whether anything reads the frame buffer after frame_done. A display
    // that takes the finished work buffer itself (the offline runs) says no,
    // and presentation then leaves the frame buffer as it is.
    virtual bool reads_frame_buffer() { return true; }

    // Moves waiting input into the key queue (platform/keyboard.h). Returns
    // false when this display has no window to read keys from, so that the
    // keyboard falls back to the terminal.
    virtual bool pump_keys() { return false; }

    // Whether this display can show anything at all. The program asks before
    // it loads, so that a machine without a screen learns so at once; a
    // display that cannot says why on standard error.
    virtual bool can_show() { return true; }

  protected:
    // Real-mode interrupt 10h through DPMI 0300h; reads and writes `r`.
    virtual void real_int10(DPMI_REGS &r) = 0;

    // Physical address mapping (0800h): the host memory behind `physical`,
    // or null when the address cannot be mapped. `available` receives how
    // many bytes from that address are backed.
    virtual uint8_t *map_physical(uint32_t physical, uint32_t size, size_t &available) = 0;

  private:
    struct DosBlock {
        uint16_t segment, paragraphs, selector;
    };
    struct Mapping {
        uint32_t linear;
        uint32_t size;
        uint32_t physical;
    };
    void dos_alloc(CPU_REGS &r);
    void dos_free(CPU_REGS &r);
    void map(CPU_REGS &r);
    void unmap(CPU_REGS &r);

    std::vector<uint8_t> low_;
    std::vector<DosBlock> blocks_;
    std::vector<Mapping> mappings_;
    uint16_t next_selector_ = 0x100;
    uint32_t next_linear_ = 0x10000000;
};

// The machine that the display module talks to; set by the program (or a
// test) before the first vbe_ call. Null means no display.
void set_video_bios(VideoBios *bios);
VideoBios *video_bios();
