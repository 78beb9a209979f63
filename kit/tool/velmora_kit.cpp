// velmora-kit: the asset tool. Dispatches to the commands of cmd_*.cpp.
#include "kit/tool/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<KitCommand> &table() {
    static std::vector<KitCommand> commands;
    return commands;
}

void print_overview(FILE *out) {
    std::fputs("usage: velmora-kit COMMAND [ARGS...]\n\ncommands:\n", out);
    std::vector<KitCommand> sorted = table();
    std::sort(sorted.begin(), sorted.end(), [](const KitCommand &a, const KitCommand &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const KitCommand &c : sorted) std::fprintf(out, "  %-40s %s\n", c.usage, c.summary);
    std::fputs("\nvelmora-kit COMMAND --help shows one command's help.\n", out);
}
} // namespace

KitCommandRegistrar::KitCommandRegistrar(const KitCommand &command) { table().push_back(command); }

void kit_print_usage(const KitCommand &command, bool to_stderr) {
    FILE *out = to_stderr ? stderr : stdout;
    std::fprintf(out, "usage: velmora-kit %s\n%s\n", command.usage, command.summary);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        print_overview(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        print_overview(stdout);
        return 0;
    }
    for (const KitCommand &c : table()) {
        if (std::strcmp(c.name, argv[1]) != 0) continue;
        for (int i = 2; i < argc; ++i)
            if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
                kit_print_usage(c, false);
                return 0;
            }
        return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "velmora-kit: unknown command '%s'\n", argv[1]);
    print_overview(stderr);
    return 2;
}
