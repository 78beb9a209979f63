// velmora-kit pcx2png IN.pcx OUT.png [--indices]: a PCX decoded by the
// engine's own readers, written as PNG.
#include "engine/pcx.h"
#include "kit/png.h"
#include "kit/tool/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int run(int argc, char **argv);
const KitCommand kCommand = {
    "pcx2png", "pcx2png IN.pcx OUT.png [--indices]",
    "decodes IN with the demo's reader to RGB (--indices: index bytes as grey)", run};
KitCommandRegistrar reg(kCommand);

// The largest image the tool decodes, in pixels; the reader refuses larger
// ones as not fitting their plane.
constexpr size_t kMaxPixels = size_t(1) << 26;

int run(int argc, char **argv) {
    std::vector<const char *> paths;
    bool indices = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--indices"))
            indices = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        kit_print_usage(kCommand, true);
        return 2;
    }
    FILE *in = std::fopen(paths[0], "rb");
    if (!in) {
        std::fprintf(stderr, "velmora-kit pcx2png: cannot open '%s': %s\n", paths[0],
                     std::strerror(errno));
        return 1;
    }
    // Size the destination from the header, then let the reader judge it
    // from the start of the file.
    uint8_t head[128] = {};
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::rewind(in);
    size_t capacity = 0;
    if (got == sizeof head) {
        const PCX_INFO h = pcx_parse_header(head);
        if (h.height > 0 && h.bytes_per_line > 0)
            capacity = std::min(kMaxPixels, size_t(h.bytes_per_line) * size_t(h.height));
    }
    std::string error;
    bool ok;
    if (indices) {
        std::vector<uint8_t> idx(capacity);
        uint8_t palette[768];
        const PCX_INFO h = read_pcx8(in, idx.data(), idx.size(), palette);
        ok = kit_png_write_grey(paths[1], h.width, h.height, idx.data(), size_t(h.bytes_per_line),
                                &error);
    } else {
        std::vector<RGBA> px(capacity);
        const PCX_INFO h = read_pcx(in, px.data(), px.size());
        const size_t bpl = size_t(h.bytes_per_line);
        std::vector<uint8_t> rgb(size_t(h.width) * size_t(h.height) * 3);
        uint8_t *o = rgb.data();
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x) {
                const RGBA p = px[size_t(y) * bpl + size_t(x)];
                *o++ = p.r;
                *o++ = p.g;
                *o++ = p.b;
            }
        ok =
            kit_png_write_rgb(paths[1], h.width, h.height, rgb.data(), size_t(h.width) * 3, &error);
    }
    std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "velmora-kit pcx2png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace
