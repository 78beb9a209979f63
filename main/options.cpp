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
        if (!s->apply(options, value, error)) return false;
    }
    return true;
}

void print_usage(std::FILE *out) {
    std::fputs("usage: velmora [640] [options]\n"
               "  640              use only the 640 x 480 modes\n",
               out);
    for (const OptionSpec &s : kOptions) {
        std::string left = s.name;
        if (s.value) left += std::string(" ") + s.value;
        std::fprintf(out, "  %-16s %s\n", left.c_str(), s.help);
    }
}
