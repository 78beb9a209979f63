/*
 * Turns an unrequested end of the process into a test failure by two routes: a hook that throws
 * out of the fatal path, and an atexit handler for other calls of exit().
 */
#include "tests/support/end_guard.h"

#include "engine/error.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

bool g_allowed = false;

// Thrown out of fatal_exit in a test's own process; gtest reports it as an
// exception in the test body.
struct UnexpectedEnd : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Empty when no test is running, which fail_exit takes as a normal end.
std::string running_test() {
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    return t ? std::string(t->test_suite_name()) + "." + t->name() : std::string();
}

void fail_fatal_exit(int status) {
    const std::string message = "a fatal path would have ended the program here with status " +
                                std::to_string(status) +
                                " (run code that ends the process in a child: run_in_child)";
    // Recorded before the throw, so the test fails even if the code under test catches the
    // exception.
    ADD_FAILURE() << message;
    throw UnexpectedEnd(message);
}

void fail_exit() {
    if (g_allowed) return;
    const std::string test = running_test();
    if (test.empty()) return; // after the last test: gtest's own end
    std::fflush(stdout);
    std::fprintf(stdout,
                 "%s:%d: Failure\nthe program ended (exit) inside %s, which no test asked for\n",
                 __FILE__, __LINE__, test.c_str());
    std::fflush(stdout);
    // exit() must not be called again from an atexit handler; _exit skips stdio's flushing, hence
    // the fflush before it.
    _exit(1);
}

} // namespace

void install_end_guard() {
    set_fatal_exit_hook(fail_fatal_exit);
    std::atexit(fail_exit);
}

void allow_process_end() {
    // An atexit handler cannot be unregistered, so this flag silences it.
    g_allowed = true;
    set_fatal_exit_hook(nullptr);
}
