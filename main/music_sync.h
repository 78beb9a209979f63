// The music position and clock of the current frame, refreshed once per frame.
#pragma once

#include <cstdint>

extern uint8_t music_order; // entry of the song's order list
extern uint8_t music_row;   // the timeline's row value
extern int32_t music_ticks; // the kit's clock, 1/65536 s since replay started
extern float music_seconds; // music_ticks in seconds

// Refreshes the four values above from the sound kit.
void sync_music();
