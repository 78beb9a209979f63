// velmora-kit pcx2png IN.pcx OUT.png [--indices]: a PCX decoded by the
// engine's own readers, written as PNG.
#include "engine/pcx.h"
#include "kit/tool/commands.h"
#include "platform/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Sizes a buffer from the picture's header, decodes into it with the engine's reader and encodes
// the PNG in memory before anything is written. The two modes differ in reader and layout: index
// bytes go to the grey encoder as they are, while colour pixels are first repacked to three bytes.
// Decoded rows lie bytes_per_line apart, which may be more than the width, so both paths must step
// by that.
int run(const KitArgs &args);
const KitCommand kCommand = {
    "pcx2png",
    "IN.pcx OUT.png",
    "decodes IN with the demo's reader and writes it as an RGB PNG",
    "IN is a PCX picture (version 5, 8 bits, 1 or 3 planes), decoded by the same\n"
    "reader the demo uses; a file it refuses ends the tool with its message and\n"
    "status 1. OUT is the PNG to write (replaced if it exists; - is standard\n"
    "output), never IN itself.",
    "pcx2png intro.pcx intro.png",
    {{"--indices", nullptr, "a 1-plane picture's index bytes as grey levels"}},
    2,
    2,
    run};
KitCommandRegistrar reg(kCommand);

int run(const KitArgs &args) {
    const std::string &in_path = args.args[0], &out_path = args.args[1];
    const bool indices = args.has("--indices");
    if (kit_refuse_output_onto_input(kCommand, out_path, {in_path})) return 1;
    FILE *in = std::fopen(in_path.c_str(), "rb");
    if (!in) {
        kit_error_file(kCommand, in_path, std::strerror(errno));
        return 1;
    }
    // Size the destination from the header, then let the reader judge it
    // from the start of the file.
    uint8_t head[128] = {};
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::rewind(in);
    // Stays 0 when the header is short or its sizes are not positive; the reader then gets an
    // empty buffer and decides.
    size_t capacity = 0;
    if (got == sizeof head) {
        const PCX_INFO h = pcx_parse_header(head);
        // Tested before the casts, because a negative int would become a huge size_t.
        if (h.height > 0 && h.bytes_per_line > 0)
            capacity = size_t(h.bytes_per_line) * size_t(h.height);
        // Checked before anything is allocated for it.
        if (capacity > kMaxPicturePixels) {
            std::fclose(in);
            kit_error_file(kCommand, in_path,
                           "declares " + std::to_string(h.bytes_per_line) + " x " +
                               std::to_string(h.height) + " pixels, more than the " +
                               std::to_string(kMaxPicturePixels) + " a picture may have here");
            return 1;
        }
    }
    std::string error;
    std::vector<uint8_t> png;
    bool ok;
    {
        KitEngineGuard guard(kCommand, in_path);
        if (indices) {
            std::vector<uint8_t> idx(capacity);
            // The reader fills this, but the output ignores it: the indices themselves become the
            // grey levels.
            uint8_t palette[768];
            const PCX_INFO h = read_pcx8(in, idx.data(), idx.size(), palette);
            // Passing the stored line length as stride makes the encoder step over padding at the
            // end of a row.
            ok = encode_png_grey(png, h.width, h.height, idx.data(), size_t(h.bytes_per_line),
                                 &error);
        } else {
            std::vector<RGBA> px(capacity);
            const PCX_INFO h = read_pcx(in, px.data(), px.size());
            const size_t bpl = size_t(h.bytes_per_line);
            std::vector<uint8_t> rgb(size_t(h.width) * size_t(h.height) * 3);
            uint8_t *o = rgb.data();
            for (int y = 0; y < h.height; ++y)
                for (int x = 0; x < h.width; ++x) {
                    // With width 319 and 320 pixels stored per line, x 5 of row 2 is px[645];
                    // stepping by the width would give 643 and skew the picture.
                    const RGBA p = px[size_t(y) * bpl + size_t(x)];
                    *o++ = p.r;
                    *o++ = p.g;
                    *o++ = p.b;
                }
            // The repacked rows have no padding, so the stride is three times the width here.
            ok = encode_png_rgb(png, h.width, h.height, rgb.data(), size_t(h.width) * 3, &error);
        }
    }
    std::fclose(in);
    if (!ok) {
        kit_error_file(kCommand, in_path, error);
        return 1;
    }
    return kit_tool_write(kCommand, out_path, png) ? 0 : 1;
}

} // namespace
