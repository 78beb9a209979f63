/*
 * Reads whole files under a size limit and replaces files so that a reader of the target sees the
 * old bytes or the finished new ones. OutputFile carries the state of one output through open,
 * write and commit: bytes go into a temporary file beside the target, and commit renames it into
 * place, while discard drops it. Standard output, devices and pipes take the bytes directly and
 * skip the rename. Failures come back as false, with a reason in the error string when the caller
 * passes one.
 */
#include "platform/files.h"

#include "platform/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void set_error(std::string *error, std::string text) {
    if (error) *error = std::move(text);
}

std::string reason(int err) { return std::strerror(err); }

// "a/b.mp4" gives "a", "b.mp4" gives "." and "/b.mp4" gives "/", so adding "/" and a name always
// makes a usable path.
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: each symlink on the way replaced by what it
// points to (a relative one from the link's own folder). A path that does
// not exist, or a link whose target does not, names itself or that target.
bool resolve_links(const std::string &path, std::string &out, std::string *error) {
    std::string at = path;
    // The bound ends a cycle of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = at;
            return true;
        }
        char buf[4096];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) {
            set_error(error, reason(errno));
            return false;
        }
        // readlink adds no terminating zero, so the length comes from n. With the link "/a/l"
        // holding "b", the next path tried is "/a/b".
        const std::string to(buf, size_t(n));
        at = to[0] == '/' ? to : folder_of(at) + "/" + to;
    }
    set_error(error, reason(ELOOP));
    return false;
}

// The mask can only be read by setting it, so it is put back at once.
mode_t process_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

bool read_file_bytes(const std::string &path, std::vector<uint8_t> &bytes, const ReadLimit &limit,
                     std::string *error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        set_error(error, reason(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        set_error(error, "is a directory");
        return false;
    }
    // One byte past the limit tells a file that is too large. A regular
    // file's room is its size; a device's or a pipe's is the limit, of which
    // only what is read takes memory.
    std::vector<uint8_t> data;
    const bool sized = S_ISREG(st.st_mode) && size_t(st.st_size) <= limit.bytes;
    data.reserve((sized ? size_t(st.st_size) : limit.bytes) + 1);
    uint8_t buf[65536];
    for (;;) {
        // With a limit of 10 and 8 bytes held, at most 3 are asked for: an eleventh byte proves
        // the file too large.
        const size_t want = std::min(sizeof buf, limit.bytes + 1 - data.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may change errno.
            const int err = errno;
            close(fd);
            set_error(error, "cannot be read: " + reason(err));
            return false;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
        if (data.size() > limit.bytes) {
            close(fd);
            const bool mib = limit.bytes >= (1u << 20) && limit.bytes % (1u << 20) == 0;
            set_error(error, "larger than " +
                                 (mib ? std::to_string(limit.bytes >> 20) + " MiB"
                                      : std::to_string(limit.bytes) + " bytes") +
                                 ", more than " + limit.what + " can need");
            return false;
        }
    }
    close(fd);
    // The caller's vector changes only on success.
    bytes = std::move(data);
    return true;
}

bool OutputFile::open(const std::string &path, std::string *error) {
    // Opening again drops an output that was not committed.
    discard();
    name_ = path;
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        // Standard output belongs to the process, so neither commit nor discard closes it.
        own_fd_ = false;
        direct_ = true;
        target_ = "/dev/stdout";
        return true;
    }
    if (path.empty()) {
        set_error(error, "no file name");
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            set_error(error, "is a directory");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device, FIFO or socket: written where it is.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                set_error(error, reason(errno));
                return false;
            }
            own_fd_ = true;
            direct_ = true;
            target_ = path;
            return true;
        }
    }
    // rename would replace a symlink itself, so the temporary file is made for the file the link
    // leads to.
    if (!resolve_links(path, target_, error)) return false;
    // A new file gets the usual mode; an existing one keeps its own.
    mode_t mode = 0666 & ~process_umask();
    const bool existed = stat(target_.c_str(), &st) == 0;
    if (existed) mode = st.st_mode & 07777;
    // The same folder means the same file system, which rename needs. "out/v.mp4" becomes
    // "out/.v.mp4." plus six characters that mkostemp fills in, which is why the name is held in a
    // writable buffer.
    std::string templ = folder_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        set_error(error, reason(errno));
        return false;
    }
    temp_ = name.data();
    signals_remove_on_end(temp_.c_str());
    own_fd_ = true;
    direct_ = false;
    // An existing file keeps its owner where this process may give it (as
    // root); elsewhere it becomes this user's, as any new file.
    if (existed && (st.st_uid != geteuid() || st.st_gid != getegid()))
        (void)!fchown(fd_, st.st_uid, st.st_gid);
    // Comes after fchown, which can clear the set-user and set-group bits. It is needed for new
    // files too, as mkostemp creates them with mode 0600.
    fchmod(fd_, mode);
    return true;
}

// Loops because a write may take only part of the bytes. After a failure the temporary file is
// incomplete and must not be committed.
bool OutputFile::write(const uint8_t *data, size_t size, std::string *error) {
    if (fd_ < 0) {
        set_error(error, "not open");
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno; it counts as a full disk, so the loop
            // cannot spin.
            set_error(error, reason(n < 0 ? errno : ENOSPC));
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Works once per open: afterwards descriptor and temporary name are both cleared, and a second
// call reports "not open".
bool OutputFile::commit(std::string *error) {
    if (fd_ < 0 && temp_.empty()) {
        set_error(error, "not open");
        return false;
    }
    bool ok = true;
    int err = 0;
    // close can report a late write error, so it must succeed before the rename replaces the
    // target.
    if (fd_ >= 0 && own_fd_ && close(fd_) != 0) ok = false, err = errno;
    // Keeps discard from closing the descriptor a second time.
    fd_ = -1;
    if (ok && !direct_ && rename(temp_.c_str(), target_.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        // err was taken earlier because the calls in here may change errno.
        discard();
        set_error(error, reason(err));
        return false;
    }
    signals_forget_file(temp_.c_str());
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0 && own_fd_) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        signals_forget_file(temp_.c_str());
        unlink(temp_.c_str());
    }
    temp_.clear();
}

bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes,
                      std::string *error) {
    OutputFile out;
    // The chain stops at the first failure, so a partly written file is never renamed over the
    // target.
    return out.open(path, error) && out.write(bytes.data(), bytes.size(), error) &&
           out.commit(error);
}

// Makes any bytes printable ASCII without ambiguity: a newline becomes \x0a, while a backslash in
// the text is doubled. UTF-8 letters are escaped byte by byte.
std::string printable_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside hex.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Compares device and inode, so symlinks and hard links to one file match. A path that does not
// exist matches nothing, not even itself.
bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
