// The sound kit's module loading over arbitrary bytes: kit_load_xm on the
// file, then the module freed.
#include "fuzz/fuzz_support.h"
#include "music/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    fuzz_set_file(data, size);
    sbinfile file;
    FUZZ_CHECK(kit_file_open(file, fuzz_path(), KIT_READ));
    MODULE module;
    if (kit_load_xm(module, file) == 0) {
        FUZZ_CHECK(module.state != nullptr);
        FUZZ_CHECK(module.orders > 0);
    } else {
        FUZZ_CHECK(module.state == nullptr);
    }
    kit_file_close(file);
    kit_free_module(module);
    return 0;
}
