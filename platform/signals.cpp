#include "platform/signals.h"

#include "platform/terminal.h"

#include <csignal>

namespace {

const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t g_accept_stop = 0;
volatile sig_atomic_t g_stop = 0;
bool g_installed = false;

bool is_stop_signal(int sig) { return sig == SIGINT || sig == SIGTERM || sig == SIGHUP; }

void on_signal(int sig) {
    if (is_stop_signal(sig) && g_accept_stop && !g_stop && !terminal_screen_active()) {
        g_stop = sig;
        return;
    }
    terminal_restore_from_signal();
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
