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

// A character device of the test's own at path: a null device (reads
// nothing, takes every write) or a full one (every write fails with
// ENOSPC), so that no test names the system's /dev/null or /dev/full as an
// output, where a fault would replace or remove them. False where this
// process may not make devices (only root may).
bool make_null_device(const std::string &path);
bool make_full_device(const std::string &path);
// One line per entry (name, kind, mode, size), for failure messages.
std::string describe(const Folder &folder);
