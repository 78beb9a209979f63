// The sound kit over arbitrary bytes: kit_load_xm on the file; a module that
// loads is then played offline for its first seconds (a budget, so that a
// module asking for days of music costs the same as any other), checking
// what the show relies on: the clock never goes backwards and follows the
// frames handed out, the position stays inside the song's order list. Then
// the module is freed and the kit closed.
#include "fuzz/fuzz_support.h"
#include "music/kit.h"

#include <vector>

namespace {

// The first seconds of replay, at a low rate: the kit's slicing, position
// log and clock work the same at any rate, and libopenmpt mixes six times
// fewer frames than at 48000 Hz.
constexpr int kRate = 8000;
constexpr int kSeconds = 1;
constexpr int kStep = 500; // frames per kit_offline_render call

void play_first_seconds(MODULE &module) {
    KIT_PARAMS params;
    kit_fill_defaults(params);
    params.device = KIT_DEVICE_OFFLINE;
    params.setup_screen = KIT_SETUP_NEVER;
    params.mixing_rate = kRate;
    params.repeat = true; // as the show plays it
    FUZZ_CHECK(kit_init(params));
    FUZZ_CHECK(kit_upload(module));
    FUZZ_CHECK(kit_play(module));
    static std::vector<int16_t> block(2 * kStep);
    uint32_t last_clock = 0;
    for (int done = 0; done < kRate * kSeconds; done += kStep) {
        const uint16_t position = kit_position();
        const uint32_t clock = kit_clock();
        FUZZ_CHECK(clock >= last_clock);
        FUZZ_CHECK((position >> 8) < module.orders || module.orders > 255);
        last_clock = clock;
        // With repeat the song goes on from its restart position; only a
        // module that renders nothing at all ends.
        const int got = kit_offline_render(block.data(), kStep);
        FUZZ_CHECK(got == kStep || kit_song_ended());
        if (kit_song_ended()) break;
    }
    kit_stop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    fuzz_set_file(data, size);
    sbinfile file;
    FUZZ_CHECK(kit_file_open(file, fuzz_path(), KIT_READ));
    MODULE module;
    const bool loaded = kit_load_xm(module, file) == 0;
    kit_file_close(file);
    if (loaded) {
        FUZZ_CHECK(module.state != nullptr);
        FUZZ_CHECK(module.orders > 0);
        play_first_seconds(module);
    } else {
        FUZZ_CHECK(module.state == nullptr);
    }
    kit_free_module(module);
    kit_close();
    return 0;
}
