/*
 * Records a folder tree as a flat map that tests can compare before and after a run. Sub-folders
 * are walked recursively, and lstat keeps symlinks as entries of their own, so a link to a parent
 * folder cannot cause a loop.
 */
#include "tests/support/folder.h"

#include "tests/support/process.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

void add_entries(const std::string &dir, const std::string &prefix, Folder &folder) {
    DIR *d = opendir(dir.c_str());
    // A folder that cannot be opened adds no entries, so a missing one gives the same snapshot as
    // an empty one.
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        FolderEntry n;
        // Keeps the permission, setuid, setgid and sticky bits; the file type goes into kind
        // instead.
        n.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            const ssize_t k = readlink(path.c_str(), buf, sizeof buf);
            n.kind = 'l';
            // readlink writes no terminating null, so its count sets the length; a failure (-1)
            // leaves the body empty.
            n.body.assign(buf, size_t(k > 0 ? k : 0));
        } else if (S_ISREG(st.st_mode)) {
            n.kind = 'f';
            n.body = read_file(path);
        } else if (S_ISCHR(st.st_mode)) {
            n.kind = 'c';
            n.body = std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
        } else if (S_ISFIFO(st.st_mode)) {
            n.kind = 'p';
        } else if (S_ISDIR(st.st_mode)) {
            n.kind = 'd';
            add_entries(path, prefix + name + "/", folder);
        }
        folder[prefix + name] = n;
    }
    closedir(d);
}

} // namespace

bool make_null_device(const std::string &path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool make_full_device(const std::string &path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

Folder snapshot(const std::string &dir) {
    Folder f;
    add_entries(dir, "", f);
    return f;
}

std::string describe(const Folder &folder) {
    std::string s;
    // The map iterates in name order, whatever order readdir gave. The mode prints in decimal:
    // 0644 appears as 420.
    for (const auto &[name, n] : folder)
        s += name + " " + n.kind + " " + std::to_string(n.mode) + " " +
             std::to_string(n.body.size()) + " bytes\n";
    return s;
}
