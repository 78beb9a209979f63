// velmora-kit list LIB: the members of a data library in file order.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {

// Walks a library read into memory, prints a line for each entry found and turns the walk's
// verdict into the exit status. Entries found before any damage are still printed, and the error
// follows them.
int run(const KitArgs &args);
const KitCommand kCommand = {
    "list",
    "LIB",
    "prints name, tab, length of each member, in file order",
    "LIB is a data library: a sequence of members, each a NUL-terminated name, a\n"
    "32-bit little-endian length and the member's bytes. A library damaged part\n"
    "way lists the members before the damage, then says what is wrong (status 1);\n"
    "a file that is no library at all says so. Bytes of a name that a terminal\n"
    "would not show as text are printed as \\xNN (a backslash as \\\\).",
    "list build/data/super.sex",
    {},
    1,
    1,
    run};
KitCommandRegistrar reg(kCommand);

int run(const KitArgs &args) {
    const std::string &path = args.args[0];
    std::vector<uint8_t> lib;
    if (!kit_tool_read(kCommand, path, lib, kLibraryLimit)) return 1;
    std::vector<LibraryEntry> entries;
    std::string error;
    const bool ok = library_walk(lib, entries, &error);
    // Having no entries separates a foreign file from a damaged library. A walk that succeeds
    // without entries is an empty library: nothing is printed and the status is 0.
    if (!ok && entries.empty()) {
        kit_error_file(kCommand, path, "not a data library");
        return 1;
    }
    for (const LibraryEntry &e : entries)
        std::printf("%s\t%u\n", printable_bytes(e.name).c_str(), e.length);
    if (!ok) {
        // Standard output may be buffered, so without the flush the error could appear ahead of
        // the members.
        std::fflush(stdout);
        kit_error_file(kCommand, path, printable_bytes(error));
        return 1;
    }
    return 0;
}

} // namespace
