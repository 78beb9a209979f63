// The 3DS reader over arbitrary bytes. The file is read as a library member
// would be: from a stream that does not start at offset 0.
#include "engine/3dsload.h"
#include "fuzz/fuzz_support.h"

#include "fuzz/scene_checks.h"

namespace {

// Bytes before the file, as a library entry's header would be.
constexpr size_t kOffset = 9;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    fuzz_set_file(data, size, kOffset);
    SCENE *scene = new SCENE;
    FILE *f = fuzz_open();
    try {
        FUZZ_CHECK(std::fseek(f, long(kOffset), SEEK_SET) == 0);
        load_scene_stream(scene, f, long(size));
        check_loaded_scene(*scene);
    } catch (const FatalExit &e) {
        FUZZ_CHECK(e.status == 1);
    }
    std::fclose(f);
    // A scene left by a fatal path is freed as well: whatever the reader
    // allocated must then be reachable from it, and its lists whole.
    delete scene;
    return 0;
}
