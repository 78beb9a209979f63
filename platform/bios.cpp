/*
 * Answers DPMI calls out of a 1 MiB array and two lists, one of DOS blocks and one of physical
 * mappings. int31 picks the service from AX, and the handlers take their arguments from the
 * registers and leave results there. map hands out linear addresses that flat later turns into
 * host pointers, while interrupt 10h and the memory behind physical addresses are left to the
 * derived class.
 */
#include "platform/bios.h"

#include <algorithm>

namespace {

VideoBios *g_bios = nullptr;

// DOS memory blocks come from the usual free range of conventional memory,
// above the area a DOS and its extender would occupy and below video memory.
constexpr uint16_t kFirstFreeSegment = 0x1000;
constexpr uint16_t kEndOfFreeSegments = 0xA000;

// DPMI error codes returned in AX with carry set.
constexpr uint16_t kErrUnsupported = 0x8001;
constexpr uint16_t kErrInsufficientMemory = 0x8013; // DOS: 0008h
constexpr uint16_t kErrInvalidSelector = 0x8022;
constexpr uint16_t kErrInvalidValue = 0x8021;
constexpr uint16_t kErrInvalidLinear = 0x8025;

void fail(CPU_REGS &r, uint16_t code) {
    // Only AX is replaced; the upper half of EAX survives.
    set_lo16(r.eax, code);
    r.carry = true;
}

} // namespace

void set_video_bios(VideoBios *bios) { g_bios = bios; }
VideoBios *video_bios() { return g_bios; }

VideoBios::VideoBios() : low_(kLowMemorySize, 0) {}

VideoBios::~VideoBios() {
    // Another machine may have been set since; only our own pointer is cleared.
    if (g_bios == this) g_bios = nullptr;
}

uint8_t *VideoBios::flat(uint32_t linear, size_t size) {
    if (linear < kLowMemorySize) {
        // Compared by subtraction, so that a huge size cannot wrap around.
        if (size > kLowMemorySize - linear) return nullptr;
        return low_.data() + linear;
    }
    for (const Mapping &m : mappings_) {
        if (linear < m.linear || linear - m.linear >= m.size) continue;
        // Looked up afresh: the memory behind a physical address may change
        // with the video mode.
        size_t available = 0;
        uint8_t *host = map_physical(m.physical, m.size, available);
        const size_t off = linear - m.linear;
        // Bytes backed beyond the mapping's own size stay out of reach.
        available = std::min<size_t>(available, m.size);
        if (!host || off >= available || size > available - off) return nullptr;
        return host + off;
    }
    return nullptr;
}

void VideoBios::int31(CPU_REGS &r, DPMI_REGS *call) {
    // Handlers touch carry only to report failure, so it must start clear.
    r.carry = false;
    switch (lo16(r.eax)) {
    case 0x0100:
        dos_alloc(r);
        break;
    case 0x0101:
        dos_free(r);
        break;
    case 0x0300:
        // Only interrupt 10h is reflected, with no stack words to copy.
        if (!call || lo8(r.ebx) != 0x10 || lo16(r.ecx) != 0) {
            fail(r, call ? kErrUnsupported : kErrInvalidValue);
            break;
        }
        real_int10(*call);
        break;
    case 0x0800:
        map(r);
        break;
    case 0x0801:
        unmap(r);
        break;
    default:
        fail(r, kErrUnsupported);
    }
}

void VideoBios::dos_alloc(CPU_REGS &r) {
    const uint32_t want = lo16(r.ebx);
    // The walk below measures the gap before each block, which needs them in segment order.
    std::sort(blocks_.begin(), blocks_.end(),
              [](const DosBlock &a, const DosBlock &b) { return a.segment < b.segment; });
    uint32_t seg = kFirstFreeSegment;
    uint32_t largest = 0;
    for (const DosBlock &b : blocks_) {
        // First fit: with blocks at 1000h (100h paragraphs) and 1800h, a request for 200h passes
        // the first and gets segment 1100h. A request for 0 never stops here, so it measures every
        // gap and then fails.
        if (b.segment >= seg + want && want > 0) break;
        largest = std::max<uint32_t>(largest, b.segment - seg);
        seg = b.segment + b.paragraphs;
    }
    if (want == 0 || seg + want > kEndOfFreeSegments) {
        largest =
            std::max<uint32_t>(largest, kEndOfFreeSegments > seg ? kEndOfFreeSegments - seg : 0);
        fail(r, kErrInsufficientMemory);
        // On failure BX tells the caller the largest free run, in paragraphs.
        set_lo16(r.ebx, uint16_t(largest));
        return;
    }
    const uint16_t selector = next_selector_;
    // Steps of 8 keep the low three bits clear, which in an x86 selector hold the privilege level
    // and table bit.
    next_selector_ = uint16_t(next_selector_ + 8);
    blocks_.push_back({uint16_t(seg), uint16_t(want), selector});
    set_lo16(r.eax, uint16_t(seg));
    set_lo16(r.edx, selector);
}

void VideoBios::dos_free(CPU_REGS &r) {
    const uint16_t selector = lo16(r.edx);
    // The block is known by the selector from dos_alloc, not by its segment.
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [&](const DosBlock &b) { return b.selector == selector; });
    if (it == blocks_.end()) {
        fail(r, kErrInvalidSelector);
        return;
    }
    blocks_.erase(it);
}

void VideoBios::map(CPU_REGS &r) {
    const uint32_t physical = (uint32_t(lo16(r.ebx)) << 16) | lo16(r.ecx);
    const uint32_t size = (uint32_t(lo16(r.esi)) << 16) | lo16(r.edi);
    size_t available = 0;
    // Only tests that the address can be mapped; the pointer is dropped because flat asks again at
    // each use.
    if (!size || !map_physical(physical, size, available)) {
        fail(r, kErrInvalidValue);
        return;
    }
    // A first mapping of 500000h bytes starts at 10000000h and moves the next one to 10800000h.
    const uint32_t linear = next_linear_;
    // Each mapping gets its own 4 MiB-aligned stretch of linear addresses.
    next_linear_ += (size + 0x3FFFFFu) & ~0x3FFFFFu;
    mappings_.push_back({linear, size, physical});
    set_lo16(r.ebx, hi16(linear));
    set_lo16(r.ecx, lo16(linear));
}

void VideoBios::unmap(CPU_REGS &r) {
    const uint32_t linear = (uint32_t(lo16(r.ebx)) << 16) | lo16(r.ecx);
    // Only the exact start address matches. The addresses are not handed out again, since
    // next_linear_ does not go back.
    auto it = std::find_if(mappings_.begin(), mappings_.end(),
                           [&](const Mapping &m) { return m.linear == linear; });
    if (it == mappings_.end()) {
        fail(r, kErrInvalidLinear);
        return;
    }
    mappings_.erase(it);
}
