// Code that may end the process (the demo's readers end it on a broken
// file), run in a child process, with what it prints brought back. Nothing
// here exits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct ChildResult {
    bool started = false; // false: no pipe or no fork; nothing ran
    bool exited = false;  // ended by exit (not by a signal)
    int status = -1;      // its exit status when exited
    std::string output;   // its standard output (and error), at most the bound asked
};

// Runs fn in a forked child whose standard output (with_stderr: and
// standard error) goes to a pipe; the child ends with status 0 when fn
// returns. Keeps the first max_bytes of what it printed.
ChildResult run_in_child_process(const std::function<void()> &fn, bool with_stderr,
                                 size_t max_bytes = 65536);
