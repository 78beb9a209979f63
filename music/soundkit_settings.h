// The sound kit's remembered settings: a small "key = value" text file.
#pragma once

#include "music/soundkit.h"

#include <string>
#include <vector>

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
// Applies each known key of text that holds an allowed value. Every other
// line but blank lines and comments (an unknown key, no "=", a value
// outside the choices) leaves its setting as it was and, with problems,
// adds one entry: "line N: what was wrong".
void soundkit_settings_parse(const std::string &text, SOUNDKIT_PARAMS &params,
                             std::vector<std::string> *problems = nullptr);

// The most bytes of a settings file read; a larger file is not one of ours.
constexpr size_t kSettingsFileLimit = 4096;

// Reads path into params; false when there is no such file or it cannot be
// used (a folder, a file larger than kSettingsFileLimit). Each bad line, and
// a file that cannot be used, gets one warning on standard error ("velmora:
// FILE: line N: what was wrong; the default is used").
bool soundkit_settings_load(const std::string &path, SOUNDKIT_PARAMS &params);
// Writes params to path (making its folders), replacing the file whole.
bool soundkit_settings_save(const std::string &path, const SOUNDKIT_PARAMS &params);
