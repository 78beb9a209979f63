// velmora-kit list LIB: the members of a data library in file order.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {

int run(int argc, char **argv);
const KitCommand kCommand = {"list", "list LIB",
                             "prints name, tab, length of each member, in file order", run};
KitCommandRegistrar reg(kCommand);

int run(int argc, char **argv) {
    if (argc != 2) {
        kit_print_usage(kCommand, true);
        return 2;
    }
    std::vector<uint8_t> lib;
    std::string error;
    if (!kit_read_file(argv[1], lib, &error)) {
        std::fprintf(stderr, "velmora-kit list: %s\n", error.c_str());
        return 1;
    }
    std::vector<LibraryEntry> entries;
    const bool ok = library_walk(lib, entries, &error);
    for (const LibraryEntry &e : entries) std::printf("%s\t%u\n", e.name.c_str(), e.length);
    if (!ok) {
        std::fprintf(stderr, "velmora-kit list: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}

} // namespace
