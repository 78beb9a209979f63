// velmora-kit xminfo: the song's timeline as the sound kit plays it.
#include "kit/tool/commands.h"
#include "music/soundkit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The kit is stepped this many frames at a time, its position and clock read
// before each step; the kit itself places positions within 64 frames.
constexpr int kStep = 64;
constexpr int kRate = 48000;
// The timeline is followed for at most this much music: a module can ask for
// days of it (speed 65280 gives rows of minutes), and the report is then
// what the first hour holds, with a note.
constexpr int kMaxSeconds = 3600;

double seconds(uint32_t ticks) { return ticks / 65536.0; }

int run(const KitArgs &args);
const KitCommand kCommand = {
    "xminfo",
    "FILE.xm",
    "the song's orders, speed, tempo and the time each order starts",
    "FILE is played by the demo's sound kit, offline at 48000 Hz without repeat;\n"
    "standard output gets the title, the number of orders, the restart position,\n"
    "the initial speed and tempo, then the time each order starts by the kit's\n"
    "clock (with --rows, each row too) and the song's length.",
    "xminfo build/data/muzo.xm --rows",
    {{"--rows", nullptr, "also the time each row starts"}},
    1,
    1,
    run};
KitCommandRegistrar reg(kCommand);

int run(const KitArgs &args) {
    const char *path = args.args[0].c_str();
    const bool rows = args.has("--rows");

    MODULE module;
    if (!kit_tool_start_replay(kCommand, path, kRate, module)) return 1;

    std::printf("title: %s\n", printable_bytes(module.title).c_str());
    std::printf("orders: %d\n", module.orders);
    std::printf("restart position: %d\n", module.restart_position);
    std::printf("initial speed: %d\n", module.initial_speed);
    std::printf("initial tempo: %d\n", module.initial_tempo);

    std::vector<int16_t> block(size_t(kStep) * 2);
    int64_t music_frames = 0;
    int last = -1;
    bool capped = false;
    for (;;) {
        if (music_frames >= int64_t(kMaxSeconds) * kRate) {
            capped = true;
            break;
        }
        const uint16_t pos = soundkit_position();
        const uint32_t clock = soundkit_clock();
        if (soundkit_song_ended()) break;
        if (last < 0 || (pos >> 8) != (last >> 8))
            std::printf("order %d starts at %.6f s\n", pos >> 8, seconds(clock));
        if (rows && pos != last)
            std::printf("  order %d row %d at %.6f s\n", pos >> 8, pos & 0xFF, seconds(clock));
        last = pos;
        const int got = soundkit_offline_render(block.data(), kStep);
        music_frames += got;
        if (got < kStep) break;
    }
    if (capped)
        std::printf("length: more than %d s (followed no further; the song goes on)\n",
                    kMaxSeconds);
    else
        std::printf("length: %.6f s\n", double(music_frames) / kRate);

    soundkit_stop();
    soundkit_free_module(module);
    soundkit_close();
    return 0;
}

} // namespace
