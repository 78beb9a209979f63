// velmora-kit pack LIB FILE...: a data library of the given files.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <cstdio>

namespace {

int run(int argc, char **argv);
const KitCommand kCommand = {"pack", "pack LIB FILE...",
                             "writes a library of the files (member names: their base names)", run};
KitCommandRegistrar reg(kCommand);

struct Member {
    std::string name;
    std::vector<uint8_t> bytes;
};

int run(int argc, char **argv) {
    if (argc < 3) {
        kit_print_usage(kCommand, true);
        return 2;
    }
    std::vector<Member> members;
    std::string error;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        Member m;
        const size_t slash = path.find_last_of('/');
        m.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (m.name.empty()) {
            std::fprintf(stderr, "velmora-kit pack: '%s' has no file name\n", path.c_str());
            return 1;
        }
        if (!kit_read_file(path, m.bytes, &error)) {
            std::fprintf(stderr, "velmora-kit pack: %s\n", error.c_str());
            return 1;
        }
        members.push_back(std::move(m));
    }
    std::vector<uint8_t> lib;
    if (!library_build(members, lib, &error) || !kit_write_file(argv[1], lib, &error)) {
        std::fprintf(stderr, "velmora-kit pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace
