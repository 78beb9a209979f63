// The command line. The first argument "640" allows only the 640 x 480
// modes; options (getopt_long: --name VALUE or --name=VALUE) may stand
// anywhere after it, or first. Other bare words are ignored with a warning.
#pragma once

#include "platform/sdl_display.h"

#include <cstdio>
#include <string>
#include <vector>

struct Options {
    bool force_640 = false; // first argument "640"
    bool help = false;      // -h, --help
    bool version = false;   // --version
    WindowOptions window;
    std::string data_dir;     // --data DIR: where "super.sex" and "muzo.xm" are
    bool plain = false;       // --plain: the plain pixel loops even where packed ones exist
    std::string capture_path; // --capture FILE: render offline to a video
    int fps = 60;             // --fps N: frame rate of --capture, --shot and --bench
    bool fps_given = false;   // --fps was on the command line (it also caps --no-vsync)
    int capture_scale = 1;    // --capture-scale N: whole-pixel scaling of the video
    bool shot = false;        // --shot SECONDS FILE: one still at a music time
    double shot_seconds = 0;
    std::string shot_path;
    bool bench = false;      // --bench: frame times per scene, offline
    int bench_scene = 0;     // --bench-scene N: time scene N (1 to 11) only; 0: every scene
    bool no_sound = false;   // --no-sound: play on the steady clock, silently
    int audio_offset_ms = 0; // --audio-offset MS: output latency the device hides
    bool setup = false;      // --setup: show the sound set-up screen even with saved settings
    bool verbose = false;    // --verbose: let SDL's and the sound system's own messages through
    int start_order = 0;     // --start ORDER: the live show begins at that order of the music
    bool watch = false;      // --watch: reload super.sex and muzo.xm when they change
    // Bare words that mean nothing (a "640" that is not first among them);
    // the program warns about each and plays.
    std::vector<std::string> ignored;
};

// Parses argv into options; false with a message in error on a bad command
// line (an unknown option, a missing or unacceptable value).
bool parse_options(int argc, char **argv, Options &options, std::string &error);

// The full help: usage, the options, the keys, the settings file and the
// environment variables that matter.
void print_usage(std::FILE *out);

// The one-line usage that follows an error.
void print_short_usage(std::FILE *out);

// "velmora VERSION".
const char *velmora_version();
