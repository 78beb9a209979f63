/*
 * Turns the sound settings into a small text file and back. On load the file is read under a size
 * limit and cut into lines, and each setting line is checked and stored on its own, so a bad one
 * becomes a warning while the rest still apply. Parsing writes over the params it is given: a
 * setting the file lacks keeps the value already there, so defaults have to be filled in first.
 * The keys written on save must stay the same as those recognised on load.
 */
#include "music/soundkit_settings.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// The set-up screen keeps its choice as an index into these tables, and a value in the file must
// be one of their entries. The lengths appear again in the header and as row counts on the screen,
// so a new entry means changing those too.
const int kKitRates[2] = {44100, 48000};
const int kKitInterpolations[4] = {1, 2, 4, 8};
const int kKitBuffers[5] = {256, 512, 1024, 2048, 4096};

namespace {

template <size_t N> bool one_of(int v, const int (&choices)[N]) {
    return std::find(choices, choices + N, v) != choices + N;
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    // Text of blanks alone has nothing to keep, and npos as a start would make substr throw.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A whole decimal number, nothing else.
bool parse_int(const std::string &s, int &out) {
    // Nine characters at most keep the value within an int: 999999999 fits, 4000000000 would not.
    // A plus sign or a unit fails the digit check below, so "48000 Hz" is refused rather than read
    // as 48000.
    if (s.empty() || s.size() > 9) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits.
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

// Works from the outermost folder inwards, since mkdir makes a single level: "/home/u/.config" is
// tried as "/home", "/home/u", then whole. Starting at 1 avoids an empty name for the leading
// slash, and EEXIST is no failure.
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
        // With an empty path both load and save return false, so nothing is remembered.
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

namespace {

template <size_t N> std::string choices(const int (&values)[N]) {
    std::string out;
    // Four values give "1, 2, 4 or 8", two give "44100 or 48000".
    for (size_t i = 0; i < N; ++i)
        out += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::to_string(values[i]);
    return out;
}

// What is wrong with one "key = value" line, or "" when it was applied.
std::string apply_line(const std::string &key, const std::string &value, SOUNDKIT_PARAMS &p) {
    if (key == "output") {
        if (value == "nosound") {
            p.device = SOUNDKIT_DEVICE_NOSOUND;
            p.device_name.clear();
        } else if (value == "default") {
            p.device = SOUNDKIT_DEVICE_AUDIO;
            p.device_name.clear();
        } else if (value.rfind("device ", 0) == 0 && !trim(value.substr(7)).empty()) {
            // The prefix "device " is seven characters long, and what follows is taken as a name
            // even when it reads "default" or "nosound".
            p.device = SOUNDKIT_DEVICE_AUDIO;
            p.device_name = trim(value.substr(7));
        } else {
            return "output wants nosound, default or device NAME";
        }
        return "";
    }
    const struct {
        const char *key;
        int *field;
        bool (*allowed)(int);
        std::string what;
    } numbers[] = {
        {"rate", &p.mixing_rate, [](int v) { return one_of(v, kKitRates); }, choices(kKitRates)},
        {"interpolation", &p.interpolation, [](int v) { return one_of(v, kKitInterpolations); },
         choices(kKitInterpolations)},
        {"stereo_separation", &p.stereo_separation, [](int v) { return v >= 0 && v <= 200; },
         "a whole number from 0 to 200"},
        {"volume", &p.volume, [](int v) { return v >= 0 && v <= 100; },
         "a whole number from 0 to 100"},
        {"buffer", &p.buffer_frames, [](int v) { return one_of(v, kKitBuffers); },
         choices(kKitBuffers)},
    };
    for (const auto &n : numbers) {
        if (key != n.key) continue;
        int v = 0;
        // The field is written only after both checks pass, which is what leaves it untouched on a
        // bad value.
        if (!parse_int(value, v) || !n.allowed(v)) return key + " wants " + n.what;
        *n.field = v;
        return "";
    }
    return "unknown setting";
}

} // namespace

void soundkit_settings_parse(const std::string &text, SOUNDKIT_PARAMS &p,
                             std::vector<std::string> *problems) {
    std::istringstream in(text);
    std::string raw;
    // Blank and comment lines count too, so the number in a message matches the one an editor
    // shows. When a key appears twice, the later valid line wins.
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Only the first "=" splits the line, so a device name may contain more of them.
        const size_t eq = line.find('=');
        const std::string why = eq == std::string::npos ? std::string("not a \"key = value\" line")
                                                        : apply_line(trim(line.substr(0, eq)),
                                                                     trim(line.substr(eq + 1)), p);
        if (!why.empty() && problems)
            problems->push_back("line " + std::to_string(number) + ": \"" + printable_bytes(line) +
                                "\": " + why);
    }
}

bool soundkit_settings_load(const std::string &path, SOUNDKIT_PARAMS &params) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false; // nothing remembered
    std::vector<uint8_t> bytes;
    std::string error;
    const ReadLimit limit{kSettingsFileLimit, "a settings file"};
    if (!read_file_bytes(path, bytes, limit, &error)) {
        std::fprintf(stderr, "velmora: %s: %s; the default settings are used\n", path.c_str(),
                     error.c_str());
        return false;
    }
    std::vector<std::string> problems;
    soundkit_settings_parse(std::string(bytes.begin(), bytes.end()), params, &problems);
    for (const std::string &p : problems)
        std::fprintf(stderr, "velmora: %s: %s; the default is used\n", path.c_str(), p.c_str());
    // Bad lines do not make the load fail; true means that the file was read.
    return true;
}

bool soundkit_settings_save(const std::string &path, const SOUNDKIT_PARAMS &params) {
    if (path.empty()) return false;
    size_t slash = path.rfind('/');
    // A bare file name, or one directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) return false;
    const std::string text = soundkit_settings_format(params);
    return write_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()), nullptr);
}
