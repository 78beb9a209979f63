// Small PNG helpers over libpng, for the demo's stills and the asset kit's
// tools: write 8-bit RGB and grey images, read any PNG as 8-bit RGB, or a
// palette or grey PNG as index bytes with its palette. Errors come back as
// text; nothing here exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    int channels = 0;             // 3: RGB bytes, 1: index or grey bytes
    std::vector<uint8_t> pixels;  // rows of width x channels bytes, no padding
    std::vector<uint8_t> palette; // index reads: 768 bytes (R, G, B per entry)
};

// Rows are `stride` bytes apart in `pixels` (at least width x 3, or width for
// grey); only width x height pixels are written. The picture decodes to
// the same bytes either way of compressing it.
enum class PngCompression {
    standard, // libpng's default: every filter tried on each row, zlib level 6
    fast,     // zlib level 1, sub and up filters: a fifth of the time, a tenth larger
};
bool encode_png_rgb(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                    size_t stride, std::string *error,
                    PngCompression how = PngCompression::standard);
bool encode_png_grey(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                     size_t stride, std::string *error);
// One index byte a pixel with a palette of 256 red, green, blue triples.
bool encode_png_indexed(std::vector<uint8_t> &out, int width, int height, const uint8_t *pixels,
                        size_t stride, const uint8_t palette[768], std::string *error);
bool write_png_rgb(const std::string &path, int width, int height, const uint8_t *pixels,
                   size_t stride, std::string *error,
                   PngCompression how = PngCompression::standard);
bool write_png_grey(const std::string &path, int width, int height, const uint8_t *pixels,
                    size_t stride, std::string *error);

// Any PNG as 8-bit RGB: palettes and grey are expanded, 16-bit samples cut to
// their high byte, alpha dropped (colours are kept as stored, not blended).
bool decode_png_rgb(const std::vector<uint8_t> &bytes, PngImage &image, std::string *error);
bool read_png_rgb(const std::string &path, PngImage &image, std::string *error);

// A palette PNG as its index bytes and palette (entries past the PNG's own
// palette are black), or a grey PNG as its grey levels with a grey-ramp
// palette. A colour PNG without a palette is refused.
bool decode_png_indexed(const std::vector<uint8_t> &bytes, PngImage &image, std::string *error);
bool read_png_indexed(const std::string &path, PngImage &image, std::string *error);
