/*
 * Keeps one in-memory file per process and refills it for each input, so that readers needing a
 * stream or a path get both without touching the disk.
 */
#include "fuzz/fuzz_support.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Stays open once made: g_path leads to the file only through this descriptor number.
int g_fd = -1;
char g_path[32];

[[noreturn]] void throw_fatal(int status) { throw FatalExit{status}; }

int memory_file() {
    if (g_fd < 0) {
        g_fd = memfd_create("fuzz-input", 0);
        if (g_fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
        // "/proc/self/fd/" takes 14 characters, so descriptors of up to five digits fit into the
        // 19.
        if (std::strlen(g_path) > 19) fuzz_fail("memory file path too long for LIBRARY");
    }
    return g_fd;
}

// pwrite may store fewer bytes than asked, so the loop moves on by what was written.
void write_all(int fd, const uint8_t *p, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fuzz_fail("writing the memory file");
        p += w;
        n -= size_t(w);
        at += w;
    }
}

} // namespace

void fuzz_catch_fatal_exits() { set_fatal_exit_hook(throw_fatal); }

void fuzz_set_file(const uint8_t *data, size_t size, size_t prefix) {
    const int fd = memory_file();
    // Emptied first, or a shorter input would keep the tail of a longer one before it.
    if (ftruncate(fd, 0) != 0) fuzz_fail("truncating the memory file");
    static const uint8_t filler[16] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA,
                                       0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    if (prefix > sizeof filler) fuzz_fail("prefix too long");
    write_all(fd, filler, prefix, 0);
    write_all(fd, data, size, off_t(prefix));
}

FILE *fuzz_open() {
    FILE *f = std::fopen(fuzz_path(), "rb");
    if (!f) fuzz_fail("opening the memory file");
    return f;
}

const char *fuzz_path() {
    memory_file();
    return g_path;
}

void fuzz_fail(const char *what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
