// The sound kit's set-up screen: a full-screen terminal form for the output
// settings. Up/Down choose a setting, Left/Right change it, Enter confirms,
// Escape leaves.
#pragma once

#include "music/soundkit.h"

#include <string>
#include <vector>

// Runs the screen on the terminal of standard input and output, starting
// from params; devices are the audio outputs to offer besides the default
// and "No sound". Returns 1 with params updated when the user confirms, 0
// when the user leaves (params unchanged) or the screen cannot start. The
// terminal is back in its normal mode when it returns.
int soundkit_setup_screen(SOUNDKIT_PARAMS &params, const std::vector<std::string> &devices);
