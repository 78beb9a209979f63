#include "music/soundkit_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

const int kKitRates[2] = {44100, 48000};
const int kKitInterpolations[4] = {1, 2, 4, 8};
const int kKitBuffers[5] = {256, 512, 1024, 2048, 4096};

namespace {

template <size_t N> bool one_of(int v, const int (&choices)[N]) {
    return std::find(choices, choices + N, v) != choices + N;
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A whole decimal number, nothing else.
bool parse_int(const std::string &s, int &out) {
    if (s.empty() || s.size() > 9) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

bool make_dirs(const std::string &dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string soundkit_settings_path(const SOUNDKIT_PARAMS &params) {
    if (!params.settings_path.empty()) return params.settings_path;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !home[0]) return "";
        base = std::string(home) + "/.config";
    }
    return base + "/velmora/soundkit.conf";
}

std::string soundkit_settings_format(const SOUNDKIT_PARAMS &p) {
    std::ostringstream s;
    s << "# velmora sound kit: the settings last confirmed on its set-up screen\n";
    if (p.device == SOUNDKIT_DEVICE_NOSOUND)
        s << "output = nosound\n";
    else if (p.device_name.empty())
        s << "output = default\n";
    else
        s << "output = device " << p.device_name << "\n";
    s << "rate = " << p.mixing_rate << "\n";
    s << "interpolation = " << p.interpolation << "\n";
    s << "stereo_separation = " << p.stereo_separation << "\n";
    s << "volume = " << p.volume << "\n";
    s << "buffer = " << p.buffer_frames << "\n";
    return s.str();
}

void soundkit_settings_parse(const std::string &text, SOUNDKIT_PARAMS &p) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        int v = 0;
        if (key == "output") {
            if (value == "nosound") {
                p.device = SOUNDKIT_DEVICE_NOSOUND;
                p.device_name.clear();
            } else if (value == "default") {
                p.device = SOUNDKIT_DEVICE_AUDIO;
                p.device_name.clear();
            } else if (value.rfind("device ", 0) == 0 && !trim(value.substr(7)).empty()) {
                p.device = SOUNDKIT_DEVICE_AUDIO;
                p.device_name = trim(value.substr(7));
            }
        } else if (!parse_int(value, v)) {
            continue;
        } else if (key == "rate") {
            if (one_of(v, kKitRates)) p.mixing_rate = v;
        } else if (key == "interpolation") {
            if (one_of(v, kKitInterpolations)) p.interpolation = v;
        } else if (key == "stereo_separation") {
            if (v >= 0 && v <= 200) p.stereo_separation = v;
        } else if (key == "volume") {
            if (v >= 0 && v <= 100) p.volume = v;
        } else if (key == "buffer") {
            if (one_of(v, kKitBuffers)) p.buffer_frames = v;
        }
    }
}

bool soundkit_settings_load(const std::string &path, SOUNDKIT_PARAMS &params) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    soundkit_settings_parse(text.str(), params);
    return true;
}

bool soundkit_settings_save(const std::string &path, const SOUNDKIT_PARAMS &params) {
    if (path.empty()) return false;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) return false;
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << soundkit_settings_format(params);
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}
