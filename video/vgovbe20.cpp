#include "video/vgovbe20.h"

#include "platform/bios.h"

#include <cstring>

namespace {

VBE_MODE g_mode;
int g_mode_is_set = 0;
uint32_t g_linear = 0; // linear address of the mapped frame buffer, for the unmapping

VBE_INFO g_info;
// Copies of the BIOS's mode list and strings, which the pointers of g_info lead to.
constexpr uint32_t kAreaSize = 1024;
alignas(4) uint8_t g_area[kAreaSize];

// The real-mode register structure of every DPMI 0300h call. Only EAX, EBX,
// ECX, EDI and ES are written here; SS:SP stay zero so that the DPMI host
// supplies the real-mode stack.
DPMI_REGS g_rm;

// A 512-byte DOS memory block for the length of one operation.
struct DosBlock {
    uint16_t segment = 0, selector = 0;
    uint8_t *flat = nullptr;
};

bool dos_alloc(DosBlock &b) {
    CPU_REGS r;
    r.eax = 0x0100;
    r.ebx = 0x20; // paragraphs
    video_bios()->int31(r);
    if (r.carry) return false;
    b.segment = lo16(r.eax);
    b.selector = lo16(r.edx);
    b.flat = video_bios()->flat(uint32_t(b.segment) * 16, 512);
    return true;
}

void dos_free(const DosBlock &b) {
    CPU_REGS r;
    r.eax = 0x0101;
    r.edx = b.selector;
    video_bios()->int31(r);
}

// Interrupt 10h in real mode through DPMI 0300h, with g_rm; false when the
// host sets carry or the BIOS does not answer with AL = 4Fh.
bool call_real_int10() {
    CPU_REGS r;
    r.eax = 0x0300;
    r.ebx = 0x0010; // BL = interrupt 10h, BH = 0
    r.ecx = 0;      // no stack words
    video_bios()->int31(r, &g_rm);
    return !r.carry && lo8(g_rm.eax) == 0x4F;
}

// Conventional memory `skip` bytes past a real-mode far pointer (offset
// word, then segment word); null unless `size` bytes there lie inside the
// first megabyte (segment FFFFh reaches past it).
const uint8_t *low_memory_at(uint32_t far, uint32_t skip, size_t size) {
    const uint32_t linear = (far >> 16) * 16 + (far & 0xFFFF) + skip;
    if (linear >= kLowMemorySize) return nullptr;
    return video_bios()->flat(linear, size);
}

// Copies data into the area from `used` on; false when it would not leave
// the whole copy within fewer than kAreaSize bytes.
bool area_put(uint32_t &used, const void *data, size_t n) {
    if (n >= kAreaSize - used) return false;
    std::memcpy(g_area + used, data, n);
    used += uint32_t(n);
    return true;
}

// Copies a NUL-terminated string from conventional memory, NUL included;
// `field` becomes its offset in the area.
bool copy_string(uint32_t far, uint32_t &used, uint32_t &field) {
    field = used;
    for (uint32_t i = 0;; ++i) {
        const uint8_t *c = low_memory_at(far, i, 1);
        if (!c) return false;
        if (!area_put(used, c, 1)) return false;
        if (*c == 0) return true;
    }
}

bool copy_mode_list(uint32_t far, uint32_t &used, uint32_t &field) {
    field = used;
    for (uint32_t i = 0;; ++i) {
        const uint8_t *p = low_memory_at(far, 2 * i, 2);
        if (!p) return false;
        if (!area_put(used, p, 2)) return false;
        if (p[0] == 0xFF && p[1] == 0xFF) return true;
    }
}

// Copies the mode list and strings of the block just read into the area,
// pointing the fields of the module's copy at them.
bool copy_lists(const VBE_INFO &bios) {
    uint32_t used = 0;
    uint32_t modes, oem, vendor, product, revision;
    if (!copy_mode_list(bios.video_modes, used, modes)) return false;
    if (!copy_string(bios.oem_string, used, oem)) return false;
    if (bios.version >= 0x0200) {
        if (!copy_string(bios.oem_vendor_name, used, vendor)) return false;
        if (!copy_string(bios.oem_product_name, used, product)) return false;
        if (!copy_string(bios.oem_product_rev, used, revision)) return false;
    } else {
        const uint8_t nul = 0;
        vendor = product = revision = used;
        if (!area_put(used, &nul, 1)) return false;
    }
    g_info.video_modes = modes;
    g_info.oem_string = oem;
    g_info.oem_vendor_name = vendor;
    g_info.oem_product_name = product;
    g_info.oem_product_rev = revision;
    return true;
}

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t *p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }

} // namespace

