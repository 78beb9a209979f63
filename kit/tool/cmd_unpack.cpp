// velmora-kit unpack LIB DIR [--music FILE.xm]: a library as a project folder.
#include "kit/project.h"
#include "kit/tool/commands.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
// Reads a library and, when there is one, its module, turns them into a list of files in memory,
// and writes that list under DIR only after every path in it has been checked against the inputs.
// Failures before the write therefore leave DIR as it was.
int run(const KitArgs &args);
const KitCommand command{
    "unpack",
    "LIB DIR",
    "write a library and its module as a project folder of files to edit",
    "Writes every member of LIB under DIR as a file a person edits: the pictures\n"
    "as PNG in DIR/pictures (index-byte pictures as palette PNGs), the scenes as\n"
    "3DS in DIR/scenes, members the show does not use in DIR/extra, the module\n"
    "as DIR/muzo.xm (muzo.xm beside LIB, or --music) and DIR/members.md, the\n"
    "table of what each member is for. A picture that does not fit its plane\n"
    "is kept as PCX, with a note. `velmora-kit build DIR OUT` packs it again.",
    "unpack build/data/super.sex myshow",
    {{"--music", "FILE.xm", "the module to put in the folder (default: muzo.xm beside LIB)"}},
    2,
    2,
    run};
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &lib_path = args.args[0], &dir = args.args[1];
    std::vector<uint8_t> lib, music;
    if (!kit_tool_read(command, lib_path, lib, kLibraryLimit)) return 1;
    std::string music_path = args.value("--music");
    // Without --music, the module is looked for beside LIB: build/data/super.sex gives
    // build/data/muzo.xm, and a bare super.sex gives muzo.xm in the current directory.
    if (music_path.empty()) {
        const std::filesystem::path beside =
            std::filesystem::path(lib_path).parent_path() / "muzo.xm";
        // With an error code the test doesn't throw, so a path that can't be examined counts as no
        // module.
        std::error_code ec;
        if (std::filesystem::is_regular_file(beside, ec)) music_path = beside.string();
    }
    // No module is fine and leaves music empty, but one that was named or found and can't be read
    // ends the command.
    if (!music_path.empty() && !kit_tool_read(command, music_path, music, kModuleLimit)) return 1;
    std::vector<ProjectFile> files;
    std::vector<std::string> notes;
    std::string error;
    if (!project_unpack(lib, music, files, notes, &error)) {
        kit_error_file(command, lib_path, error);
        return 1;
    }
    std::vector<std::string> inputs = {lib_path};
    if (!music_path.empty()) inputs.push_back(music_path);
    for (const ProjectFile &f : files)
        if (kit_refuse_output_onto_input(command, dir + "/" + f.path, inputs)) return 1;
    // Notes go to standard error and don't change the exit status.
    for (const std::string &n : notes) kit_error_file(command, lib_path, n);
    if (!project_write(dir, files, &error)) {
        kit_error(command, error);
        return 1;
    }
    std::printf("%s: %zu files%s\n", dir.c_str(), files.size(),
                music.empty() ? " (no module: put one at muzo.xm)" : "");
    return 0;
}
} // namespace
