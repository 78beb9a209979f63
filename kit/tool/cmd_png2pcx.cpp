// velmora-kit png2pcx IN.png OUT.pcx [--indexed]
#include "kit/libwrite.h"
#include "kit/pcx_write.h"
#include "kit/png.h"
#include "kit/tool/commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
int run(int argc, char **argv);
const KitCommand command{"png2pcx", "png2pcx IN.png OUT.pcx [--indexed]",
                         "write a 3-plane PCX from a PNG, or with --indexed a 1-plane PCX with "
                         "palette from a grey or palette PNG",
                         run};
KitCommandRegistrar reg(command);

int run(int argc, char **argv) {
    const char *paths[2] = {nullptr, nullptr};
    int npaths = 0;
    bool indexed = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--indexed"))
            indexed = true;
        else if (npaths < 2)
            paths[npaths++] = argv[i];
        else
            npaths = 3;
    }
    if (npaths != 2) {
        kit_print_usage(command, true);
        return 2;
    }
    KitImage img;
    std::string error;
    const bool read = indexed ? kit_png_read_indexed(paths[0], img, &error)
                              : kit_png_read_rgb(paths[0], img, &error);
    if (!read) {
        std::fprintf(stderr, "png2pcx: %s: %s\n", paths[0], error.c_str());
        return 1;
    }
    std::vector<uint8_t> pcx;
    try {
        pcx = indexed
                  ? pcx_write_indexed(img.width, img.height, img.pixels.data(), img.palette.data())
                  : pcx_write_rgb(img.width, img.height, img.pixels.data());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "png2pcx: %s: %s\n", paths[0], e.what());
        return 1;
    }
    if (!kit_write_file(paths[1], pcx, &error)) {
        std::fprintf(stderr, "png2pcx: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
} // namespace
