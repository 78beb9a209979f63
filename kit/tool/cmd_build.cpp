// velmora-kit build DIR OUTDIR: a project folder packed for the demo.
#include "kit/project.h"
#include "kit/tool/commands.h"

#include <cstdio>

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
    "error naming the file; when there is any, nothing is written (status 1).",
    "build myshow myshow/out",
    {},
    2,
    2,
    run};
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
    const std::string &dir = args.args[0], &out = args.args[1];
    ProjectBuild built;
    project_build(dir, built);
    for (const std::string &p : built.problems) kit_error_file(command, dir, p);
    if (!built.problems.empty()) {
        kit_error(command, std::to_string(built.problems.size()) + " problem" +
                               (built.problems.size() == 1 ? "" : "s") + ": nothing written");
        return 1;
    }
    std::vector<ProjectFile> files{{"super.sex", built.library}, {"muzo.xm", built.music}};
    std::string error;
    if (!project_write(out, files, &error)) {
        kit_error(command, error);
        return 1;
    }
    std::printf("%s: super.sex (%zu bytes) and muzo.xm (%zu bytes)\n", out.c_str(),
                built.library.size(), built.music.size());
    return 0;
}
} // namespace
