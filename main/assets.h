// Everything the show draws, made and loaded before the first frame, and
// released at the end.
#pragma once

#include "engine/rgb.h"

// The 400 x 300 frame every scene draws into; handed to the display each frame.
extern RGBA *work_buffer;

// Loads every asset and starts the music; every failure inside ends the program.
void load_assets();

// The module at `path` loaded and played in place of the one playing, from
// its start (held, as after soundkit_seek); failures end the program as in
// load_assets.
void reload_music(const char *path);
// Whether the sound kit reads the module at `path` (nothing else changes).
bool music_file_loads(const char *path);

// Stops the music and frees what load_assets made.
void release_assets();
