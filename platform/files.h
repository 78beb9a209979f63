// Files as bytes, read with a bound and written whole or not at all. Errors
// come back as text; nothing here exits.
//
// Every output goes through OutputFile:
//   - "-" is standard output, written directly;
//   - a device, FIFO, socket or terminal (/dev/null, /dev/stdout) is opened
//     and written directly, never removed or replaced;
//   - a regular file or a new path is written to a new temporary file in
//     the same folder (created exclusively, under a name nobody chose) that
//     is renamed over the target only once complete; a symlink is followed
//     and its final target replaced the same way.
// On failure only that temporary file is removed: an existing target keeps
// its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most bytes a whole read takes, by what the kind of file can need: far
// past anything the demo uses, small enough that a device such as /dev/zero
// is refused instead of read until memory runs out.
struct ReadLimit {
    size_t bytes;
    const char *what; // "a data library", for the message
};
constexpr ReadLimit kLibraryLimit{size_t(64) << 20, "a data library"};
constexpr ReadLimit kModuleLimit{size_t(64) << 20, "a module"};
constexpr ReadLimit kPictureLimit{size_t(64) << 20, "a picture"};
// The most pixels a picture read or written by the tools may have (8192 x
// 8192), checked against its declared size before anything is allocated.
constexpr size_t kMaxPicturePixels = size_t(1) << 26;

// Reads the whole file. A file larger than limit.bytes is refused with
// "larger than N MiB, more than <what> can need".
bool read_file_bytes(const std::string &path, std::vector<uint8_t> &bytes, const ReadLimit &limit,
                     std::string *error);

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Prepares the output named `path` (see above). False, with the reason
    // in error, when it cannot be written; nothing has then been changed.
    bool open(const std::string &path, std::string *error);
    // The path a program that opens its output by name (ffmpeg) is to
    // write: the temporary file, or the device itself.
    const std::string &write_path() const { return direct_ ? target_ : temp_; }
    // Written directly (standard output or a device), not renamed into place.
    bool direct() const { return direct_; }
    bool is_open() const { return fd_ >= 0; }
    // Writes all of the bytes; false with the system's reason on failure.
    bool write(const uint8_t *data, size_t size, std::string *error);
    // Puts the finished output in place: the temporary file renamed over
    // the target. False (the temporary file removed) when that fails.
    bool commit(std::string *error);
    // Abandons the output: only the temporary file is removed.
    void discard();

  private:
    int fd_ = -1;
    bool direct_ = false;
    bool own_fd_ = true; // false for standard output
    std::string name_;   // as the caller gave it, for messages
    std::string target_; // the file finally written: symlinks resolved
    std::string temp_;
};

// The whole of `bytes` as the output `path`, through OutputFile.
bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string *error);

// Bytes from a file made fit for a terminal: printable ASCII as it is, a
// backslash doubled, every other byte (escape codes, newlines, binary) as
// \xNN.
std::string printable_bytes(std::string_view text);

// True when both paths name one existing file: the same device and inode,
// through symlinks and hard links alike.
bool same_file(const std::string &a, const std::string &b);
