// velmora-kit check LIB: does a data library hold what the demo needs?
#include "kit/assets.h"
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {
int run(int argc, char **argv);
const KitCommand command{"check", "check LIB",
                         "check that a data library holds every member the demo needs; exit 1 "
                         "listing each shortfall if not",
                         run};
KitCommandRegistrar reg(command);

int run(int argc, char **argv) {
    if (argc != 2) {
        kit_print_usage(command, true);
        return 2;
    }
    std::vector<uint8_t> lib;
    std::string error;
    if (!kit_read_file(argv[1], lib, &error)) {
        std::fprintf(stderr, "check: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> problems = check_library(lib);
    for (const std::string &p : problems) std::printf("%s: %s\n", argv[1], p.c_str());
    if (!problems.empty()) {
        std::printf("%s: %zu shortfall%s\n", argv[1], problems.size(),
                    problems.size() == 1 ? "" : "s");
        return 1;
    }
    std::printf("%s: holds everything the demo needs\n", argv[1]);
    return 0;
}
} // namespace
