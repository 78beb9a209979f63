// velmora-kit contact-sheet OUT.png: all the kit's pictures on one sheet.
#include "kit/pictures.h"
#include "kit/png.h"
#include "kit/tool/commands.h"

#include <cstdio>
#include <exception>

namespace {
int run(int argc, char **argv);
const KitCommand command{"contact-sheet", "contact-sheet OUT.png",
                         "paint the 22 pictures and lay them out on one PNG", run};
KitCommandRegistrar reg(command);

int run(int argc, char **argv) {
    if (argc != 2) {
        kit_print_usage(command, true);
        return 2;
    }
    try {
        int w = 0, h = 0;
        const std::vector<uint8_t> rgb = contact_sheet(render_pictures(), w, h);
        std::string error;
        if (!kit_png_write_rgb(argv[1], w, h, rgb.data(), size_t(w) * 3, &error)) {
            std::fprintf(stderr, "contact-sheet: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "contact-sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}
} // namespace
