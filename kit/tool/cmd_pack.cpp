// velmora-kit pack LIB FILE... (or pack -o LIB FILE...): a data library of
// the given files. The library is never one of its own members, and an
// existing file is replaced only with --force.
#include "kit/libwrite.h"
#include "kit/tool/commands.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

int run(const KitArgs &args);
const KitCommand kCommand = {
    "pack",
    "LIB FILE...",
    "writes a library of the files (member names: their base names)",
    "The first argument is the library to write, the others the files to put in\n"
    "it, in order; with -o LIB every argument is a file to put in. A member's name\n"
    "is its file's base name; two files with the same base name are refused. The\n"
    "library may not be one of the files, and an existing library is replaced\n"
    "only with --force.",
    "pack -o my.sex intro.pcx vag.3ds",
    {{"-o", "LIB", "the library to write (then every argument is a file)"},
     {"--force", nullptr, "replace LIB if it exists"}},
    1,
    -1,
    run};
KitCommandRegistrar reg(kCommand);

struct Member {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A file that --force would replace (a device is written, not replaced).
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int run(const KitArgs &args) {
    std::vector<std::string> files = args.args;
    std::string lib_path;
    if (args.has("-o")) {
        lib_path = args.value("-o");
    } else {
        if (files.size() < 2) return kit_usage_error(kCommand, "no files to pack");
        lib_path = files.front();
        files.erase(files.begin());
    }
    for (const std::string &f : files)
        if (f == lib_path || same_file(f, lib_path)) {
            kit_error_file(kCommand, lib_path,
                           "is also one of the files to pack; the library comes first (or "
                           "after -o) and is not a member");
            return 1;
        }
    if (exists(lib_path) && !args.has("--force")) {
        kit_error_file(kCommand, lib_path, "exists already; --force replaces it");
        return 1;
    }
    std::vector<Member> members;
    size_t total = 0;
    for (const std::string &path : files) {
        Member m;
        m.name = kit_base_name(path);
        if (m.name.empty()) {
            kit_error_file(kCommand, path, "has no file name");
            return 1;
        }
        // The members together are bounded as a library is.
        const ReadLimit room{kLibraryLimit.bytes - std::min(kLibraryLimit.bytes, total),
                             total ? "the rest of a data library" : kLibraryLimit.what};
        if (!kit_tool_read(kCommand, path, m.bytes, room)) return 1;
        total += m.bytes.size() + m.name.size() + 5;
        members.push_back(std::move(m));
    }
    std::vector<uint8_t> lib;
    std::string error;
    if (!library_build(members, lib, &error)) {
        kit_error_file(kCommand, lib_path, error);
        return 1;
    }
    return kit_tool_write(kCommand, lib_path, lib) ? 0 : 1;
}

} // namespace
