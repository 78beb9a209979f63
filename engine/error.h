// Fatal errors of the readers and the renderer.
#pragma once

// Prints "[RUVOZA ENGINE ERROR]:\n" and the code's message to standard
// output, then ends the program with exit status 1. Never returns.
[[noreturn]] void engine_error(unsigned code);

// The message engine_error prints for a code ("Unkown error type.\n", spelt
// so, for a code without one).
const char *engine_error_message(unsigned code);

// Every fatal path of the program (engine errors, library errors, the sound
// kit's failures, an exhausted heap) ends through fatal_exit: it flushes
// standard output and exits with the given status. A hook, when set, runs
// first; tools that must survive a fatal path in-process (fuzzers) make it
// throw or longjmp. The printed output and the status stay the same.
// Setting a hook returns the one it replaces, for putting it back.
using fatal_exit_hook = void (*)(int status);
fatal_exit_hook set_fatal_exit_hook(fatal_exit_hook hook);
[[noreturn]] void fatal_exit(int status);
