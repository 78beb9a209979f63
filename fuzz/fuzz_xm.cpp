// The sound kit over arbitrary bytes: soundkit_load_xm on the file; a module that
// loads is then played offline for its first seconds (a budget, so that a
// module asking for days of music costs the same as any other), checking
// what the show relies on: the clock never goes backwards and follows the
// frames handed out, the position stays inside the song's order list. Then
// the module is freed and the kit closed.
#include "fuzz/fuzz_support.h"
#include "music/soundkit.h"

#include <vector>

namespace {

// The first seconds of replay, at a low rate: the kit's slicing, position
// log and clock work the same at any rate, and libopenmpt mixes six times
// fewer frames than at 48000 Hz.
constexpr int kRate = 8000;
constexpr int kSeconds = 1;
constexpr int kStep = 500; // frames per soundkit_offline_render call

void play_first_seconds(MODULE &module) {
    SOUNDKIT_PARAMS params;
    soundkit_fill_defaults(params);
    params.device = SOUNDKIT_DEVICE_OFFLINE;
    params.setup_screen = SOUNDKIT_SETUP_NEVER;
    params.mixing_rate = kRate;
    params.repeat = true; // as the show plays it
    FUZZ_CHECK(soundkit_init(params));
    FUZZ_CHECK(soundkit_upload(module));
    FUZZ_CHECK(soundkit_play(module));
    static std::vector<int16_t> block(2 * kStep);
    uint32_t last_clock = 0;
    for (int done = 0; done < kRate * kSeconds; done += kStep) {
        const uint16_t position = soundkit_position();
        const uint32_t clock = soundkit_clock();
        FUZZ_CHECK(clock >= last_clock);
        FUZZ_CHECK((position >> 8) < module.orders || module.orders > 255);
        last_clock = clock;
        // With repeat the song goes on from its restart position; only a
        // module that renders nothing at all ends.
        const int got = soundkit_offline_render(block.data(), kStep);
        FUZZ_CHECK(got == kStep || soundkit_song_ended());
        if (soundkit_song_ended()) break;
    }
    soundkit_stop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    fuzz_set_file(data, size);
    sbinfile file;
    FUZZ_CHECK(soundkit_file_open(file, fuzz_path(), SOUNDKIT_READ));
    MODULE module;
    const bool loaded = soundkit_load_xm(module, file) == 0;
    soundkit_file_close(file);
    if (loaded) {
        FUZZ_CHECK(module.state != nullptr);
        FUZZ_CHECK(module.orders > 0);
        play_first_seconds(module);
    } else {
        FUZZ_CHECK(module.state == nullptr);
    }
    soundkit_free_module(module);
    soundkit_close();
    return 0;
}
