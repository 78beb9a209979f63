// velmora-kit extract LIB NAME OUT: one member's bytes to a file.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {

// Copies one member out of a library held whole in memory. The walk lists the entries it can read
// even when the library is damaged, and the first one whose name matches is written, so later
// damage does not affect the result. Only a failed search looks at whether the walk was complete.
int run(const KitArgs &args);
const KitCommand kCommand = {
    "extract",
    "LIB NAME OUT",
    "writes the first member named NAME to the file OUT",
    "LIB is a data library, NAME a member's name as `velmora-kit list` prints it,\n"
    "OUT the file to write (replaced if it exists; - is standard output), never\n"
    "LIB itself. A damaged library still gives the members before the damage.",
    "extract build/data/super.sex intro.pcx intro.pcx",
    {},
    3,
    3,
    run};
KitCommandRegistrar reg(kCommand);

int run(const KitArgs &args) {
    const std::string &path = args.args[0], &name = args.args[1], &out = args.args[2];
    std::vector<uint8_t> lib;
    // Tested before the library is read, because the write would replace it.
    if (kit_refuse_output_onto_input(kCommand, out, {path})) return 1;
    if (!kit_tool_read(kCommand, path, lib, kLibraryLimit)) return 1;
    std::vector<LibraryEntry> entries;
    std::string error;
    const bool whole = library_walk(lib, entries, &error);
    for (const LibraryEntry &e : entries) {
        if (e.name != name) continue;
        // A half-open range: offset 100 with length 20 copies bytes 100 to 119.
        const std::vector<uint8_t> bytes(lib.begin() + long(e.offset),
                                         lib.begin() + long(e.offset + e.length));
        return kit_tool_write(kCommand, out, bytes) ? 0 : 1;
    }
    // With no entries the file is not taken for a library at all; with some, the name may lie past
    // the damage.
    if (!whole && entries.empty())
        kit_error_file(kCommand, path, "not a data library");
    else if (!whole)
        kit_error_file(kCommand, path,
                       "no member '" + printable_bytes(name) + "' before the damage (" +
                           printable_bytes(error) + ")");
    else
        kit_error_file(kCommand, path, "no member '" + printable_bytes(name) + "'");
    return 1;
}

} // namespace
