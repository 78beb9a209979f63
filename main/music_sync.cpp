#include "main/music_sync.h"

uint8_t music_order = 0;
uint8_t music_row = 0;
int32_t music_ticks = 0;
float music_seconds = 0.0f;

// No music is played yet, so the position stays at its start.
void sync_music() {}
