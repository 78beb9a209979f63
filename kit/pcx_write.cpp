/*
 * Builds a PCX image in memory: a 128-byte header, then each scan line run-length encoded plane by
 * plane and, for indexed pictures, the palette at the end. Both writers copy one plane of one row
 * at a time into a line buffer of even length and encode it separately, so no run crosses into the
 * next plane or row.
 */
#include "kit/pcx_write.h"

#include <stdexcept>

namespace {

void put16(std::vector<uint8_t> &out, size_t at, int v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// The 128-byte header; bytes per line is the width rounded up to even.
std::vector<uint8_t> header(int width, int height, int planes) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        throw std::invalid_argument("pcx: image size out of range");
    std::vector<uint8_t> h(128, 0);
    h[0] = 10; // manufacturer
    h[1] = 5;  // version
    h[2] = 1;  // run-length encoding
    h[3] = 8;  // bits per pixel and plane
    // The fields hold the last column and row, not the size: 320 pixels are stored as 319.
    put16(h, 8, width - 1);
    put16(h, 10, height - 1);
    put16(h, 12, 72); // resolution, informative only
    put16(h, 14, 72);
    h[65] = uint8_t(planes);
    put16(h, 66, (width + 1) & ~1);
    put16(h, 68, 1); // palette type: colour
    return h;
}

} // namespace

void pcx_encode_line(const uint8_t *line, int length, std::vector<uint8_t> &out) {
    int i = 0;
    while (i < length) {
        const uint8_t v = line[i];
        int run = 1;
        while (i + run < length && run < 63 && line[i + run] == v) ++run;
        // Six bits hold the count, hence the limit of 63: 70 bytes of 0x10 become FF 10 C7 10. A
        // lone 0xC5 needs a count too, or it would read as one.
        if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

std::vector<uint8_t> pcx_write_rgb(int width, int height, const uint8_t *rgb) {
    std::vector<uint8_t> out = header(width, height, 3);
    if (!rgb) throw std::invalid_argument("pcx: no pixels");
    const int stride = (width + 1) & ~1;
    // With an odd width the loop never writes the last byte, so it stays zero.
    std::vector<uint8_t> line(stride, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = rgb + size_t(y) * width * 3;
        for (int plane = 0; plane < 3; ++plane) {
            for (int x = 0; x < width; ++x) line[x] = row[x * 3 + plane];
            pcx_encode_line(line.data(), stride, out);
        }
    }
    return out;
}

std::vector<uint8_t> pcx_write_indexed(int width, int height, const uint8_t *index,
                                       const uint8_t palette[768]) {
    std::vector<uint8_t> out = header(width, height, 1);
    if (!index || !palette) throw std::invalid_argument("pcx: no pixels or palette");
    const int stride = (width + 1) & ~1;
    std::vector<uint8_t> line(stride, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = index + size_t(y) * width;
        for (int x = 0; x < width; ++x) line[x] = row[x];
        pcx_encode_line(line.data(), stride, out);
    }
    // Readers look for this marker 769 bytes before the end, so nothing may follow the palette.
    out.push_back(12);
    out.insert(out.end(), palette, palette + 768);
    return out;
}
