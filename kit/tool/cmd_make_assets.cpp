// velmora-kit make-assets OUTDIR [--loose]: writes the demo's data.
#include "kit/assets.h"
#include "kit/tool/commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
// Leaves the work to write_assets and translates its three ways of reporting: a false return with
// an error text and an exception both give status 1, while a warning is printed and the status
// stays 0.
int run(const KitArgs &args);
const KitCommand command{
    "make-assets",
    "OUTDIR",
    "write OUTDIR/super.sex and OUTDIR/muzo.xm (--loose: each member too)",
    "Paints the 22 pictures, builds the nine scenes and writes the music, then\n"
    "packs them into OUTDIR/super.sex next to OUTDIR/muzo.xm: the same bytes on\n"
    "every run, compiler and machine. Every build does this into build/data.",
    "make-assets build/data",
    {{"--loose", nullptr, "also write each member as its own file in OUTDIR"}},
    1,
    1,
    run};
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &outdir = args.args[0];
    std::string error, warn;
    try {
        if (!write_assets(outdir, args.has("--loose"), &error, &warn)) {
            kit_error(command, error);
            return 1;
        }
    } catch (const std::exception &e) {
        kit_error(command, e.what());
        return 1;
    }
    // Printed only after success. The format adds no newline, so the warning text has to end with
    // its own.
    if (!warn.empty()) std::fprintf(stderr, "velmora-kit make-assets: %s", warn.c_str());
    return 0;
}
} // namespace
