#include "platform/terminal.h"

#include "platform/keyboard.h"

#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

termios g_saved;
volatile sig_atomic_t g_raw = 0;
bool g_handlers = false;

const int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                             SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

void restore_now() {
    if (g_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_raw = 0;
    }
}

bool enter_raw() {
    termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0) return false;
    if (!g_raw) g_saved = raw;
    // No line editing and no echo; signals (Ctrl+C) keep working.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    g_raw = 1;
    return true;
}

void on_fatal_signal(int sig) {
    restore_now();
    // The handler was installed with SA_RESETHAND: the default action follows.
    raise(sig);
}

void on_stop(int) {
    const bool was_raw = g_raw;
    restore_now();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Continued: raw mode again, and catch the next stop.
    signal(SIGTSTP, on_stop);
    if (was_raw) enter_raw();
}

void install_handlers() {
    if (g_handlers) return;
    g_handlers = true;
    std::atexit(restore_now);
    for (int sig : kFatalSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal the program (or its parent) chose to ignore stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler != SIG_IGN) signal(SIGTSTP, on_stop);
}

} // namespace

bool terminal_is_raw() { return g_raw != 0; }

void terminal_restore() { restore_now(); }

int terminal_decode(const unsigned char *b, int n, void (*push)(int)) {
    int i = 0;
    while (i < n) {
        if (b[i] != 27 || i + 1 >= n || (b[i + 1] != '[' && b[i + 1] != 'O')) {
            push(b[i++]);
            continue;
        }
        // ESC [ parameters intermediates final, or ESC O final.
        int j = i + 2;
        if (b[i + 1] == '[')
            while (j < n && b[j] >= 0x20 && b[j] <= 0x3F) ++j;
        if (j >= n) { // cut short: take what came as one key
            push(0);
            return n;
        }
        push(int(b[j]) << 8);
        i = j + 1;
    }
    return n;
}

void terminal_poll_keys() {
    if (!isatty(STDIN_FILENO)) return;
    if (!g_raw) {
        install_handlers();
        if (!enter_raw()) return;
    }
    unsigned char buf[64];
    for (;;) {
        const ssize_t k = read(STDIN_FILENO, buf, sizeof buf);
        if (k <= 0) break;
        terminal_decode(buf, int(k), push_key);
        if (k < ssize_t(sizeof buf)) break;
    }
}
