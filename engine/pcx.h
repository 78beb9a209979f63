// PCX readers: version 5 or later, run-length encoded, 8 bits per plane;
// one plane with a 256-colour palette or three planes of true colour. They
// read from a stream standing at the file's first byte, in blocks of up to
// 64 KiB (so the stream ends up past the image, by less than a block), and
// never seek. They share one block buffer: one read at a time. Every
// failure is an engine error (the program ends).
#pragma once

#include "engine/library.h"
#include "engine/rgb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a PCX header says about the image.
struct PCX_INFO {
    int manufacturer = 0;
    int version = 0;
    int bits_per_pixel = 0;
    int planes = 0;
    int width = 0;  // xmax - xmin + 1
    int height = 0; // ymax - ymin + 1
    int bytes_per_line = 0;
};

// Parses the 128-byte header at `bytes` (at least 128 of them) without
// judging it. The tools use it to size the destination before reading.
PCX_INFO pcx_parse_header(const uint8_t *bytes);

// Decoded pixel k (rows bytes_per_line apart) goes to dest[k]: blue, green,
// red in bytes 0 to 2; byte 3 keeps what the destination held. `capacity`
// is the size of dest in pixels: an image of more than capacity pixels
// (bytes per line x height) is refused with error 0x403 before anything is
// written. Refuses with 0x401 a file that is not an 8-bit PCX of version 5
// or later or whose width, height or bytes per line make no image, and with
// 0x402 a plane count other than 1 or 3. A truncated file is completed with
// zero bytes. Returns the header.
PCX_INFO read_pcx(FILE *file, RGBA *dest, size_t capacity);

// One-plane images only (0x402 otherwise): the decoded index bytes go to
// dest (capacity bytes) and the 768-byte palette (R, G, B per entry) to
// palette.
PCX_INFO read_pcx8(FILE *file, uint8_t *dest, size_t capacity, uint8_t *palette);

// library_find, then the reader on the library's stream.
PCX_INFO library_read_pcx(LIBRARY &lib, const char *name, RGBA *dest, size_t capacity);
PCX_INFO library_read_pcx8(LIBRARY &lib, const char *name, uint8_t *dest, size_t capacity,
                           uint8_t *palette);
