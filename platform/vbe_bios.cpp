/*
 * Answers VBE calls from the configured mode table. The constructor writes the mode list and
 * strings into low memory, and the information calls hand out far pointers to them. Setting a mode
 * goes through open_mode first and then sizes the frame memory, which map_physical exposes; text
 * mode 3 empties it again. Real-mode calls other than the two information functions are forwarded
 * to int10, so both routes share one mode state.
 */
#include "platform/vbe_bios.h"

#include <cstring>

namespace {

void put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Low byte first: 12345678h is stored as 78 56 34 12.
void put32(uint8_t *p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

// VBE status in AX: AL = 4Fh (function supported), AH = 0 success, 1 failed.
constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

constexpr uint16_t kLinearFrameBufferBit = 0x4000;
constexpr uint16_t kKeepMemoryBit = 0x8000;

} // namespace

VbeBios::VbeBios(VbeBiosConfig config) : config_(std::move(config)) { write_rom(); }

VbeBios::~VbeBios() = default;

// The mode list and the strings live in the video ROM area, laid out one
// after the other from C000:0100.
void VbeBios::write_rom() {
    // Segment C000h times 16 is linear address C0000h. The offset then runs through the list and
    // strings in turn, and far packs it with the segment: offset 0100h gives C0000100h.
    uint8_t *rom = low_memory() + uint32_t(kVideoRomSegment) * 16;
    uint16_t off = 0x100;
    auto far = [](uint16_t o) { return uint32_t(o) | uint32_t(kVideoRomSegment) << 16; };
    rom_modes_ = far(off);
    std::vector<uint16_t> listed;
    if (config_.listed_modes) {
        listed = *config_.listed_modes;
    } else {
        for (const VbeModeSpec &m : config_.modes) listed.push_back(m.number);
    }
    // FFFFh ends the list for a caller walking it.
    listed.push_back(0xFFFF);
    for (uint16_t n : listed) {
        if (off > 0xFF00) break; // the ROM segment is full; the list stays cut
        put16(rom + off, n);
        off = uint16_t(off + 2);
    }
    auto put_string = [&](const std::string &s) {
        const uint32_t ptr = far(off);
        const size_t room = 0xFFFF - off;
        const size_t n = s.size() < room ? s.size() : room - 1;
        std::memcpy(rom + off, s.data(), n);
        rom[off + n] = 0;
        off = uint16_t(off + n + 1);
        return ptr;
    };
    rom_oem_ = put_string(config_.oem);
    rom_vendor_ = put_string(config_.vendor);
    rom_product_ = put_string(config_.product);
    rom_revision_ = put_string(config_.revision);
}

// The pointer leads into config_.modes, and current_spec_ keeps it, so that vector must not change
// while a mode is set.
const VbeModeSpec *VbeBios::find(uint16_t number) const {
    for (const VbeModeSpec &m : config_.modes)
        if (m.number == number) return &m;
    return nullptr;
}

void VbeBios::real_int10(DPMI_REGS &r) {
    switch (uint16_t(r.eax)) {
    case 0x4F00:
        controller_info(r);
        break;
    case 0x4F01:
        mode_info(r);
        break;
    default: {
        // Register-only functions may come this way too.
        CPU_REGS c;
        c.eax = r.eax, c.ebx = r.ebx, c.ecx = r.ecx, c.edx = r.edx, c.esi = r.esi, c.edi = r.edi;
        c.es = r.es;
        // A virtual call: a derived class's int10 sees these requests too, after its real_int10
        // did.
        int10(c);
        r.eax = c.eax, r.ebx = c.ebx, r.ecx = c.ecx, r.edx = c.edx;
        // int10 reports carry as a bool, while the real-mode registers hold it as a bit of flags;
        // the other flag bits are kept.
        r.flags = uint16_t(c.carry ? (r.flags | kCarryFlag) : (r.flags & ~kCarryFlag));
    }
    }
}

void VbeBios::controller_info(DPMI_REGS &r) {
    // Real-mode address ES:DI. All 512 bytes must be reachable, even for a caller that gets the
    // 256-byte block.
    uint8_t *block = flat(uint32_t(r.es) * 16 + uint16_t(r.edi), 512);
    if (!block) {
        set_lo16(r.eax, kVbeFailed);
        return;
    }
    // A caller that writes "VBE2" asks for the 2.0 block (512 bytes, with
    // the vendor strings); otherwise only the first 256 bytes are written.
    const bool v2 = std::memcmp(block, "VBE2", 4) == 0;
    // The request signature has to be read before this, since the clearing and the reply's
    // signature overwrite it.
    std::memset(block, 0, v2 ? 512 : 256);
    std::memcpy(block, config_.signature, 4);
    put16(block + 4, config_.version);
    put32(block + 6, config_.oem_far.value_or(rom_oem_));
    put32(block + 10, 1); // capabilities: DAC switchable to 8 bits
    put32(block + 14, rom_modes_);
    put16(block + 18, config_.total_memory);
    // These fields lie within the first 256 bytes, so they depend on the reported version and not
    // on the caller's VBE2 request.
    if (config_.version >= 0x0200) {
        put16(block + 20, 0x0100);
        put32(block + 22, rom_vendor_);
        put32(block + 26, rom_product_);
        put32(block + 30, rom_revision_);
    }
    set_lo16(r.eax, kVbeOk);
}

void VbeBios::mode_info(DPMI_REGS &r) {
    uint8_t *block = flat(uint32_t(r.es) * 16 + uint16_t(r.edi), 256);
    const VbeModeSpec *m = find(uint16_t(r.ecx));
    if (!block || !m) {
        // Unknown mode: the call reports failure and leaves the buffer alone.
        set_lo16(r.eax, kVbeFailed);
        return;
    }
    // Rounded up to whole bytes: 15 bits take 2 and 24 bits take 3, so a 640-pixel line at 24 bits
    // is 1920 bytes.
    const uint16_t bytes = uint16_t((m->bits_per_pixel + 7) / 8);
    std::memset(block, 0, 256);
    put16(block + 0x00, 0x009B); // supported, colour, graphics, linear frame buffer
    put16(block + 0x10, uint16_t(m->width * bytes));
    put16(block + 0x12, m->width);
    put16(block + 0x14, m->height);
    block[0x16] = 8;  // character cell
    block[0x17] = 16; //
    block[0x18] = 1;  // planes
    block[0x19] = m->bits_per_pixel;
    block[0x1A] = 1; // banks
    block[0x1B] = 6; // direct colour
    block[0x1D] = 0; // image pages beyond the first
    block[0x1E] = 1;
    // Colour masks: size and position of red, green, blue and reserved.
    const uint8_t masks16[8] = {5, 11, 6, 5, 5, 0, 0, 0};
    const uint8_t masks15[8] = {5, 10, 5, 5, 5, 0, 1, 15};
    const uint8_t masks24[8] = {8, 16, 8, 8, 8, 0, 0, 0};
    const uint8_t masks32[8] = {8, 16, 8, 8, 8, 0, 8, 24};
    const uint8_t *masks = m->bits_per_pixel == 16   ? masks16
                           : m->bits_per_pixel == 15 ? masks15
                           : m->bits_per_pixel == 24 ? masks24
                                                     : masks32;
    // Four size and position pairs: at 16 bits, red is 5 bits from bit 11, green 6 from bit 5 and
    // blue 5 from bit 0. Depths other than 15, 16 and 24 get the 32-bit layout.
    std::memcpy(block + 0x1F, masks, 8);
    put32(block + 0x28, config_.frame_physical);
    set_lo16(r.eax, kVbeOk);
}

void VbeBios::set_vbe_mode(CPU_REGS &r) {
    const uint16_t bx = lo16(r.ebx);
    // The low nine bits are the mode number and the high bits are flags: BX 4112h asks for mode
    // 112h with the linear frame buffer.
    const VbeModeSpec *m = find(uint16_t(bx & 0x01FF));
    if (!m || !(bx & kLinearFrameBufferBit)) {
        set_lo16(r.eax, kVbeFailed);
        return;
    }
    // Asked before any member changes, so a refusal leaves the old mode, its frame memory and its
    // scan line in force.
    if (!open_mode(*m)) {
        set_lo16(r.eax, kVbeFailed);
        return;
    }
    const size_t bytes = size_t(m->width) * m->height * ((m->bits_per_pixel + 7) / 8);
    // Old contents survive only if the caller asked for that and the size is unchanged. Otherwise
    // the buffer is refilled with zeros and may move, so pointers from map_physical must be
    // fetched again.
    if (!(bx & kKeepMemoryBit) || frame_.size() != bytes) frame_.assign(bytes, 0);
    current_ = m->number;
    current_spec_ = m;
    scan_line_ = m->width;
    set_lo16(r.eax, kVbeOk);
}

void VbeBios::int10(CPU_REGS &r) {
    r.carry = false;
    const uint16_t ax = lo16(r.eax);
    if (hi8(ax) == 0x00) {
        // Legacy mode set; only text mode 3 exists here.
        if (lo8(ax) == 0x03) {
            // close_mode runs just when a graphics mode was open; setting text mode twice calls it
            // once.
            if (current_spec_) close_mode();
            frame_.clear();
            current_ = 3;
            current_spec_ = nullptr;
        }
        return;
    }
    switch (ax) {
    case 0x4F02:
        set_vbe_mode(r);
        break;
    case 0x4F03:
        set_lo16(r.ebx, current_);
        set_lo16(r.eax, kVbeOk);
        break;
    case 0x4F06: {
        if (!current_spec_ || lo8(r.ebx) > 1) {
            set_lo16(r.eax, kVbeFailed);
            break;
        }
        // BL 0 sets the length from CX in pixels; BL 1 only reads it. Both reply with bytes in BX,
        // pixels in CX and the mode's height in DX: 640 pixels at 32 bits give BX 2560.
        if (lo8(r.ebx) == 0) scan_line_ = lo16(r.ecx);
        const uint16_t bytes = uint16_t((current_spec_->bits_per_pixel + 7) / 8);
        set_lo16(r.ebx, uint16_t(scan_line_ * bytes));
        set_lo16(r.ecx, scan_line_);
        set_lo16(r.edx, current_spec_->height);
        set_lo16(r.eax, kVbeOk);
        break;
    }
    default:
        set_lo16(r.eax, kVbeFailed);
    }
}

// The requested size is not looked at; available tells the caller how much there is. The address
// must be the exact start of the frame buffer, and in text mode the result is null because the
// memory is empty.
uint8_t *VbeBios::map_physical(uint32_t physical, uint32_t, size_t &available) {
    if (physical != config_.frame_physical || frame_.empty()) return nullptr;
    available = frame_.size();
    return frame_.data();
}
