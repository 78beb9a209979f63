// The music position and clock of the current frame, refreshed once per
// frame, and the timing mechanisms the scenes share: scene time, the beat
// pulse and the fade level.
#pragma once

#include <cstdint>

extern uint8_t music_order; // entry of the song's order list
extern uint8_t music_row;   // the timeline's row value: row + (row >> 4), 8 bits
extern int32_t music_ticks; // the kit's clock, 1/65536 s since replay started
extern float music_seconds; // music_ticks in seconds

// Refreshes the four values above from the sound kit.
void sync_music();

// The refresh itself, from a kit position (order << 8 | row) and clock.
void sync_music_from(uint16_t position, uint32_t clock);

// What the command line asks of the sound kit; read by load_assets.
struct MusicOptions {
    bool no_sound = false;   // --no-sound: replay on the steady clock, silent
    int audio_offset_ms = 0; // --audio-offset MS: output latency the device hides
    bool offline = false;    // replay advanced frame by frame (capture, still, bench)
    bool setup = false;      // --setup: the set-up screen even with remembered settings
    bool no_display = false; // nothing to show the demo on: no set-up screen
    bool hold = false; // --start: replay advanced offline first (SOUNDKIT_PARAMS::hold_output)
};
extern MusicOptions music_options;

// The timing variables the scene loops share. The timeline keeps one set for
// the whole show, so they keep their values from one scene to the next unless
// a scene sets them.
struct SceneTiming {
    float scene_start = 0; // music_seconds when the current scene began
    int pulse_state = 0;   // the beat pulse, 0 to 4
    float fade_origin = 0; // origin of the fade level
};

// (music_seconds - scene_start) x rate, in extended precision, rounded to
// single precision. The scenes' rates are 0.2 and 0.4 (double constants)
// and 15.0f.
float scene_time(float seconds, float scene_start, long double rate);

// The five tests of the beat pulse, in order, each seeing the state the one
// before left; returns how many fired (0 to 4). The pulse fires at row
// values 8, 24, 40 and 56 and re-arms below 7.
int beat_pulse(int &pulse_state, uint8_t row);

// trunc(fade_origin - seconds x 130) in extended precision; 0 when negative.
int fade_level(float fade_origin, float seconds);

// The two settings of fade_origin: at a scene's entry the level starts at
// 255 and falls by 130 per second; at a pulse it jumps to 50.
float fade_origin_at_entry(float scene_start);
float fade_origin_at_pulse(float seconds);
