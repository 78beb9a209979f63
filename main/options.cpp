/*
 * Turns the command line into an Options value and prints the help, both from one table of
 * options. Each row of the table carries its name, its help text and a small function that checks
 * a value and stores it. parse_options builds getopt_long's table from those rows, maps each
 * returned code back to its row and calls that row's function. Once the words are read, it checks
 * the combinations that no single row can judge. The functions that can fail return false and
 * leave a sentence for the user in error, and nothing is printed during parsing.
 */
#include "main/options.h"

#include "main/timeline.h"

#include "music/soundkit.h"
#include "music/soundkit_settings.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace {

// Takes the whole text as a decimal number or refuses it: an empty text leaves end at its start,
// and "12x" leaves end on the x. A number too large for long comes back from strtol as the nearest
// limit, which the range test then refuses. On failure out keeps its old value, so a default
// survives.
bool parse_int(const char *text, int lo, int hi, int &out) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// One option: its long name (without the dashes), the name of its value
// (null when it takes none), a line of help and what it does to the options.
// --shot takes a second value, the word after its first.
struct OptionSpec {
    const char *name;
    const char *value;
    const char *help;
    // False (with a reason in error) when the value is not acceptable.
    bool (*apply)(Options &options, const char *value, std::string &error);
    // Stays last, with a default, so that a row with one value or none can leave it out.
    const char *value2 = nullptr;
};

// The number check shared by the rows; what is the noun in the message. For --scale 20 the error
// reads: --scale wants a whole number from 1 to 16, not "20".
bool whole(const char *option, const char *what, const char *v, int lo, int hi, int &out,
           std::string &error) {
    if (parse_int(v, lo, hi, out)) return true;
    error = std::string("--") + option + " wants " + what + " from " + std::to_string(lo) + " to " +
            std::to_string(hi) + ", not \"" + v + "\"";
    return false;
}

// Row order is the order of the help, and a row's index also gives its getopt_long code, so a new
// row needs no other registration. Bounds are written twice, in the call to whole and in the help
// text, and must be changed together. The flag rows return the assignment itself, which is true
// and so also reports success.
const OptionSpec kOptions[] = {
    {"help", nullptr, "show this help and exit (also -h)",
     [](Options &o, const char *, std::string &) { return o.help = true; }},
    {"version", nullptr, "print the version and exit",
     [](Options &o, const char *, std::string &) { return o.version = true; }},
    {"fullscreen", nullptr, "start in fullscreen (F11 or Alt+Enter toggles it)",
     [](Options &o, const char *, std::string &) { return o.window.fullscreen = true; }},
    {"no-vsync", nullptr, "no wait for the refresh; at most 4 x its rate or --fps",
     [](Options &o, const char *, std::string &) {
         // Returned separately, since the value of this assignment is false and would count as a
         // refusal.
         o.window.vsync = false;
         return true;
     }},
    {"scale", "N", "scale the window by N, 1 to 16 (default: what fits)",
     [](Options &o, const char *v, std::string &error) {
         return whole("scale", "a whole number", v, 1, 16, o.window.scale, error);
     }},
    {"data", "DIR", "read \"super.sex\" and \"muzo.xm\" from DIR",
     [](Options &o, const char *v, std::string &) {
         o.data_dir = v;
         return true;
     }},
    {"plain", nullptr, "the plain pixel loops, not the SIMD ones (same picture)",
     [](Options &o, const char *, std::string &) { return o.plain = true; }},
    {"no-sound", nullptr, "play without sound and without the sound set-up screen",
     [](Options &o, const char *, std::string &) { return o.no_sound = true; }},
    {"setup", nullptr, "show the sound set-up screen (otherwise: first run only)",
     [](Options &o, const char *, std::string &) { return o.setup = true; }},
    {"audio-offset", "MS", "sound heard MS ms after the device says (-1000 to 1000)",
     [](Options &o, const char *v, std::string &error) {
         return whole("audio-offset", "milliseconds", v, -1000, 1000, o.audio_offset_ms, error);
     }},
    {"start", "ORDER", "begin the show at that order of the music (0 to 36)",
     [](Options &o, const char *v, std::string &error) {
         return whole("start", "an order", v, 0, 36, o.start_order, error);
     }},
    {"watch", nullptr, "reload super.sex and muzo.xm when they change, at the same time",
     [](Options &o, const char *, std::string &) { return o.watch = true; }},
    {"verbose", nullptr, "let SDL's and the sound system's own messages through",
     [](Options &o, const char *, std::string &) { return o.verbose = true; }},
    {"capture", "FILE", "render the show offline to an MP4 video (needs ffmpeg)",
     [](Options &o, const char *v, std::string &) {
         o.capture_path = v;
         return true;
     }},
    {"fps", "N", "fixed frame rate: offline runs, --start, jumps (1-1000; 60)",
     [](Options &o, const char *v, std::string &error) {
         // Set even when the value is 60, so that a given rate can be told from the default.
         o.fps_given = true;
         return whole("fps", "a whole number", v, 1, 1000, o.fps, error);
     }},
    {"capture-scale", "N", "scale the captured video by N (1 to 8; default 1)",
     [](Options &o, const char *v, std::string &error) {
         return whole("capture-scale", "a whole number", v, 1, 8, o.capture_scale, error);
     }},
    {"shot", "SECONDS", "render offline up to that music time, write a PNG",
     [](Options &o, const char *v, std::string &error) {
         char *end = nullptr;
         const double s = std::strtod(v, &end);
         // Written as a negated range so that "nan", which strtod accepts, fails too: both
         // comparisons are false for it. "inf" fails the upper bound.
         if (end == v || *end != 0 || !(s >= 0 && s <= 3600)) {
             error = std::string("--shot wants seconds from 0 to 3600, not \"") + v + "\"";
             return false;
         }
         o.shot = true;
         o.shot_seconds = s;
         return true;
     },
     "FILE"},
    {"bench", nullptr, "render the show offline, print the frame times per scene",
     [](Options &o, const char *, std::string &) { return o.bench = true; }},
    {"bench-scene", "N", "--bench timing scene N (1 to 11) only, ending after it",
     [](Options &o, const char *v, std::string &error) {
         // Implies --bench, so --bench-scene 3 is enough by itself and counts as a bench run in
         // the checks for conflicting options.
         o.bench = true;
         return whole("bench-scene", "a scene", v, 1, kSceneCount, o.bench_scene, error);
     }},
};
constexpr int kOptionCount = int(sizeof kOptions / sizeof kOptions[0]);
// Starts above the character codes, so that a row's code can't be mistaken for 'h', ':' or '?'.
constexpr int kFirstCode = 256; // getopt_long's code for row i is kFirstCode + i

