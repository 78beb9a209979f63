#include "platform/signals.h"

#include "platform/terminal.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t g_accept_stop = 0;
volatile sig_atomic_t g_stop = 0;
bool g_installed = false;
// The file removed on a signal's end; read by the handler only while
// g_remove_set is 1.
char g_remove[4096];
volatile sig_atomic_t g_remove_set = 0;

bool is_stop_signal(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

void on_signal(int sig) {
    if (is_stop_signal(sig) && g_accept_stop && !g_stop && !terminal_screen_active()) {
        g_stop = sig;
        return;
    }
    terminal_restore_from_signal();
    if (g_remove_set) unlink(g_remove);
    // The default action, once this handler returns and the signal is
    // unblocked (a fault simply happens again).
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void signals_install() {
    if (g_installed) return;
    g_installed = true;
    for (int sig : kEnding) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        // The other ending signals wait while one is handled.
        for (int other : kEnding) sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
    }
}

void signals_accept_stop(bool accept) { g_accept_stop = accept ? 1 : 0; }

int stop_requested() { return g_stop; }

void signals_remove_on_end(const char *path) {
    g_remove_set = 0;
    if (!path || std::strlen(path) >= sizeof g_remove) return;
    std::memcpy(g_remove, path, std::strlen(path) + 1);
    g_remove_set = 1;
}

void signals_forget_file(const char *path) {
    if (g_remove_set && path && std::strcmp(path, g_remove) == 0) g_remove_set = 0;
}

const char *signal_name(int sig) {
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "a signal";
    }
}
