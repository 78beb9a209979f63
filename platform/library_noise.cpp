/*
 * Silences SDL's log and the process's standard error unless messages are asked for; the guard
 * does the second by pointing descriptor 2 elsewhere for as long as it lives.
 */
#include "platform/library_noise.h"

#include <SDL.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool g_shown = false;

void drop_log(void *, int, SDL_LogPriority, const char *) {}
} // namespace

void set_library_messages(bool shown) {
    g_shown = shown;
    if (shown)
        SDL_LogSetOutputFunction(nullptr, nullptr); // SDL's own writer again
    else
        SDL_LogSetOutputFunction(drop_log, nullptr);
}

bool library_messages_shown() { return g_shown; }

LibraryNoiseGuard::LibraryNoiseGuard() {
    if (g_shown) return;
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // The copy is numbered 3 or higher; if none can be made, standard error stays as it is.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
}

LibraryNoiseGuard::~LibraryNoiseGuard() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}
