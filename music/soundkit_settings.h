// The sound kit's remembered settings: a small "key = value" text file.
#pragma once

#include "music/soundkit.h"

#include <string>

// The choices the set-up screen offers for each setting.
extern const int kKitRates[2];
extern const int kKitInterpolations[4]; // libopenmpt filter lengths
extern const int kKitBuffers[5];

// params.settings_path, else $XDG_CONFIG_HOME/velmora/soundkit.conf, where
// an unset, empty or relative $XDG_CONFIG_HOME means $HOME/.config. Empty
// when neither variable gives a path.
std::string soundkit_settings_path(const SOUNDKIT_PARAMS &params);

// The file's text for the output settings of params.
std::string soundkit_settings_format(const SOUNDKIT_PARAMS &params);
// Applies each known key of text that holds an allowed value; unknown keys,
// malformed lines and values outside the choices are ignored.
void soundkit_settings_parse(const std::string &text, SOUNDKIT_PARAMS &params);

// Reads path into params; false when there is no such file.
bool soundkit_settings_load(const std::string &path, SOUNDKIT_PARAMS &params);
// Writes params to path (making its folders), replacing the file whole.
bool soundkit_settings_save(const std::string &path, const SOUNDKIT_PARAMS &params);
