// velmora-kit png2pcx IN.png OUT.pcx [--indexed]
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "kit/tool/commands.h"
#include "platform/png.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
// Turns a PNG into a PCX entirely in memory and writes the result as the last step, so a clash of
// names, a failed read, a failed decode or a failed encode ends with status 1 before OUT is
// opened. The parser has already made sure of exactly two plain arguments when this runs.
int run(const KitArgs &args);
const KitCommand command{
    "png2pcx",
    "IN.png OUT.pcx",
    "write a 3-plane PCX from a PNG (--indexed: 1 plane with a palette)",
    "IN is any PNG; its colours are written as a version 5 PCX of three 8-bit\n"
    "planes, run-length encoded, as the demo reads its pictures. With --indexed,\n"
    "IN must be a palette or grey PNG and OUT gets one plane of index bytes and a\n"
    "256-colour palette (the form of the demo's masks and tiles).",
    "png2pcx logo.png logo.pcx",
    {{"--indexed", nullptr, "write one plane of indices and a palette"}},
    2,
    2,
    run};
// Must stay below the entry: objects of one file are initialised in order, and the registrar
// copies the entry into the table.
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &in_path = args.args[0], &out_path = args.args[1];
    const bool indexed = args.has("--indexed");
    std::vector<uint8_t> bytes;
    if (kit_refuse_output_onto_input(command, out_path, {in_path})) return 1;
    if (!kit_tool_read(command, in_path, bytes, kPictureLimit)) return 1;
    PngImage img;
    std::string error;
    // The same flag picks decoder and writer, since only the indexed writer takes a palette.
    const bool read =
        indexed ? decode_png_indexed(bytes, img, &error) : decode_png_rgb(bytes, img, &error);
    if (!read) {
        kit_error_file(command, in_path, error);
        return 1;
    }
    std::vector<uint8_t> pcx;
    // The decoders report failure by their result, the writers by an exception, which becomes the
    // same kind of error line here.
    try {
        pcx = indexed
                  ? pcx_write_indexed(img.width, img.height, img.pixels.data(), img.palette.data())
                  : pcx_write_rgb(img.width, img.height, img.pixels.data());
    } catch (const std::exception &e) {
        kit_error_file(command, in_path, e.what());
        return 1;
    }
    return kit_tool_write(command, out_path, pcx) ? 0 : 1;
}
} // namespace
