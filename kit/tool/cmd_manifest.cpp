// velmora-kit manifest: what each member of the data library is for.
#include "kit/tool/commands.h"
#include "show/manifest.h"

#include <cstdio>

namespace {
// Prints a text built by show_manifest_markdown and returns 0; a change to the tables belongs
// there. Both argument bounds are zero, so run has nothing to read from its parameter.
int run(const KitArgs &args);
const KitCommand command{
    "manifest",
    "",
    "print what each picture and scene of the library is for, as Markdown",
    "Prints two tables on standard output: every picture of the data library\n"
    "(member, the scenes that show it, its size, whether it is colour or index\n"
    "bytes with a palette, and what the show does with it), then every scene\n"
    "(member, scene number, what it must hold, what the show does with it). The\n"
    "same tables are in docs/own-show.md and in the members.md that unpack writes.",
    "manifest",
    {},
    0,
    0,
    run};
KitCommandRegistrar reg(command);

int run(const KitArgs &) {
    // The text is passed as data, so a percent sign in it is not taken as a format.
    std::fputs(show_manifest_markdown().c_str(), stdout);
    return 0;
}
} // namespace
