// PCX writer: ZSoft PCX version 5, run-length encoded, 8 bits per plane.
// Either one plane of palette indices followed by the 256-colour palette
// (marker byte 12), or three planes (red, green, blue) per scan line.
#pragma once

#include <cstdint>
#include <vector>

// A 3-plane PCX of width x height pixels from rgb (3 bytes per pixel, red
// first, rows without padding). Odd widths are padded to an even line
// length with zero bytes, as the format asks. Throws std::invalid_argument
// for sizes outside 1..65535 or a null buffer.
std::vector<uint8_t> pcx_write_rgb(int width, int height, const uint8_t *rgb);

// A 1-plane PCX of width x height palette indices (one byte each, rows
// without padding) and a palette of 256 red, green, blue triples.
std::vector<uint8_t> pcx_write_indexed(int width, int height, const uint8_t *index,
                                       const uint8_t palette[768]);

// Run-length encodes one scan line of one plane and appends it to out: runs
// of 2 to 63 equal bytes as (0xC0 | count, value), single bytes below 0xC0
// as themselves, single bytes of 0xC0 or more as (0xC1, value).
void pcx_encode_line(const uint8_t *line, int length, std::vector<uint8_t> &out);
