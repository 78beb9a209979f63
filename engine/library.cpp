#include "engine/library.h"

#include "engine/error.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Shared by every handle: the name of the entry being read.
char g_name[LIBRARY_MAX_NAME + 1];

[[noreturn]] void cannot_open(const char *path) {
    std::printf("CANNOT open library : %s\n", path);
    fatal_exit(0);
}

[[noreturn]] void not_found() {
    std::printf("oh no!\n");
    fatal_exit(0);
}

// Reads one entry name into g_name. Fails at the end of the file and when
// the name does not end within the buffer.
void read_name(FILE *f) {
    for (int i = 0;; ++i) {
        const int c = std::fgetc(f);
        if (i == LIBRARY_MAX_NAME && c != 0) not_found(); // no room left for this byte
        g_name[i] = char(c);
        if (g_name[i] == 0) return;
        if (std::feof(f)) not_found();
    }
}

} // namespace

void library_open(LIBRARY &lib, const char *path) {
    const size_t n = std::strlen(path);
    if (n >= sizeof lib.path) cannot_open(path);
    std::memcpy(lib.path, path, n + 1);
    lib.file = std::fopen(lib.path, "rb");
    if (!lib.file) cannot_open(path);
    // Only a regular file has an end: a device such as /dev/zero would be
    // scanned for a member for ever.
    struct stat st;
    if (fstat(fileno(lib.file), &st) != 0 || !S_ISREG(st.st_mode)) {
        library_close(lib);
        cannot_open(path);
    }
}

void library_close(LIBRARY &lib) {
    if (lib.file) std::fclose(lib.file);
    lib.file = nullptr;
}

void library_reopen(LIBRARY &lib) {
    library_close(lib);
    lib.file = std::fopen(lib.path, "rb");
    if (!lib.file) cannot_open(lib.path);
}

void library_find(LIBRARY &lib, const char *name) {
    library_reopen(lib);
    for (;;) {
        read_name(lib.file);
        // A short read is not detected: the bytes that were not read stay 0
        // and the scan goes on from wherever the stream stands.
        unsigned char len[4] = {0, 0, 0, 0};
        std::fread(len, 1, 4, lib.file);
        lib.member_length = uint32_t(len[0]) | uint32_t(len[1]) << 8 | uint32_t(len[2]) << 16 |
                            uint32_t(len[3]) << 24;
        if (std::strcmp(g_name, name) == 0) return;
        std::fseek(lib.file, long(lib.member_length), SEEK_CUR);
    }
}
