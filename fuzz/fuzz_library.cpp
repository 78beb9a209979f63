// The library lookup over arbitrary bytes. Input: the member name to look for
// up to its NUL, then the library file.
#include "engine/library.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

namespace {

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    if (!nul) return 0;
    const char *name = reinterpret_cast<const char *>(data);
    const size_t name_len = size_t(nul - data);
    const uint8_t *file = nul + 1;
    const long file_size = long(size - name_len - 1);
    fuzz_set_file(file, size_t(file_size));

    LIBRARY lib;
    library_open(lib, fuzz_path());
    try {
        library_find(lib, name);
        // Found: the stream stands just past the entry's length field, which
        // the name and its NUL precede. A length field cut off by the end of
        // the file counts its missing bytes as zero and leaves the stream at
        // the end.
        const long pos = std::ftell(lib.file);
        FUZZ_CHECK(pos >= long(name_len) + 1 && pos <= file_size);
        bool matched = false;
        for (long k = 4; k >= 0 && !matched; --k) {
            if (k < 4 && pos != file_size) break;
            const long nul_at = pos - 1 - k;
            const long header = nul_at - long(name_len);
            if (header < 0 || file[nul_at] != 0 || std::memcmp(file + header, name, name_len) != 0)
                continue;
            uint8_t len[4] = {0, 0, 0, 0};
            std::memcpy(len, file + nul_at + 1, size_t(k));
            matched = lib.member_length == le32(len);
        }
        FUZZ_CHECK(matched);
        FUZZ_CHECK(name_len <= size_t(LIBRARY_MAX_NAME));
    } catch (const FatalExit &e) {
        // "oh no!": a missing member or an overlong stored name ends with 0.
        FUZZ_CHECK(e.status == 0);
    }
    library_close(lib);
    return 0;
}
