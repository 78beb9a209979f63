// read_pcx over arbitrary bytes into the RGBA planes the demo loads into.
// Input: one byte choosing the plane, then the PCX file.
#include "engine/pcx.h"
#include "fuzz/fuzz_support.h"
#include "show/manifest.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Every RGBA plane size the demo reads a picture into.
const std::vector<PlaneSize> kPlanes = show_plane_sizes(false);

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
    // Exactly the plane's size, so that AddressSanitizer sees any write past it.
    std::unique_ptr<RGBA[]> dest(new RGBA[capacity]);
    for (size_t k = 0; k < capacity; ++k) {
        const uint8_t v = fuzz_pattern(k);
        dest[k] = RGBA{v, v, v, v};
    }
    FILE *f = fuzz_open();
    size_t written = 0; // pixels the reader may have changed
    try {
        const PCX_INFO h = read_pcx(f, dest.get(), capacity);
        FUZZ_CHECK(h.width > 0 && h.height > 0 && h.bytes_per_line >= h.width);
        FUZZ_CHECK(h.planes == 1 || h.planes == 3);
        written = size_t(h.bytes_per_line) * size_t(h.height);
        FUZZ_CHECK(written <= capacity);
    } catch (const FatalExit &e) {
        // Every refusal comes from the header, before a pixel is written.
        FUZZ_CHECK(e.status == 1);
    }
    std::fclose(f);
    // The fourth byte is never written; pixels past the image are untouched.
    for (size_t k = 0; k < capacity; ++k) {
        const uint8_t v = fuzz_pattern(k);
        FUZZ_CHECK(dest[k].a == v);
        if (k >= written) FUZZ_CHECK(dest[k].b == v && dest[k].g == v && dest[k].r == v);
    }
    return 0;
}
