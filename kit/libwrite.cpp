/*
 * Packs members into library bytes and splits such bytes back into entries. library_append makes
 * its checks before it touches the output, so a refused member leaves the vector as it was.
 * library_walk moves one position through the bytes and stops at the first malformed entry. Both
 * report failure by returning false with a text in *error.
 */
#include "kit/libwrite.h"

#include "engine/library.h"

#include <utility>

namespace {
// A null `error` drops the text, so the false return alone tells of the failure.
void set_error(std::string *error, std::string text) {
    if (error) *error = std::move(text);
}
} // namespace

bool library_append(std::vector<uint8_t> &out, std::string_view name, const uint8_t *data,
                    size_t size, std::string *error) {
    if (name.size() > size_t(LIBRARY_MAX_NAME)) {
        set_error(error, "member name longer than " + std::to_string(LIBRARY_MAX_NAME) +
                             " bytes: '" + std::string(name) + "'");
        return false;
    }
    // The stored name ends at its first NUL, so one inside it would make the rest of the name read
    // as the length.
    if (name.find('\0') != std::string_view::npos) {
        set_error(error, "member name holds a NUL byte");
        return false;
    }
    if (uint64_t(size) > 0xFFFFFFFFull) {
        set_error(error, "member '" + std::string(name) + "' is 4 GiB or more");
        return false;
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    const uint32_t n = uint32_t(size);
    // Lowest byte first on any machine: a size of 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    if (size) out.insert(out.end(), data, data + size);
    return true;
}

// Empty input is a valid library with no entries. On failure `entries` keeps those read before the
// bad one.
bool library_walk(const std::vector<uint8_t> &lib, std::vector<LibraryEntry> &entries,
                  std::string *error) {
    entries.clear();
    size_t pos = 0;
    while (pos < lib.size()) {
        const size_t start = pos;
        // The name and its NUL within what the demo's reader takes.
        while (pos < lib.size() && lib[pos] != 0 && pos - start < size_t(LIBRARY_MAX_NAME)) ++pos;
        // Has to come before the next test, which reads lib[pos].
        if (pos == lib.size()) {
            set_error(error, "entry at offset " + std::to_string(start) +
                                 ": the file ends inside the name");
            return false;
        }
        // A name of exactly LIBRARY_MAX_NAME bytes passes, because the loop then stops on its NUL.
        if (lib[pos] != 0) {
            set_error(error, "entry at offset " + std::to_string(start) + ": name longer than " +
                                 std::to_string(LIBRARY_MAX_NAME) + " bytes");
            return false;
        }
        LibraryEntry e;
        e.name.assign(reinterpret_cast<const char *>(lib.data() + start), pos - start);
        ++pos;
        if (lib.size() - pos < 4) {
            set_error(error, "member '" + e.name + "': the file ends inside its length");
            return false;
        }
        for (int i = 0; i < 4; ++i) e.length |= uint32_t(lib[pos + i]) << (8 * i);
        pos += 4;
        e.offset = pos;
        // Comparing with the bytes left, not with pos + length, keeps a huge length from wrapping
        // the sum.
        if (lib.size() - pos < e.length) {
            set_error(error, "member '" + e.name + "': length " + std::to_string(e.length) +
                                 " runs past the end of the file");
            return false;
        }
        pos += e.length;
        entries.push_back(std::move(e));
    }
    return true;
}
