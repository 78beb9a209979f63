#include "platform/terminal.h"

#include "platform/keyboard.h"
#include "platform/signals.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// Raw mode of standard input.
termios g_saved;
volatile sig_atomic_t g_raw = 0;
bool g_handlers = false;

// A full-screen form's terminal: its fd, the modes before it, and the bytes
// that leave it.
termios g_screen_saved;
volatile sig_atomic_t g_screen_fd = -1;
char g_screen_leave[256];
volatile sig_atomic_t g_screen_leave_size = 0;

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
    // Signals that end the program put the terminal back on their way.
    signals_install();
    struct sigaction old {};
    sigaction(SIGTSTP, nullptr, &old);
    if (old.sa_handler != SIG_IGN) signal(SIGTSTP, on_stop);
}

} // namespace

bool terminal_is_raw() { return g_raw != 0; }

void terminal_restore() { restore_now(); }

void terminal_screen_begin(int fd) {
    g_screen_leave_size = 0;
    if (tcgetattr(fd, &g_screen_saved) == 0) g_screen_fd = fd;
}

void terminal_screen_leave(const char *bytes) {
    const size_t n = std::min(std::strlen(bytes), sizeof g_screen_leave);
    std::memcpy(g_screen_leave, bytes, n);
    g_screen_leave_size = sig_atomic_t(n);
}

void terminal_screen_end() {
    g_screen_fd = -1;
    g_screen_leave_size = 0;
}

bool terminal_screen_active() { return g_screen_fd >= 0; }

void terminal_restore_from_signal() {
    const int fd = g_screen_fd;
    if (fd >= 0) {
        for (ssize_t done = 0, k; done < g_screen_leave_size; done += k) {
            k = write(fd, g_screen_leave + done, size_t(g_screen_leave_size - done));
            if (k <= 0) break;
        }
        tcsetattr(fd, TCSANOW, &g_screen_saved);
        g_screen_fd = -1;
    }
    restore_now();
}

int terminal_decode(const unsigned char *b, int n, void (*push)(int)) {
    int i = 0;
    while (i < n) {
        if (b[i] != 27 || i + 1 >= n || b[i + 1] == 27) {
            push(b[i++]);
            continue;
        }
        if (b[i + 1] != '[' && b[i + 1] != 'O') {
            // ESC and a byte: that key with Alt.
            push(kKeyAlt | b[i + 1]);
            i += 2;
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
