// Running code or programs as a real process, to check what they print and
// how they exit (the fatal paths end the process by design).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    std::string out;     // everything written to standard output
    std::string err;     // everything written to standard error
    int status = -1;     // exit status, or 128 + signal number when killed
    long max_rss_kb = 0; // the program's peak resident memory (run_program)
};

// Runs fn in a forked child with standard output and error captured; the
// child exits with status 0 if fn returns.
ProcessResult run_in_child(const std::function<void()> &fn);

// Runs each function in a forked child of its own, all at once; the results
// in the same order.
std::vector<ProcessResult> run_in_children(const std::vector<std::function<void()>> &fns);

// Runs a program (argv[0] is its path) with the given standard input text
// and an optional working directory; no shell is involved.
ProcessResult run_program(const std::vector<std::string> &argv, const std::string &input = "",
                          const std::string &cwd = "");

// Changes to the environment of a program run: each name is set to its
// value, or unset when the value is null.
using EnvChanges = std::vector<std::pair<std::string, const char *>>;

// run_program with those changes made in the child only.
ProcessResult run_program_env(const std::vector<std::string> &argv, const EnvChanges &env,
                              const std::string &input = "", const std::string &cwd = "");

// Whether the tests (and so the programs) are built with AddressSanitizer,
// under which a limit on the address space cannot be used.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// argv run with bounds, for programs given inputs that a fault would read
// for ever: killed after `seconds`, and (but under AddressSanitizer, which
// needs its address space) limited to 4 GB of memory, so that a fault ends
// the run instead of taking the machine's memory.
std::vector<std::string> bounded(const std::vector<std::string> &argv, int seconds = 60);

// Paths of the build, for tests that run the programs or read test files.
std::string bin_path(const std::string &name);       // build/<name>
std::string testdata_path(const std::string &rel);   // <VELMORA_TESTDATA>/<rel> (see testdata.h)
std::string temp_dir();                              // a fresh directory for this test
std::string demo_data_path(const std::string &name); // build/data/<name>, the kit's own data
// Links the kit's "super.sex" into dir, so that the demo finds its library there.
void link_demo_library(const std::string &dir);
// One member of the kit's own library (build/data/super.sex) as a file of its
// own, extracted once per test program: files for tests that need a real
// picture or scene but not the shared test files.
std::string demo_member_file(const std::string &member);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
