#include "main/options.h"

#include <cstdlib>
#include <cstring>

namespace {

bool parse_int(const char *text, int lo, int hi, int &out) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

const OptionSpec kOptions[] = {
    {"--help", nullptr, "show this help and exit",
     [](Options &o, const char *, std::string &) { return o.help = true; }},
    {"--fullscreen", nullptr, "start in fullscreen (F11 or Alt+Enter toggles it)",
     [](Options &o, const char *, std::string &) { return o.window.fullscreen = true; }},
    {"--no-vsync", nullptr, "do not wait for the display's refresh when showing a frame",
     [](Options &o, const char *, std::string &) {
         o.window.vsync = false;
         return true;
     }},
    {"--scale", "N", "scale the window by N (1 to 16; default: the largest that fits)",
     [](Options &o, const char *v, std::string &error) {
         if (parse_int(v, 1, 16, o.window.scale)) return true;
         error = std::string("--scale wants a whole number from 1 to 16, not \"") + v + "\"";
         return false;
     }},
    {"--data", "DIR",
     "read \"super.sex\" and \"muzo.xm\" from DIR (default: the working directory)",
     [](Options &o, const char *v, std::string &) {
         o.data_dir = v;
         return true;
     }},
    {"--plain", nullptr, "use the plain pixel loops even where packed (SIMD) ones exist",
     [](Options &o, const char *, std::string &) { return o.plain = true; }},
    {"--capture", "FILE",
     "render the whole show offline to an MP4 video with its sound (needs ffmpeg)",
     [](Options &o, const char *v, std::string &) {
         o.capture_path = v;
         return true;
     }},
    {"--fps", "N", "frame rate of --capture, --shot and --bench (1 to 1000; default 60)",
     [](Options &o, const char *v, std::string &error) {
         if (parse_int(v, 1, 1000, o.fps)) return true;
         error = std::string("--fps wants a whole number from 1 to 1000, not \"") + v + "\"";
         return false;
     }},
    {"--capture-scale", "N", "scale the captured video by N (1 to 8; default 1)",
     [](Options &o, const char *v, std::string &error) {
         if (parse_int(v, 1, 8, o.capture_scale)) return true;
         error = std::string("--capture-scale wants a whole number from 1 to 8, not \"") + v + "\"";
         return false;
     }},
    {"--shot", "SECONDS", "render offline up to that music time and write the frame as a PNG",
     nullptr, "FILE",
     [](Options &o, const char *v, const char *file, std::string &error) {
         char *end = nullptr;
         const double s = std::strtod(v, &end);
         if (end == v || *end != 0 || !(s >= 0 && s <= 3600)) {
             error = std::string("--shot wants seconds from 0 to 3600, not \"") + v + "\"";
             return false;
         }
         o.shot = true;
         o.shot_seconds = s;
         o.shot_path = file;
         return true;
     }},
    {"--bench", nullptr, "render the whole show offline and print frame times per scene",
     [](Options &o, const char *, std::string &) { return o.bench = true; }},
    {"--no-sound", nullptr, "play without sound (the music clock still runs)",
     [](Options &o, const char *, std::string &) { return o.no_sound = true; }},
    {"--audio-offset", "MS",
     "the sound is heard MS milliseconds later than the device says (-1000 to 1000)",
     [](Options &o, const char *v, std::string &error) {
         if (parse_int(v, -1000, 1000, o.audio_offset_ms)) return true;
         error =
             std::string("--audio-offset wants milliseconds from -1000 to 1000, not \"") + v + "\"";
         return false;
     }},
};

const OptionSpec *find_option(const char *name) {
    for (const OptionSpec &s : kOptions)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

} // namespace

bool parse_options(int argc, char **argv, Options &options, std::string &error) {
    int i = 1;
    if (argc > 1) {
        if (std::strcmp(argv[1], "640") == 0) {
            options.force_640 = true;
            i = 2;
        } else if (!find_option(argv[1])) {
            i = 2; // any other first argument counts as none
        }
    }
    for (; i < argc; ++i) {
        const OptionSpec *s = find_option(argv[i]);
        if (!s) {
            error = std::string("unknown option \"") + argv[i] + "\"";
            return false;
        }
        const char *value = nullptr;
        if (s->value) {
            if (i + 1 >= argc) {
                error = std::string(s->name) + " wants a value (" + s->value + ")";
                return false;
            }
            value = argv[++i];
        }
        if (s->value2) {
            if (i + 1 >= argc) {
                error =
                    std::string(s->name) + " wants two values (" + s->value + " " + s->value2 + ")";
                return false;
            }
            const char *value2 = argv[++i];
            if (!s->apply2(options, value, value2, error)) return false;
            continue;
        }
        if (!s->apply(options, value, error)) return false;
    }
    if (int(!options.capture_path.empty()) + int(options.shot) + int(options.bench) > 1) {
        error = "--capture, --shot and --bench each run the show on their own: choose one";
        return false;
    }
    return true;
}

void print_usage(std::FILE *out) {
    std::fputs("usage: velmora [640] [options]\n"
               "  640                  use only the 640 x 480 modes\n",
               out);
    for (const OptionSpec &s : kOptions) {
        std::string left = s.name;
        if (s.value) left += std::string(" ") + s.value;
        if (s.value2) left += std::string(" ") + s.value2;
        std::fprintf(out, "  %-20s %s\n", left.c_str(), s.help);
    }
}
