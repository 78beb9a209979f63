#include "main/watch.h"

#include "engine/error.h"
#include "engine/scene.h"
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "main/show_jumps.h"
#include "platform/child_process.h"
#include "platform/files.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

DataWatch *data_watch = nullptr;

namespace {

constexpr const char *kLoaded = "velmora-watch: loaded";

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The copies of the changed files that the show takes, in a folder of our
// own; empty names for the files that did not change.
struct Copies {
    std::string dir, library, module;
    ~Copies() {
        if (!library.empty()) unlink(library.c_str());
        if (!module.empty()) unlink(module.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

bool copy_file(const char *from, const std::string &to, const ReadLimit &limit,
               std::string &error) {
    std::vector<uint8_t> bytes;
    return read_file_bytes(from, bytes, limit, &error) && write_file_bytes(to, bytes, &error);
}

// The show's data from the library in `dir` (the library handle keeps a
// short name only, so it is read as "super.sex" from there).
void load_show_data_from(const std::string &dir) {
    const int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || chdir(dir.c_str()) != 0) {
        std::printf("cannot read the copy in %s\n", dir.c_str());
        fatal_exit(1);
    }
    load_show_data();
    check_show_scenes();
    if (fchdir(here) != 0) fatal_exit(1);
    close(here);
}

// In the child: a fatal path of the loaders ends it at once, without the
// exit handlers of the parent's libraries.
void child_fatal(int) {
    std::fflush(stdout);
    _exit(3);
}

// The demo's loaders on the copies, in a child process. True when they
// took everything; else `message` holds what they printed.
bool loads_in_child(const Copies &c, std::string &message) {
    const ChildResult child = run_in_child_process(
        [&c] {
            set_fatal_exit_hook(child_fatal);
            if (!c.library.empty()) load_show_data_from(c.dir);
            if (!c.module.empty() && !music_file_loads(c.module.c_str())) {
                std::printf("the sound kit cannot load it\n");
                child_fatal(1);
            }
            std::printf("%s\n", kLoaded);
        },
        true);
    if (!child.started) {
        message = "cannot start the check";
        return false;
    }
    std::string text = child.output;
    const std::string done = std::string(kLoaded) + "\n";
    if (child.exited && child.status == 0 && text.size() >= done.size() &&
        text.compare(text.size() - done.size(), done.size(), done) == 0)
        return true;
    // The loaders' own lines, joined: "[RUVOZA ENGINE ERROR]: ..." and the like.
    for (char &ch : text)
        if (ch == '\n' || ch == '\r') ch = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    message = text.empty() ? "it cannot be loaded" : text;
    return false;
}

// What restart_with puts in place, between the show's start and its unseen
// run: the copies of the files that changed.
const Copies *g_taking = nullptr;
// The scenes of earlier data: the show never frees a scene, and these stay
// reachable so that nothing counts them as lost.
std::vector<SCENE *> g_retired;

void take_copies() {
    const Copies &c = *g_taking;
    if (!c.library.empty()) {
        for (SCENE *s : {show.femk_kf, show.vag, show.dooleys, show.add, show.frukt, show.kugg,
                         show.yeah, show.daddy, show.ting})
            g_retired.push_back(s);
        release_show_data();
        load_show_data_from(c.dir);
    }
    if (!c.module.empty()) reload_music(c.module.c_str());
}

} // namespace

FileStamp file_stamp(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return FileStamp{};
    return FileStamp{true, st.st_dev, st.st_ino, st.st_size,
                     (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

DataWatch::DataWatch(int fps, long long look_ns)
    : fps_(fps < 1 ? 1 : fps), look_ns_(look_ns), library_(file_stamp(kLibraryFile)),
      module_(file_stamp(kModuleFile)), seen_library_(library_), seen_module_(module_),
      last_look_ns_(steady_ns()) {}

bool DataWatch::poll() {
    const long long now = steady_ns();
    if (now - last_look_ns_ < look_ns_) return false;
    last_look_ns_ = now;
    const FileStamp library = file_stamp(kLibraryFile), module = file_stamp(kModuleFile);
    // A change is taken when a second look finds the file as the first did:
    // a file still being written in place is left for later.
    const bool library_settled = library == seen_library_ && !(library == library_);
    const bool module_settled = module == seen_module_ && !(module == module_);
    seen_library_ = library;
    seen_module_ = module;
    if (!library_settled && !module_settled) return false;
    return try_reload(library_settled, module_settled);
}

bool DataWatch::reload_if_changed() {
    seen_library_ = file_stamp(kLibraryFile);
    seen_module_ = file_stamp(kModuleFile);
    const bool library = !(seen_library_ == library_), module = !(seen_module_ == module_);
    if (!library && !module) return false;
    return try_reload(library, module);
}

bool DataWatch::try_reload(bool library, bool module) {
    // Whatever comes of it, this version of the files has had its look.
    if (library) library_ = seen_library_;
    if (module) module_ = seen_module_;
    const char *what = library && module ? "super.sex and muzo.xm"
                       : library         ? kLibraryFile
                                         : kModuleFile;
    const bool gone = (library && !library_.exists) || (module && !module_.exists);
    if (gone) {
        std::fprintf(stderr, "velmora: %s is gone: the show goes on with the data it has\n", what);
        return false;
    }
    Copies copies;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-watch-XXXXXX";
    std::string error;
    if (mkdtemp(dir.data())) {
        copies.dir = dir;
        if (library) copies.library = dir + "/" + kLibraryFile;
        if (module) copies.module = dir + "/" + kModuleFile;
    } else {
        error = "no folder for a copy";
    }
    if (error.empty() && library && !copy_file(kLibraryFile, copies.library, kLibraryLimit, error))
        copies.library.clear();
    if (error.empty() && module && !copy_file(kModuleFile, copies.module, kModuleLimit, error))
        copies.module.clear();
    const bool loads = error.empty() && loads_in_child(copies, error);
    if (!loads) {
        std::fprintf(stderr,
                     "velmora: %s changed but cannot be used (%s): the show goes on with the "
                     "data it has\n",
                     what, error.c_str());
        return false;
    }
    const long long frame = std::llround(double(music_seconds) * fps_);
    std::fprintf(stderr, "velmora: %s changed: the show goes on with it at %.2f s\n", what,
                 double(music_seconds));
    g_taking = &copies;
    show_jumps->restart_with(take_copies, frame);
    g_taking = nullptr;
    return true;
}