// Builds the option's side of a help line. The longest is "--shot SECONDS FILE" with 19
// characters, which just fits the 20 that print_usage pads to.
std::string left_column(const OptionSpec &s) {
    std::string left = std::string("--") + s.name;
    if (s.value) left += std::string(" ") + s.value;
    if (s.value2) left += std::string(" ") + s.value2;
    return left;
}

// The option named by an argument such as "--scal=3": its rows whose names
// start with what was typed (getopt_long takes unambiguous abbreviations).
int rows_matching(const std::string &typed) {
    // Typed "cap" counts 2 (capture and capture-scale), "scal" counts 1, and an unknown name
    // counts 0.
    int n = 0;
    for (const OptionSpec &s : kOptions)
        if (std::strncmp(s.name, typed.c_str(), typed.size()) == 0) ++n;
    return n;
}

} // namespace

const char *velmora_version() { return "velmora " VELMORA_VERSION; }

// Options are applied as they are met, so a repeated one takes its last value, and after a failure
// options may be partly filled. Help and version only set their flags here: the rest of the line
// must still be valid.
bool parse_options(int argc, char **argv, Options &options, std::string &error) {
    // Only the first argument can be "640"; the options are read after it.
    int first = 0; // index in argv of the word getopt_long takes as its argv[0]
    if (argc > 1 && std::strcmp(argv[1], "640") == 0) {
        options.force_640 = true;
        // With "velmora 640 --fps 30", n becomes 3 and args starts at "640", which getopt_long
        // skips as if it were the program's name.
        first = 1;
    }
    // One entry more than the rows, for the all-zero entry that ends getopt_long's table. The null
    // flag pointer makes it return the row's code.
    option longs[kOptionCount + 1];
    for (int i = 0; i < kOptionCount; ++i)
        longs[i] = {kOptions[i].name, kOptions[i].value ? required_argument : no_argument, nullptr,
                    kFirstCode + i};
    longs[kOptionCount] = {nullptr, 0, nullptr, 0};

    const int n = argc - first;
    char **args = argv + first;
    opterr = 0; // the messages are ours
    optind = 0; // a full re-initialisation, so that parsing can run more than once
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', which gives it
        // a message of its own.
        const int c = getopt_long(n, args, ":h", longs, nullptr);
        if (c == -1) break;
        const char *typed = args[optind - 1];
        if (c == 'h') {
            options.help = true;
            continue;
        }
        if (c == ':') {
            const int row = optopt - kFirstCode;
            if (row >= 0 && row < kOptionCount) {
                error = std::string("--") + kOptions[row].name + " wants a value (" +
                        kOptions[row].value + ")";
            } else {
                error = std::string("-") + char(optopt) + " wants a value";
            }
            return false;
        }
        if (c == '?') {
            // Three cases share '?'. A value given to a flag, as in --help=1, leaves the row's
            // code in optopt; an unknown short option leaves its letter; an unknown or ambiguous
            // long name leaves 0.
            const int row = optopt - kFirstCode;
            if (row >= 0 && row < kOptionCount) {
                error = std::string("--") + kOptions[row].name + " takes no value";
            } else if (optopt != 0) {
                error = std::string("unknown option \"-") + char(optopt) + "\"";
            } else {
                std::string name = typed;
                const size_t eq = name.find('=');
                if (eq != std::string::npos) name.resize(eq);
                // For "--s=3" the name is cut to "--s", which four rows start with, so it is
                // called ambiguous rather than unknown.
                if (name.rfind("--", 0) == 0 && rows_matching(name.substr(2)) > 1)
                    error = "ambiguous option \"" + name + "\"";
                else
                    error = "unknown option \"" + name + "\"";
            }
            return false;
        }
        const OptionSpec &s = kOptions[c - kFirstCode];
        if (!s.apply(options, optarg, error)) return false;
        // getopt_long knows of one value per option, so the second is taken by hand from the next
        // word, as it stands. Advancing optind keeps that word from being read again as an option
        // or a bare word. The result goes to shot_path whichever row asked, so a second row with
        // value2 would need its own destination.
        if (s.value2) {
            if (optind >= n) {
                error = std::string("--") + s.name + " wants two values (" + s.value + " " +
                        s.value2 + ")";
                return false;
            }
            options.shot_path = args[optind++];
        }
    }
    // getopt_long has moved the words that are not options to the end.
    for (int i = optind; i < n; ++i) options.ignored.push_back(args[i]);
    if (int(!options.capture_path.empty()) + int(options.shot) + int(options.bench) > 1) {
        error = "--capture, --shot and --bench each run the show on their own: choose one";
        return false;
    }
    // Standard output carries the demo's own messages: a picture or a video
    // there would be mixed with them.
    if ((options.shot && options.shot_path == "-") || options.capture_path == "-") {
        // At most one of the two is set by now, since the check above refused both together, so
        // shot alone decides which name to print.
        error = std::string(options.shot ? "--shot" : "--capture") +
                " writes a file, and standard output carries the demo's messages: name a file";
        return false;
    }
    // Order 0 is also the default, so an explicit --start 0 passes here with an offline run.
    if (options.start_order > 0 &&
        (!options.capture_path.empty() || options.shot || options.bench)) {
        error = "--start is for the show in the window, not --capture, --shot or --bench";
        return false;
    }
    return true;
}

