// Writing and walking data libraries in the asset kit: a library is a plain
// sequence of (NUL-terminated name, 32-bit little-endian length, data)
// entries. Errors are reported as text, never by ending the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of a library as found by library_walk.
struct LibraryEntry {
    std::string name;
    uint32_t length = 0;
    size_t offset = 0; // of the first data byte in the library
};

// Appends one entry to `out`. Refuses (returns false, appends nothing, sets
// *error) a name longer than 255 bytes, a name holding a NUL byte, and data
// of 4 GiB or more.
bool library_append(std::vector<uint8_t> &out, std::string_view name, const uint8_t *data,
                    size_t size, std::string *error);

// A whole library from members that have `name` and `bytes` fields, in
// their order. Also refuses two members of the same name: a lookup always
// finds the first, so the second could never be read.
template <class Member>
bool library_build(const std::vector<Member> &members, std::vector<uint8_t> &out,
                   std::string *error) {
    std::vector<uint8_t> lib;
    std::vector<std::string_view> names;
    for (const Member &m : members) {
        for (std::string_view n : names)
            if (n == std::string_view(m.name)) {
                if (error) *error = "duplicate member name '" + std::string(m.name) + "'";
                return false;
            }
        names.push_back(m.name);
        if (!library_append(lib, m.name, m.bytes.data(), m.bytes.size(), error)) return false;
    }
    out = std::move(lib);
    return true;
}

// Splits library bytes into their entries, in file order. A truncated or
// malformed library is an error that says where it went wrong.
bool library_walk(const std::vector<uint8_t> &lib, std::vector<LibraryEntry> &entries,
                  std::string *error);