const void *vbe_info_pointer(uint32_t field) {
    return field < kAreaSize ? g_area + field : nullptr;
}

int vbe_mode_is_set() { return g_mode_is_set; }

VBE_INFO *vbe_get_controller_info() {
    if (!video_bios()) return nullptr;
    DosBlock block;
    if (!dos_alloc(block)) return nullptr;
    VBE_INFO *result = nullptr;
    if (block.flat) {
        std::memcpy(block.flat, "VBE2", 4);
        g_rm.eax = 0x4F00;
        g_rm.es = block.segment;
        g_rm.edi = 0;
        if (call_real_int10() && std::memcmp(block.flat, "VESA", 4) == 0) {
            VBE_INFO bios;
            std::memcpy(&bios, block.flat, sizeof bios);
            g_info = bios;
            if (copy_lists(bios)) {
                // This vendor's BIOSes claim more than 2.0 but behave as 1.2.
                if (bios.version > 0x0200 &&
                    std::strncmp(vbe_info_string(g_info.oem_string), "VORTEX", 6) == 0)
                    g_info.version = 0x0102;
                result = &g_info;
            }
        }
    }
    dos_free(block);
    return result;
}

VBE_MODE *vbe_set_mode(int width, int height, int bits) {
    if (g_mode_is_set) return nullptr;
    if (!vbe_get_controller_info()) return nullptr;
    VideoBios *bios = video_bios();
    DosBlock block;
    if (!dos_alloc(block)) return nullptr;
    VBE_MODE *result = nullptr;
    const uint16_t *modes = vbe_info_modes(g_info.video_modes);
    const uint8_t *info = block.flat;
    uint16_t found = 0xFFFF;
    uint32_t physical = 0;
    for (size_t i = 0; info && modes[i] != 0xFFFF; ++i) {
        g_rm.eax = 0x4F01;
        g_rm.ebx = 0;
        g_rm.ecx = modes[i];
        g_rm.es = block.segment;
        g_rm.edi = 0;
        if (!call_real_int10()) break; // a failed query ends the search
        if (get16(info + 0x12) == width && get16(info + 0x14) == height &&
            info[0x19] == uint8_t(bits)) {
            found = modes[i];
            physical = get32(info + 0x28);
            break;
        }
    }
    if (found != 0xFFFF) {
        CPU_REGS set;
        set.eax = 0x4F02;
        set.ebx = found | 0x4000u; // linear frame buffer; the BIOS clears the screen
        bios->int10(set);
        if (hi8(set.eax) == 0) {
            CPU_REGS map;
            map.eax = 0x0800;
            map.ebx = physical >> 16;
            map.ecx = physical & 0xFFFF;
            map.esi = 0x003F; // size 4 MiB less one byte
            map.edi = 0xFFFF;
            bios->int31(map);
            if (!map.carry) {
                const uint32_t linear = (uint32_t(lo16(map.ebx)) << 16) | lo16(map.ecx);
                CPU_REGS line;
                line.eax = 0x4F06;
                line.ebx = 0;
                line.ecx = uint32_t(width) & 0xFFFF;
                line.edx = 0;
                bios->int10(line);
                g_mode_is_set = 1;
                g_linear = linear;
                g_mode.mode = found;
                g_mode.width = width;
                g_mode.height = height;
                g_mode.bits_per_pixel = bits;
                g_mode.bytes_per_pixel = bits >> 3;
                g_mode.frame_buffer = bios->flat(linear);
                result = &g_mode;
            }
        }
    }
    dos_free(block);
    return result;
}

void vbe_close() {
    if (!g_mode_is_set) return;
    VideoBios *bios = video_bios();
    CPU_REGS unmap;
    unmap.eax = 0x0801;
    unmap.ebx = g_linear >> 16;
    unmap.ecx = g_linear & 0xFFFF;
    bios->int31(unmap);
    CPU_REGS text;
    text.eax = 0x0003;
    bios->int10(text);
    g_mode_is_set = 0;
}
