// velmora-kit make-assets OUTDIR [--loose]: writes the demo's data.
#include "kit/assets.h"
#include "kit/tool/commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {
int run(int argc, char **argv);
const KitCommand command{"make-assets", "make-assets OUTDIR [--loose]",
                         "write OUTDIR/super.sex and OUTDIR/muzo.xm (--loose: each member too)",
                         run};
KitCommandRegistrar reg(command);

int run(int argc, char **argv) {
    const char *outdir = nullptr;
    bool loose = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--loose"))
            loose = true;
        else if (!outdir)
            outdir = argv[i];
        else
            outdir = nullptr, i = argc;
    }
    if (!outdir || argc > 3) {
        kit_print_usage(command, true);
        return 2;
    }
    std::string error, warn;
    try {
        if (!write_assets(outdir, loose, &error, &warn)) {
            std::fprintf(stderr, "make-assets: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-assets: %s\n", e.what());
        return 1;
    }
    if (!warn.empty()) std::fprintf(stderr, "make-assets: %s", warn.c_str());
    return 0;
}
} // namespace
