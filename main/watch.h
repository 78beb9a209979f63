// --watch: the live show notices when "super.sex" or "muzo.xm" in the data
// folder changes and goes on with the new data at the same music time.
//
// A changed file is copied aside, then read by the demo's own loaders in a
// child process first, since they end the program on a broken file; only
// when that child loads everything does the show take the copy. A broken
// file gets its message on standard error and the show keeps the data it
// has. The show then starts again unseen with the new data and runs at the
// fixed rate up to the frame it was showing (the checkpoints of the old data
// are dropped), so it lands where a straight run with the new data would be.
#pragma once

#include <sys/types.h>

#include <string>

// What tells a file's version apart: it is replaced (another inode), or
// written in place (size, modification time).
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp file_stamp(const char *path);

class DataWatch {
  public:
    // The data files in the working directory (the data folder), as they are
    // now; `fps` is the fixed rate the show runs unseen at; the files are
    // looked at every `look_ns` nanoseconds.
    explicit DataWatch(int fps, long long look_ns = 250000000);
    // Called once per frame of the live show: every look_ns the files are
    // looked at; a file that changed and then stayed the same for
    // one more look is loaded. True when the show state was replaced (the
    // scene loops start again from the first entry).
    bool poll();
    // The same at once, without the timing (for tests).
    bool reload_if_changed();

  private:
    bool try_reload(bool library, bool module);
    int fps_;
    long long look_ns_;
    FileStamp library_, module_;           // what the show plays
    FileStamp seen_library_, seen_module_; // what the last look found
    long long last_look_ns_ = 0;
};

// The live show's watch; null without --watch.
extern DataWatch *data_watch;
