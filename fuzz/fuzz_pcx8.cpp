// read_pcx8 over arbitrary bytes into the 8-bit planes the demo loads into.
// Input: one byte choosing the plane, then the PCX file.
#include "engine/pcx.h"
#include "fuzz/fuzz_support.h"
#include "show/manifest.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Every 8-bit plane size the demo reads a picture into.
const std::vector<PlaneSize> kPlanes = show_plane_sizes(true);

// The reader sees only a plane's capacity in pixels. Capacities are capped
// here, so that each run fills and checks a few thousand pixels instead of up
// to 1.6 million: an image that fits decodes the same way at any size, and
// one that does not is refused at its header either way.
constexpr size_t kMaxCapacity = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    if (size < 1) return 0;
    const PlaneSize &plane = kPlanes[data[0] % kPlanes.size()];
    fuzz_set_file(data + 1, size - 1);
    const size_t capacity = std::min(size_t(plane.width) * size_t(plane.height), kMaxCapacity);
    // Exact sizes, so that AddressSanitizer sees any write past them.
    std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity]);
    std::unique_ptr<uint8_t[]> palette(new uint8_t[768]);
    for (size_t k = 0; k < capacity; ++k) dest[k] = fuzz_pattern(k);
    for (size_t k = 0; k < 768; ++k) palette[k] = fuzz_pattern(k);
    FILE *f = fuzz_open();
    size_t written = 0;
    try {
        const PCX_INFO h = read_pcx8(f, dest.get(), capacity, palette.get());
        FUZZ_CHECK(h.width > 0 && h.height > 0 && h.bytes_per_line >= h.width);
        FUZZ_CHECK(h.planes == 1);
        written = size_t(h.bytes_per_line) * size_t(h.height);
        FUZZ_CHECK(written <= capacity);
    } catch (const FatalExit &e) {
        // Every refusal comes from the header, before anything is written.
        FUZZ_CHECK(e.status == 1);
        for (size_t k = 0; k < 768; ++k) FUZZ_CHECK(palette[k] == fuzz_pattern(k));
    }
    std::fclose(f);
    for (size_t k = written; k < capacity; ++k) FUZZ_CHECK(dest[k] == fuzz_pattern(k));
    return 0;
}
