// Everything the show draws, made and loaded before the first frame, and
// released at the end.
#pragma once

#include "engine/rgb.h"

// The 400 x 300 frame every scene draws into; handed to the display each frame.
extern RGBA *work_buffer;

// Loads every asset and starts the music; every failure inside ends the program.
void load_assets();

// Stops the music and frees what load_assets made.
void release_assets();
