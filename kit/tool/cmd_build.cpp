// velmora-kit build DIR OUTDIR: a project folder packed for the demo.
#include "kit/project.h"
#include "kit/tool/commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {
int run(const KitArgs &args);
const KitCommand command{
    "build",
    "DIR OUTDIR",
    "pack a project folder into OUTDIR/super.sex and OUTDIR/muzo.xm",
    "Reads the project folder DIR (as `velmora-kit unpack` writes it), turns\n"
    "each PNG picture into the PCX its plane needs, checks every member as\n"
    "`velmora-kit check` does and writes OUTDIR/super.sex and OUTDIR/muzo.xm,\n"
    "ready for `velmora --data OUTDIR`. Every problem is one line on standard\n"
    "error naming the file; when there is any, nothing is written (status 1).\n"
    "With --watch it goes on: whenever a file of DIR changes, it builds again\n"
    "(until Ctrl+C), for `velmora --watch --data OUTDIR` to show at once.",
    "build myshow myshow/out",
    {{"--watch", nullptr, "build again whenever a file of DIR changes"}},
    2,
    2,
    run};
KitCommandRegistrar reg(command);

// Builds once; true when OUTDIR was written.
bool build_once(const std::string &dir, const std::string &out) {
    ProjectBuild built;
    project_build(dir, built);
    for (const std::string &p : built.problems) kit_error_file(command, dir, p);
    if (!built.problems.empty()) {
        kit_error(command, std::to_string(built.problems.size()) + " problem" +
                               (built.problems.size() == 1 ? "" : "s") + ": nothing written");
        return false;
    }
    std::vector<ProjectFile> files{{"super.sex", built.library}, {"muzo.xm", built.music}};
    std::string error;
    if (!project_write(out, files, &error)) {
        kit_error(command, error);
        return false;
    }
    std::printf("%s: super.sex (%zu bytes) and muzo.xm (%zu bytes)\n", out.c_str(),
                built.library.size(), built.music.size());
    std::fflush(stdout);
    return true;
}

// Every file of the folder with its size and time, as one text: a change
// of any shows as a change of the text.
std::string folder_stamp(const std::string &dir) {
    namespace fs = std::filesystem;
    std::string stamp;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        const auto time = it->last_write_time(ec).time_since_epoch().count();
        stamp +=
            it->path().string() + " " + std::to_string(size) + " " + std::to_string(time) + "\n";
    }
    return stamp;
}

int run(const KitArgs &args) {
    const std::string &dir = args.args[0], &out = args.args[1];
    for (const char *name : {"super.sex", "muzo.xm"})
        if (kit_refuse_output_onto_input(command, out + "/" + name,
                                         {dir + "/muzo.xm", dir + "/extra/" + name}))
            return 1;
    if (!args.has("--watch")) return build_once(dir, out) ? 0 : 1;
    // The output folder may sit inside the project folder: its files are
    // not the project's.
    const std::string out_prefix = std::filesystem::absolute(out).lexically_normal().string();
    const auto stamp = [&] {
        std::string all = folder_stamp(dir), kept;
        size_t at = 0;
        while (at < all.size()) {
            const size_t end = all.find('\n', at);
            const std::string line = all.substr(at, end - at);
            const std::string path = line.substr(0, line.find(' '));
            const std::string full = std::filesystem::absolute(path).lexically_normal().string();
            if (full.compare(0, out_prefix.size(), out_prefix) != 0) kept += line + "\n";
            at = end + 1;
        }
        return kept;
    };
    std::string built = stamp();
    build_once(dir, out);
    std::fprintf(stderr, "velmora-kit build: watching %s (Ctrl+C ends)\n", dir.c_str());
    std::string seen = built;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string now = stamp();
        // Built when a second look finds the folder as the first did, so
        // that a file being saved is not read half written.
        if (now == seen && now != built) {
            built = now;
            build_once(dir, out);
        }
        seen = now;
    }
}
} // namespace
