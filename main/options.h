// The command line. The first argument "640" allows only the 640 x 480
// modes; any other first argument that is not an option is ignored. Options
// follow (or stand first), each a row of the option table.
#pragma once

#include "platform/sdl_display.h"

#include <cstdio>
#include <string>

struct Options {
    bool force_640 = false; // first argument "640"
    bool help = false;
    WindowOptions window;
    std::string data_dir;     // --data DIR: where "super.sex" and "muzo.xm" are
    bool plain = false;       // --plain: the plain pixel loops even where packed ones exist
    std::string capture_path; // --capture FILE: render offline to a video
    int fps = 60;             // --fps N: frame rate of --capture, --shot and --bench
    int capture_scale = 1;    // --capture-scale N: whole-pixel scaling of the video
    bool shot = false;        // --shot SECONDS FILE: one still at a music time
    double shot_seconds = 0;
    std::string shot_path;
    bool bench = false;      // --bench: frame times per scene, offline
    bool no_sound = false;   // --no-sound: play on the steady clock, silently
    int audio_offset_ms = 0; // --audio-offset MS: output latency the device hides
};

// One option: its name, the name of its value (null when it takes none), a
// line of help, and what it does to the options. An option with two values
// names the second in value2 and is applied by apply2.
struct OptionSpec {
    const char *name;
    const char *value;
    const char *help;
    // False (with a reason in error) when the value is not acceptable.
    bool (*apply)(Options &options, const char *value, std::string &error);
    const char *value2 = nullptr;
    bool (*apply2)(Options &options, const char *value, const char *value2,
                   std::string &error) = nullptr;
};

// Parses argv into options; false with a message in error on a bad command line.
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// The usage text, from the option table.
void print_usage(std::FILE *out);
