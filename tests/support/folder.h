// What a folder holds, to check that a run changed nothing it was not
// asked to.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// Each entry of a folder (and of its sub-folders, as "sub/name"): its kind
// ('f' file, 'l' symlink, 'c' device, 'd' folder, 'p' FIFO), mode and
// contents (a file's bytes, a link's target, a device's numbers).
struct FolderEntry {
    char kind = '?';
    mode_t mode = 0;
    std::string body;
    bool operator==(const FolderEntry &) const = default;
};
using Folder = std::map<std::string, FolderEntry>;

Folder snapshot(const std::string &dir);
// One line per entry (name, kind, mode, size), for failure messages.
std::string describe(const Folder &folder);
