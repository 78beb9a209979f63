#include "main/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR "/usr/local/share/velmora"
#endif

namespace {

std::string g_hint;

bool readable(const std::string &dir, const char *name) {
    return access((dir + "/" + name).c_str(), R_OK) == 0;
}

std::string current_dir() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// "super.sex and muzo.xm", "muzo.xm", ...: the files missing from dir.
std::string missing_in(const std::string &dir) {
    std::string out;
    for (const char *name : {kLibraryFile, kModuleFile}) {
        if (readable(dir, name)) continue;
        if (!out.empty()) out += " and ";
        out += name;
    }
    return out;
}

} // namespace

const char *installed_data_dir() { return VELMORA_DATA_DIR; }

bool enter_data_dir(const std::string &data_option, std::string &error) {
    g_hint.clear();
    if (!data_option.empty()) {
        if (chdir(data_option.c_str()) != 0) {
            error = "cannot use the data directory " + data_option + ": " + std::strerror(errno);
            return false;
        }
        const std::string missing = missing_in(".");
        if (!missing.empty())
            g_hint = "velmora: " + missing + " not found in " + data_option +
                     " (from --data); --data DIR reads the data from DIR\n";
        return true;
    }
    const std::string cwd = current_dir();
    const std::string missing_here = missing_in(cwd);
    if (missing_here.empty()) return true;
    const std::string installed = installed_data_dir();
    // The installed folder only when it has everything the working
    // directory lacks; otherwise the demo's own messages name what is missing.
    if (missing_in(installed).empty() && chdir(installed.c_str()) == 0) return true;
    g_hint = "velmora: " + missing_here + " not found in the working directory (" + cwd +
             ") nor in " + installed + "; --data DIR reads the data from DIR\n";
    return true;
}

void print_data_hint() {
    if (g_hint.empty()) return;
    std::fflush(stdout);
    std::fputs(g_hint.c_str(), stderr);
    std::fflush(stderr);
}
