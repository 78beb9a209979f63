#include "main/music_sync.h"

#include "engine/frame_state.h"
#include "music/soundkit.h"

uint8_t music_order = 0;
uint8_t music_row = 0;
int32_t music_ticks = 0;
float music_seconds = 0.0f;
MusicOptions music_options;

namespace {
// The last frame's position: the scenes' entries and the loops' bounds read it.
[[maybe_unused]] const bool kPositionKept =
    register_frame_state("music position", [](FrameRegions &f) {
        f.field(music_order);
        f.field(music_row);
        f.field(music_ticks);
        f.field(music_seconds);
    });
} // namespace

void sync_music() {
    // The position first, then the clock.
    const uint16_t position = soundkit_position();
    sync_music_from(position, soundkit_clock());
}

void sync_music_from(uint16_t position, uint32_t clock) {
    const int16_t p = int16_t(position);
    music_ticks = int32_t(clock);
    music_seconds = float(static_cast<long double>(music_ticks) * 1.52587890625e-05f);
    music_order = uint8_t(p >> 8);
    music_row = uint8_t(((p >> 4) & 15) + (p & 255));
}

float scene_time(float seconds, float scene_start, long double rate) {
    return float((static_cast<long double>(seconds) - scene_start) * rate);
}

int beat_pulse(int &pulse_state, uint8_t row) {
    // Test k moves the state from k - 1 to k once the row value reaches its
    // threshold; the last test re-arms.
    static const uint8_t kThresholds[4] = {8, 24, 40, 56};
    int fired = 0;
    for (int k = 0; k < 4; ++k) {
        if (pulse_state == k && row >= kThresholds[k]) {
            pulse_state = k + 1;
            ++fired;
        }
    }
    if (pulse_state == 4 && row < 7) pulse_state = 0;
    return fired;
}

int fade_level(float fade_origin, float seconds) {
    const long double level =
        static_cast<long double>(fade_origin) - static_cast<long double>(seconds) * 130.0f;
    const int truncated = int(level);
    return truncated < 0 ? 0 : truncated;
}

float fade_origin_at_entry(float scene_start) {
    return float(static_cast<long double>(scene_start) * 130.0f + 255.0f);
}

float fade_origin_at_pulse(float seconds) {
    return float(static_cast<long double>(seconds) * 130.0f + 50.0f);
}
