// The data library: one file holding named members, each a (NUL-terminated
// name, 32-bit little-endian length, data) entry, one after another with no
// header or directory. A lookup leaves the stream at the member's first byte
// so that a format reader can read straight from it.
#pragma once

#include <cstdint>
#include <cstdio>

struct LIBRARY {
    FILE *file = nullptr;       // opened "rb"; stands at the last found member
    char path[20] = {};         // kept to reopen the file; NUL-terminated
    uint32_t member_length = 0; // length field of the last member found
};

// Longest member name an entry may hold (the name field is at most 256
// bytes with its NUL).
constexpr int LIBRARY_MAX_NAME = 255;

// Opens the library. A path that cannot be opened, that is no regular file
// (a device or a FIFO would never end), or that does not fit `path` with its
// NUL, prints "CANNOT open library : PATH\n" and ends the program with
// status 0.
void library_open(LIBRARY &lib, const char *path);

// Closes the file. The handle is not used afterwards.
void library_close(LIBRARY &lib);

// Closes the file and opens `path` again, so the stream stands at offset 0.
// Failure prints "CANNOT open library : PATH\n" and ends with status 0.
void library_reopen(LIBRARY &lib);

// Scans from the start for the first member named exactly `name` (byte for
// byte) and leaves `file` at its first data byte, with `member_length` set.
// A member that is not there, or a stored name longer than
// LIBRARY_MAX_NAME, prints "oh no!\n" and ends the program with status 0.
void library_find(LIBRARY &lib, const char *name);
