// Where the demo's data is read from: "super.sex" and "muzo.xm", opened by
// those names from the working directory once the program has moved there.
// With --data DIR, DIR; otherwise the working directory when it holds the
// data, else the data folder of the installed tree the program runs from
// (PREFIX/share/velmora beside PREFIX/bin), else the installed data folder
// (VELMORA_DATA_DIR, set by the build from the install prefix).
#pragma once

#include <string>

constexpr const char *kLibraryFile = "super.sex";
constexpr const char *kModuleFile = "muzo.xm";

// The installed data folder.
const char *installed_data_dir();
// PREFIX/share/velmora when the program runs as PREFIX/bin/velmora, else "".
std::string relocated_data_dir();

// Moves to the folder the data is read from. False (with a message in
// error) when --data names a folder that cannot be entered. When a data file
// is missing from the folder chosen, the hint of print_data_hint is armed.
bool enter_data_dir(const std::string &data_option, std::string &error);

// On a fatal path: when a data file was missing, one line on standard error
// that says where the program looked and how to point it elsewhere.
void print_data_hint();

// Disarms that hint, for a fatal path that has nothing to do with the data.
void forget_data_hint();
