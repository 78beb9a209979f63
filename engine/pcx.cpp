#include "engine/pcx.h"

#include "engine/error.h"

namespace {

// A read that fails leaves its byte at 0: a truncated image ends in zeros.
inline uint8_t get_byte(FILE *f) {
    const int c = std::getc(f);
    return c == EOF ? 0 : uint8_t(c);
}

void skip(FILE *f, int n) {
    while (n-- > 0) get_byte(f);
}

int get_u16(FILE *f) {
    const int lo = get_byte(f);
    return lo | get_byte(f) << 8;
}

// Reads and checks the header in the order of its fields; `max_planes` is 3
// for the RGBA reader and 1 for the index reader.
PCX_INFO read_header(FILE *f, int max_planes, size_t capacity) {
    PCX_INFO h;
    h.manufacturer = get_byte(f);
    h.version = get_byte(f);
    get_byte(f); // encoding: run-length is assumed
    h.bits_per_pixel = get_byte(f);
    if (h.manufacturer != 10 || h.version < 5 || h.bits_per_pixel != 8) engine_error(0x401);
    const int xmin = get_u16(f), ymin = get_u16(f);
    const int xmax = get_u16(f), ymax = get_u16(f);
    skip(f, 53);
    h.planes = get_byte(f);
    if (h.planes != 1 && !(h.planes == 3 && max_planes == 3)) engine_error(0x402);
    h.bytes_per_line = get_u16(f);
    skip(f, 60);
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    // Without a positive size and a line that holds the width there is no
    // image to decode, and the loops below would leave the destination.
    if (h.width <= 0 || h.height <= 0 || h.bytes_per_line < h.width) engine_error(0x401);
    if (size_t(h.bytes_per_line) * size_t(h.height) > capacity) engine_error(0x403);
    return h;
}

// Run-length decoding of `total` bytes; each byte goes to emit(value).
template <class Emit> void decode(FILE *f, size_t total, Emit emit) {
    size_t done = 0;
    while (done < total) {
        uint8_t b = get_byte(f);
        size_t run = 1;
        if (b >= 0xC0) {
            run = b & 0x3F;
            b = get_byte(f);
        }
        if (run > total - done) run = total - done;
        for (size_t i = 0; i < run; ++i) emit(b);
        done += run;
    }
}

} // namespace

PCX_INFO pcx_parse_header(const uint8_t *p) {
    auto u16 = [p](int at) { return int(p[at]) | int(p[at + 1]) << 8; };
    PCX_INFO h;
    h.manufacturer = p[0];
    h.version = p[1];
    h.bits_per_pixel = p[3];
    h.width = u16(8) - u16(4) + 1;
    h.height = u16(10) - u16(6) + 1;
    h.planes = p[65];
    h.bytes_per_line = u16(66);
    return h;
}

PCX_INFO read_pcx(FILE *f, RGBA *dest, size_t capacity) {
    const PCX_INFO h = read_header(f, 3, capacity);
    const size_t bpl = size_t(h.bytes_per_line);
    const size_t pixels = bpl * size_t(h.height);
    if (h.planes == 1) {
        RGBA *out = dest;
        decode(f, pixels, [&out](uint8_t v) { (out++)->r = v; });
        get_byte(f); // palette marker, whatever its value
        uint8_t palette[768];
        for (uint8_t &c : palette) c = get_byte(f);
        // Every decoded pixel, padding columns included, gets its colour.
        for (size_t k = 0; k < pixels; ++k) {
            const uint8_t *e = &palette[3 * dest[k].r];
            dest[k].b = e[2];
            dest[k].g = e[1];
            dest[k].r = e[0];
        }
    } else {
        // Each scan line holds its red, green and blue planes one after the
        // other; all three land in the same run of bytes-per-line pixels.
        size_t r = 0, g = 0, b = 0, p = 0;
        decode(f, pixels * 3, [&](uint8_t v) {
            if (r < bpl) {
                dest[p + r++].r = v;
            } else if (g < bpl) {
                dest[p + g++].g = v;
            } else {
                dest[p++].b = v;
                if (++b == bpl) r = g = b = 0;
            }
        });
    }
    return h;
}

PCX_INFO read_pcx8(FILE *f, uint8_t *dest, size_t capacity, uint8_t *palette) {
    const PCX_INFO h = read_header(f, 1, capacity);
    uint8_t *out = dest;
    decode(f, size_t(h.bytes_per_line) * size_t(h.height), [&out](uint8_t v) { *out++ = v; });
    get_byte(f); // palette marker
    for (int i = 0; i < 768; ++i) palette[i] = get_byte(f);
    return h;
}

PCX_INFO library_read_pcx(LIBRARY &lib, const char *name, RGBA *dest, size_t capacity) {
    library_find(lib, name);
    return read_pcx(lib.file, dest, capacity);
}

PCX_INFO library_read_pcx8(LIBRARY &lib, const char *name, uint8_t *dest, size_t capacity,
                           uint8_t *palette) {
    library_find(lib, name);
    return read_pcx8(lib.file, dest, capacity, palette);
}
