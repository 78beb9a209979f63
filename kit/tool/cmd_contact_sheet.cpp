// velmora-kit contact-sheet OUT.png: all the kit's pictures on one sheet.
#include "kit/pictures.h"
#include "kit/tool/commands.h"
#include "platform/png.h"

#include <cstdio>
#include <exception>

namespace {
// Renders the pictures in memory, encodes the sheet as PNG and only then turns to the output, so a
// failed paint or encode does not touch OUT.png. The registrar below publishes the command, and
// run is declared first because the command stores its address. An encoder failure is reported
// against the output file, an exception against the command alone.
int run(const KitArgs &args);
const KitCommand command{"contact-sheet",
                         "OUT.png",
                         "paint the 22 pictures and lay them out on one PNG",
                         "Paints every picture of the demo's data as make-assets does and lays\n"
                         "them out, each with its name, on one PNG (docs/pictures.png is one).",
                         "contact-sheet sheet.png",
                         {},
                         1,
                         1,
                         run};
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &out = args.args[0];
    std::vector<uint8_t> png;
    try {
        int w = 0, h = 0;
        const std::vector<uint8_t> rgb = contact_sheet(render_pictures(), w, h);
        std::string error;
        // The stride is in bytes: three per pixel, no row padding.
        if (!encode_png_rgb(png, w, h, rgb.data(), size_t(w) * 3, &error)) {
            kit_error_file(command, out, error);
            return 1;
        }
    } catch (const std::exception &e) {
        kit_error(command, e.what());
        return 1;
    }
    return kit_tool_write(command, out, png) ? 0 : 1;
}
} // namespace
