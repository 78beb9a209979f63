// velmora-kit check LIB: does a data library hold what the demo needs?
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {
// Declared ahead because command stores run's address while run itself passes command to the
// reader.
int run(const KitArgs &args);
const KitCommand command{
    "check",
    "LIB",
    "check that a data library holds every member the demo needs",
    "Reads LIB with the demo's own readers and prints, on standard output, one\n"
    "line for each shortfall (a missing member, a picture of the wrong size, a\n"
    "scene without the objects or cameras the show uses); status 1 if there is\n"
    "any, else one line saying the library holds everything.",
    "check build/data/super.sex",
    {},
    1,
    1,
    run};
// Must stay below command: objects in one source file are initialised in order of definition.
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &path = args.args[0];
    std::vector<uint8_t> lib;
    // An unreadable library gives status 1, the same as a shortfall.
    if (!kit_tool_read(command, path, lib, kLibraryLimit)) return 1;
    const std::vector<std::string> problems = check_library(lib);
    // Lists every problem before returning, so one run shows them all; the total follows as the
    // last line, such as "1 shortfall" or "2 shortfalls".
    for (const std::string &p : problems)
        std::printf("%s: %s\n", path.c_str(), printable_bytes(p).c_str());
    if (!problems.empty()) {
        std::printf("%s: %zu shortfall%s\n", path.c_str(), problems.size(),
                    problems.size() == 1 ? "" : "s");
        return 1;
    }
    std::printf("%s: holds everything the demo needs\n", path.c_str());
    return 0;
}
} // namespace
