/*
 * Forks, runs the function in the child and collects its output through a pipe until the writing
 * end closes, then reaps the child.
 */
#include "platform/child_process.h"

#include <algorithm>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

ChildResult run_in_child_process(const std::function<void()> &fn, bool with_stderr,
                                 size_t max_bytes) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    // Text still buffered here would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        if (with_stderr) dup2(fds[1], STDERR_FILENO);
        fn();
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips the exit handlers and static destructors inherited from the parent.
        _exit(0);
    }
    r.started = true;
    // While the parent held this end, read would never report the end.
    close(fds[1]);
    char buf[4096];
    // Reads on past the bound, so that the child cannot block on a full pipe.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        if (r.output.size() < max_bytes)
            r.output.append(buf, std::min(size_t(n), max_bytes - r.output.size()));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}
