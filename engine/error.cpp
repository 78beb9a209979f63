/*
 * Maps an error code to its message, prints it and ends the process. engine_error hands over to
 * fatal_exit, which calls the hook kept in g_hook, if one is set, before exiting.
 */
#include "engine/error.h"

#include <cstdio>
#include <cstdlib>

namespace {

fatal_exit_hook g_hook = nullptr;

struct ErrorText {
    unsigned code;
    const char *text;
};

// Each text brings its own newline, because fputs adds none.
const ErrorText kErrors[] = {
    {0x101, "Could not open file.\n"},
    {0x102, "Could not read from file.\n"},
    {0x103, "Could not write to file.\n"},
    {0x104, "Could not seek in file.\n"},
    {0x201, "This doesn't seems to be a .3ds file.\n"},
    {0x202, "A 3d object has a face with a bad vertex index.\n"},
    {0x203, "A .3ds chunk has a bad length.\n"},
    {0x301, "A 3d object doesn't seem to have a material.\n"},
    {0x401, "This is not a pcx file.\n"},
    {0x402, "Error amount of bitplanes.\n"},
    {0x403, "PCX image does not fit its plane.\n"},
};

} // namespace

const char *engine_error_message(unsigned code) {
    for (const ErrorText &e : kErrors)
        if (e.code == code) return e.text;
    return "Unkown error type.\n";
}

fatal_exit_hook set_fatal_exit_hook(fatal_exit_hook hook) {
    const fatal_exit_hook previous = g_hook;
    g_hook = hook;
    return previous;
}

void fatal_exit(int status) {
    // Flushed before the hook runs, because a hook that throws or jumps away never gets to
    // std::exit, which would flush otherwise.
    std::fflush(stdout);
    if (g_hook) g_hook(status);
    std::exit(status);
}

void engine_error(unsigned code) {
    // The message is copied into a heap buffer of 100 bytes (every message
    // fits) and printed after the heading.
    char *buffer = new char[100];
    std::snprintf(buffer, 100, "%s", engine_error_message(code));
    std::fputs("[RUVOZA ENGINE ERROR]:\n", stdout);
    std::fputs(buffer, stdout);
    // Freed here because fatal_exit does not return.
    delete[] buffer;
    fatal_exit(1);
}
