// The velmora-kit command table. Each command lives in its own cmd_*.cpp and
// registers itself with a static KitCommandRegistrar.
#pragma once

struct KitCommand {
    const char *name;    // as typed: "list", "pack", ...
    const char *usage;   // one line: "list LIB"
    const char *summary; // one line: what it does
    // argv[0] is the command name. Returns the exit status. "--help" is
    // handled before run is called.
    int (*run)(int argc, char **argv);
};

struct KitCommandRegistrar {
    explicit KitCommandRegistrar(const KitCommand &command);
};

// Prints "usage: velmora-kit USAGE" and the summary.
void kit_print_usage(const KitCommand &command, bool to_stderr);
