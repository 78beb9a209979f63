// VBE 2.0 display modes: find a mode by resolution and depth, set it with the
// linear frame buffer, map the frame buffer, and go back to text mode at the
// end. Talks to the video BIOS through DPMI and interrupt 10h
// (platform/bios.h); reports failure only by its results, prints nothing.
#pragma once

#include <cstdint>

struct VBE_MODE {
    uint32_t mode;           // the BIOS's mode number (without the linear-frame-buffer bit)
    int32_t width;           // as requested
    int32_t height;          // as requested
    int32_t bits_per_pixel;  // as requested: 16, 24 or 32
    int32_t bytes_per_pixel; // bits_per_pixel >> 3
    uint8_t *frame_buffer;   // the mapped linear frame buffer
};

// The controller information block (VbeInfoBlock of VBE 2.0, 512 bytes).
// In the module's copy the far pointers are replaced by references into the
// module's own 1024-byte area: a 32-bit field cannot hold a host pointer
// here, so each holds its copy's offset in that area; vbe_info_pointer turns
// one into a pointer.
#pragma pack(push, 1)
struct VBE_INFO {
    char signature[4];
    uint16_t version;
    uint32_t oem_string;
    uint8_t capabilities[4];
    uint32_t video_modes;
    uint16_t total_memory;
    uint16_t oem_software_rev;
    uint32_t oem_vendor_name;
    uint32_t oem_product_name;
    uint32_t oem_product_rev;
    uint8_t reserved[222];
    uint8_t oem_data[256];
};
#pragma pack(pop)
static_assert(sizeof(VBE_INFO) == 512);

// Finds, sets and maps a mode of exactly this resolution and depth (only the
// low 8 bits of bits count). Null on failure, or while a mode is already set.
VBE_MODE *vbe_set_mode(int width, int height, int bits);

// Unmaps the frame buffer and returns to text mode 3; nothing when no mode is set.
void vbe_close();

// Reads the BIOS's controller information into the module's copy; null on failure.
VBE_INFO *vbe_get_controller_info();

// The copied string or mode list that a pointer field of the copy refers to.
const void *vbe_info_pointer(uint32_t field);
inline const char *vbe_info_string(uint32_t field) {
    return static_cast<const char *>(vbe_info_pointer(field));
}
inline const uint16_t *vbe_info_modes(uint32_t field) {
    return static_cast<const uint16_t *>(vbe_info_pointer(field));
}

// 1 from a successful vbe_set_mode until vbe_close, else 0.
int vbe_mode_is_set();
