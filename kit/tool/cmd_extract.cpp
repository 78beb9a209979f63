// velmora-kit extract LIB NAME OUT: one member's bytes to a file.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {

int run(int argc, char **argv);
const KitCommand kCommand = {"extract", "extract LIB NAME OUT",
                             "writes the first member named NAME to the file OUT", run};
KitCommandRegistrar reg(kCommand);

int run(int argc, char **argv) {
    if (argc != 4) {
        kit_print_usage(kCommand, true);
        return 2;
    }
    std::vector<uint8_t> lib;
    std::vector<LibraryEntry> entries;
    std::string error;
    if (!kit_read_file(argv[1], lib, &error)) {
        std::fprintf(stderr, "velmora-kit extract: %s\n", error.c_str());
        return 1;
    }
    // A damaged library still gives the members before the damage.
    const bool whole = library_walk(lib, entries, &error);
    for (const LibraryEntry &e : entries) {
        if (e.name != argv[2]) continue;
        const std::vector<uint8_t> bytes(lib.begin() + long(e.offset),
                                         lib.begin() + long(e.offset + e.length));
        if (!kit_write_file(argv[3], bytes, &error)) {
            std::fprintf(stderr, "velmora-kit extract: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (!whole) std::fprintf(stderr, "velmora-kit extract: %s: %s\n", argv[1], error.c_str());
    std::fprintf(stderr, "velmora-kit extract: no member '%s' in %s\n", argv[2], argv[1]);
    return 1;
}

} // namespace
