#include "engine/pcx.h"

#include "engine/error.h"

#include <algorithm>
#include <cstring>

namespace {

// The stream read in blocks of kBlock bytes. A read that fails leaves its
// byte at 0: a truncated image ends in zeros. The stream is read ahead of
// the bytes taken, by at most one block.
constexpr size_t kBlock = 64 * 1024;
uint8_t g_block[kBlock]; // the readers run one at a time

struct Bytes {
    FILE *file;
    const uint8_t *at = g_block;
    const uint8_t *end = g_block;
    bool ended = false;

    uint8_t get() {
        if (at == end && !refill()) return 0;
        return *at++;
    }
    bool refill() {
        if (ended) return false;
        const size_t n = std::fread(g_block, 1, kBlock, file);
        if (n < kBlock) ended = true; // end of file or an error: no more bytes
        at = g_block;
        end = g_block + n;
        return n > 0;
    }
    void skip(int n) {
        while (n-- > 0) get();
    }
    int u16() {
        const int lo = get();
        return lo | get() << 8;
    }
};

// Reads and checks the header in the order of its fields; `max_planes` is 3
// for the RGBA reader and 1 for the index reader.
PCX_INFO read_header(Bytes &in, int max_planes, size_t capacity) {
    PCX_INFO h;
    h.manufacturer = in.get();
    h.version = in.get();
    in.get(); // encoding: run-length is assumed
    h.bits_per_pixel = in.get();
    if (h.manufacturer != 10 || h.version < 5 || h.bits_per_pixel != 8) engine_error(0x401);
    const int xmin = in.u16(), ymin = in.u16();
    const int xmax = in.u16(), ymax = in.u16();
    in.skip(53);
    h.planes = in.get();
    if (h.planes != 1 && !(h.planes == 3 && max_planes == 3)) engine_error(0x402);
    h.bytes_per_line = in.u16();
    in.skip(60);
    h.width = xmax - xmin + 1;
    h.height = ymax - ymin + 1;
    // Without a positive size and a line that holds the width there is no
    // image to decode, and the loops below would leave the destination.
    if (h.width <= 0 || h.height <= 0 || h.bytes_per_line < h.width) engine_error(0x401);
    if (size_t(h.bytes_per_line) * size_t(h.height) > capacity) engine_error(0x403);
    return h;
}

// Run-length decoding. Each code is a byte below 0xC0 standing for itself,
// or 0xC0 + n and a value standing for n copies of it (none for 0xC0). A
// run may go on from one call of fill to the next; what is left of it when
// the image ends is dropped, and the next byte read is the one after its
// value.
struct Runs {
    Bytes &in;
    uint8_t value = 0;
    size_t left = 0; // copies of value still to come

    // The next n decoded bytes to out.
    void fill(uint8_t *out, size_t n) {
        while (n > 0) {
            if (left > 0) {
                const size_t m = std::min(left, n);
                std::memset(out, value, m);
                out += m;
                n -= m;
                left -= m;
                continue;
            }
            const uint8_t b = in.get();
            if (b < 0xC0) {
                *out++ = b;
                --n;
            } else {
                left = b & 0x3F;
                value = in.get();
            }
        }
    }
};

// Decoded bytes are gathered here before they are spread over pixels: a
// scan line's plane (bytes per line is at most 65535) or a piece of a
// one-plane image.
uint8_t g_piece[65536];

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
    Bytes in{f};
    const PCX_INFO h = read_header(in, 3, capacity);
    Runs runs{in};
    const size_t bpl = size_t(h.bytes_per_line);
    const size_t pixels = bpl * size_t(h.height);
    if (h.planes == 1) {
        for (size_t k = 0; k < pixels;) {
            const size_t n = std::min(pixels - k, sizeof g_piece);
            runs.fill(g_piece, n);
            for (size_t i = 0; i < n; ++i) dest[k + i].r = g_piece[i];
            k += n;
        }
        in.get(); // palette marker, whatever its value
        uint8_t palette[768];
        for (uint8_t &c : palette) c = in.get();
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
        for (RGBA *line = dest; line != dest + pixels; line += bpl) {
            runs.fill(g_piece, bpl);
            for (size_t x = 0; x < bpl; ++x) line[x].r = g_piece[x];
            runs.fill(g_piece, bpl);
            for (size_t x = 0; x < bpl; ++x) line[x].g = g_piece[x];
            runs.fill(g_piece, bpl);
            for (size_t x = 0; x < bpl; ++x) line[x].b = g_piece[x];
        }
    }
    return h;
}

PCX_INFO read_pcx8(FILE *f, uint8_t *dest, size_t capacity, uint8_t *palette) {
    Bytes in{f};
    const PCX_INFO h = read_header(in, 1, capacity);
    Runs runs{in};
    runs.fill(dest, size_t(h.bytes_per_line) * size_t(h.height));
    in.get(); // palette marker
    for (int i = 0; i < 768; ++i) palette[i] = in.get();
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
