// The command line. The first argument "640" allows only the 640 x 480
// modes; any other first argument that is not an option is ignored. Options
// follow (or stand first), each a row of the option table.
#pragma once

#include "platform/sdl_display.h"

#include <cstdio>
#include <string>

struct Options {
    bool force_640 = false; // first argument "640"
    bool help = false;
    WindowOptions window;
};

// One option: its name, the name of its value (null when it takes none), a
// line of help, and what it does to the options.
struct OptionSpec {
    const char *name;
    const char *value;
    const char *help;
    // False (with a reason in error) when the value is not acceptable.
    bool (*apply)(Options &options, const char *value, std::string &error);
};

// Parses argv into options; false with a message in error on a bad command line.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// The usage text, from the option table.
void print_usage(std::FILE *out);
