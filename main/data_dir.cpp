/*
 * Picks the directory that holds the data files and makes it the working directory, so they can be
 * opened by bare name. A directory given by option is used alone; otherwise the working directory,
 * the relocated tree and the installed one are tried in turn. Missing files are not an error here:
 * they leave a hint in g_hint, which stays unprinted until print_data_hint is called.
 */
#include "main/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

std::string g_hint;

bool readable(const std::string &dir, const char *name) {
    return access((dir + "/" + name).c_str(), R_OK) == 0;
}

std::string current_dir() {
    char cwd[4096];
    // getcwd fails when the path does not fit the buffer; "." still names the same place for the
    // file checks.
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

std::string relocated_data_dir() {
    // An installed tree moved elsewhere (or installed with another prefix)
    // keeps its layout: PREFIX/bin/velmora beside PREFIX/share/velmora.
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    // readlink adds no terminator, so the length it returns bounds the string.
    std::string dir(exe, size_t(n));
    dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    const std::string bin = "/" VELMORA_INSTALL_BINDIR;
    // The slash in bin makes the whole folder name match: with "bin", /opt/v/bin passes and gives
    // /opt/v plus the data folder, while /opt/v/sbin gives an empty string, meaning no relocated
    // tree.
    if (dir.size() < bin.size() || dir.compare(dir.size() - bin.size(), bin.size(), bin) != 0)
        return "";
    return dir.substr(0, dir.size() - bin.size()) + "/" VELMORA_INSTALL_DATADIR;
}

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
    // An installed folder only when it has everything the working directory
    // lacks; otherwise the demo's own messages name what is missing.
    const std::string relocated = relocated_data_dir();
    // The directory is changed only once both files are found there, and if chdir fails the
    // installed folder still gets its turn.
    if (!relocated.empty() && missing_in(relocated).empty() && chdir(relocated.c_str()) == 0)
        return true;
    if (missing_in(installed).empty() && chdir(installed.c_str()) == 0) return true;
    // Every folder searched is named, in the order searched.
    std::string searched = "the working directory (" + cwd + ")";
    if (!relocated.empty() && relocated != installed) searched += ", " + relocated;
    searched += " nor " + installed;
    g_hint = "velmora: " + missing_here + " not found in " + searched +
             "; --data DIR reads the data from DIR\n";
    return true;
}

void forget_data_hint() { g_hint.clear(); }

void print_data_hint() {
    if (g_hint.empty()) return;
    // Flushed first so that earlier output comes before the hint when both streams share a
    // terminal.
    std::fflush(stdout);
    std::fputs(g_hint.c_str(), stderr);
    std::fflush(stderr);
}
