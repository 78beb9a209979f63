/*
 * Runs code and programs in child processes with their output captured through pipes, and supplies
 * the paths and file helpers the tests build on. Both ways of running fork, connect pipes to the
 * child's standard streams, let pump collect the output until the child's ends are closed, and
 * then reap the child with wait4, which also yields its peak memory. A pipe or temporary directory
 * that cannot be made aborts the test program.
 */
#include "tests/support/process.h"
#include "tests/support/end_guard.h"
#include "tests/support/testdata.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads both pipes until they close, feeding input to the child's stdin.
void pump(int out_fd, int err_fd, int in_fd, const std::string &input, ProcessResult &r) {
    size_t written = 0;
    // With nothing to send, closing at once gives the child end of file on its standard input.
    if (in_fd >= 0 && input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    char buf[65536];
    // The two outputs alone decide when to stop, so input that the child never asked for does not
    // keep the parent here; its descriptor is closed after the loop.
    while (out_fd >= 0 || err_fd >= 0) {
        // Rebuilt each round from the descriptors still open; io, ie and ii are their slots, or
        // -1. Waiting on both outputs together keeps a child that fills one pipe from stalling
        // while the parent reads the other.
        pollfd fds[3];
        int n = 0;
        int io = -1, ie = -1, ii = -1;
        if (out_fd >= 0) {
            io = n;
            fds[n++] = {out_fd, POLLIN, 0};
        }
        if (err_fd >= 0) {
            ie = n;
            fds[n++] = {err_fd, POLLIN, 0};
        }
        if (in_fd >= 0) {
            ii = n;
            fds[n++] = {in_fd, POLLOUT, 0};
        }
        if (poll(fds, n, -1) < 0) break;
        // Any event counts, not just POLLIN: a pipe whose writers are gone may report POLLHUP
        // alone, and the read then returns 0 and closes it.
        if (io >= 0 && fds[io].revents) {
            ssize_t k = read(out_fd, buf, sizeof buf);
            if (k <= 0) {
                close(out_fd);
                out_fd = -1;
            } else
                r.out.append(buf, size_t(k));
        }
        if (ie >= 0 && fds[ie].revents) {
            ssize_t k = read(err_fd, buf, sizeof buf);
            if (k <= 0) {
                close(err_fd);
                err_fd = -1;
            } else
                r.err.append(buf, size_t(k));
        }
        if (ii >= 0 && fds[ii].revents) {
            ssize_t k = write(in_fd, input.data() + written, input.size() - written);
            if (k <= 0 || (written += size_t(k)) >= input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
}

// A child killed by SIGKILL, signal 9, gives 137, as it would in a shell.
int decode_status(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

} // namespace

std::vector<ProcessResult> run_in_children(const std::vector<std::function<void()>> &fns) {
    struct Child {
        pid_t pid;
        int out, err;
    };
    std::vector<Child> children;
    for (const std::function<void()> &fn : fns) {
        // Text still buffered at the fork would be copied into the child and written a second
        // time, into its captured output.
        std::fflush(stdout);
        std::fflush(stderr);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) std::abort();
        const pid_t pid = fork();
        if (pid == 0) {
            allow_process_end();
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(out[1]);
            close(err[0]);
            close(err[1]);
            // The fork also copied the read ends of the earlier children's pipes; closing them
            // leaves the parent as the one reader.
            for (const Child &c : children) close(c.out), close(c.err);
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
            fn();
            std::fflush(stdout);
            std::fflush(stderr);
            // _exit skips the exit handlers and static destructors inherited from the parent, and
            // stdio's own flush with them, hence the two flushes before it.
            _exit(0);
        }
        // While the parent held a write end, pump would never see end of file.
        close(out[1]);
        close(err[1]);
        children.push_back({pid, out[0], err[0]});
    }
    // One child at a time: the others run on meanwhile, and at worst wait
    // with a full pipe until their turn.
    std::vector<ProcessResult> results(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        pump(children[i].out, children[i].err, -1, "", results[i]);
        int st = 0;
        rusage ru{};
        // Comes after the pipes are drained: waiting first could hang on a child blocked on a full
        // pipe.
        wait4(children[i].pid, &st, 0, &ru);
        results[i].status = decode_status(st);
        results[i].max_rss_kb = ru.ru_maxrss;
    }
    return results;
}

ProcessResult run_in_child(const std::function<void()> &fn) { return run_in_children({fn})[0]; }

// The words after the script text become $0 (timeout) and "$@" (the rest), so the shell does not
// parse argv again and spaces or quotes in it survive. ulimit -v counts kilobytes.
std::vector<std::string> bounded(const std::vector<std::string> &argv, int seconds) {
    const char *limit = kUnderAddressSanitizer ? "" : "ulimit -v 4000000; ";
    std::vector<std::string> out = {"/bin/sh",
                                    "-c",
                                    std::string(limit) + "exec \"$0\" \"$@\"",
                                    "/usr/bin/timeout",
                                    "-s",
                                    "KILL",
                                    std::to_string(seconds)};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

ProcessResult run_program(const std::vector<std::string> &argv, const std::string &input,
                          const std::string &cwd) {
    return run_program_env(argv, {}, input, cwd);
}

// Status 126 tells that cwd could not be entered and 127 that the exec failed, unless the program
// itself returns these numbers.
ProcessResult run_program_env(const std::vector<std::string> &argv, const EnvChanges &env,
                              const std::string &input, const std::string &cwd) {
    int out[2], err[2], in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) std::abort();
    ProcessResult r;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        dup2(in[0], 0);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        close(in[0]);
        close(in[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto &[name, value] : env) {
            if (value)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execv searches no PATH, so argv[0] must be a real path, and the list must end in a null
        // pointer.
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    pump(out[0], err[0], in[1], input, r);
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    r.status = decode_status(st);
    r.max_rss_kb = ru.ru_maxrss;
    return r;
}

std::string bin_path(const std::string &name) { return std::string(VELMORA_BIN_DIR) + "/" + name; }

std::string testdata_path(const std::string &rel) {
    return std::string(VELMORA_TESTDATA) + "/" + rel;
}

bool testdata_available() {
    struct stat st;
    return stat(VELMORA_TESTDATA, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temp_dir() {
    std::string tmpl = "/tmp/velmora-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl then holds the final name.
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

std::string demo_data_path(const std::string &name) {
    return std::string(VELMORA_BIN_DIR) + "/data/" + name;
}

// The static directory is made on the first call and kept for the process, so a member already
// extracted is found there again.
std::string demo_member_file(const std::string &member) {
    static const std::string dir = temp_dir();
    const std::string path = dir + "/" + member;
    if (access(path.c_str(), R_OK) == 0) return path;
    const ProcessResult r = run_program(
        {bin_path("velmora-kit"), "extract", demo_data_path("super.sex"), member, path});
    if (r.status != 0) std::abort();
    return path;
}

void link_demo_library(const std::string &dir) {
    if (symlink(demo_data_path("super.sex").c_str(), (dir + "/super.sex").c_str()) != 0)
        std::abort();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}