void print_short_usage(std::FILE *out) {
    std::fputs("usage: velmora [640] [options]   (velmora --help lists them)\n", out);
}

void print_usage(std::FILE *out) {
    std::fputs("usage: velmora [640] [options]\n"
               "\n"
               "Plays the demo in a window with sound, until the music ends or Escape.\n"
               "\n"
               "  640                  as the first argument: use only the 640 x 480 modes,\n"
               "                       the picture centred (other words are ignored)\n",
               out);
    for (const OptionSpec &s : kOptions)
        std::fprintf(out, "  %-20s %s\n", left_column(s).c_str(), s.help);
    // The defaults are filled in only to ask for the settings path, so that the help shows the
    // user's real file; an empty path falls back to the usual location in the text.
    SOUNDKIT_PARAMS defaults;
    soundkit_fill_defaults(defaults);
    const std::string settings = soundkit_settings_path(defaults);
    // This text is a format string with a single %s, for the settings path, so a literal percent
    // sign added to it must be doubled.
    std::fprintf(
        out,
        "\n"
        "Keys:\n"
        "  Escape               end the show (so does closing the window)\n"
        "  Space                pause and resume (picture and music together)\n"
        "  Left, Right          jump one order of the music back or forward (the show\n"
        "                       as a straight run at --fps would be there)\n"
        "  F11, Alt+Enter       toggle fullscreen\n"
        "  in the sound set-up screen: Up/Down choose, Left/Right change, Enter confirms,\n"
        "  Escape leaves (the demo then ends with \"could not init\")\n"
        "\n"
        "Files:\n"
        "  super.sex, muzo.xm   the data, read from --data DIR, else the working\n"
        "                       directory, else share/velmora beside the program's\n"
        "                       bin/, else " VELMORA_DATA_DIR "\n"
        "  %s\n"
        "                       the sound settings confirmed in the set-up screen\n"
        "                       ($XDG_CONFIG_HOME/velmora/, or ~/.config/velmora/)\n"
        "\n"
        "Environment:\n"
        "  DISPLAY, WAYLAND_DISPLAY\n"
        "                       the display the window opens on\n"
        "  SDL_VIDEODRIVER      SDL's video driver (x11, wayland, kmsdrm, ...)\n"
        "  SDL_AUDIODRIVER      SDL's audio driver (pulseaudio, pipewire, alsa, ...)\n"
        "  XDG_CONFIG_HOME      where the settings folder is (default ~/.config)\n"
        "\n"
        "\n"
        "Exit status: 0 after the show or Escape, and after the demo's own messages on\n"
        "missing data, sound or video mode; 1 on a broken data file, or when --capture,\n"
        "--shot or --bench cannot write; 2 for a bad command line; 128 + N when\n"
        "--capture was stopped by signal N (130 for Ctrl+C), its shorter video written.\n",
        settings.empty() ? "~/.config/velmora/soundkit.conf" : settings.c_str());
}
