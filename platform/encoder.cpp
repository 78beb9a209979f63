#include "platform/encoder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Widens a pipe towards `want` bytes, as far as the system allows
// (/proc/sys/fs/pipe-max-size for an unprivileged process), so that a frame
// goes over in few writes. Where that fails the pipe keeps its size.
void widen_pipe(int fd, long want) {
    long most = want;
    if (FILE *f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        long v = 0;
        if (std::fscanf(f, "%ld", &v) == 1 && v > 0) most = std::min(most, v);
        std::fclose(f);
    }
#ifdef F_SETPIPE_SZ
    // Over the per-user allowance the kernel says EPERM; a smaller size may do.
    for (long size = most; size >= 65536; size /= 2)
        if (fcntl(fd, F_SETPIPE_SZ, int(size)) >= 0) return;
#else
    (void)fd;
#endif
}

// The processors ffmpeg runs on: those this process may run on but the one
// it runs on now, where that leaves ffmpeg at least two (with fewer, ffmpeg
// is better off using the drawing's processor while the drawing waits). ffmpeg's threads then never
// take the drawing's processor while it waits for a slot, so its caches still hold the frame's
// planes when it draws again (velmora's processor time in a capture 9.1 -> 8.7 s). The scheduler
// keeps the drawing where it was unless that processor is wanted elsewhere; nothing is pinned.
// `count` is how many processors that leaves (0 when it is not known).
struct EncoderCpus {
#ifdef CPU_COUNT
    cpu_set_t set;
#endif
    long count = 0;
};

EncoderCpus encoder_cpus() {
    EncoderCpus cpus;
#ifdef CPU_COUNT
    CPU_ZERO(&cpus.set);
    if (sched_getaffinity(0, sizeof cpus.set, &cpus.set) != 0) return {};
    const int here = sched_getcpu();
    if (CPU_COUNT(&cpus.set) > 2 && here >= 0 && CPU_ISSET(here, &cpus.set))
        CPU_CLR(here, &cpus.set);
    cpus.count = CPU_COUNT(&cpus.set);
#endif
    return cpus;
}

// The encoder's threads: one per processor it may run on, but no more than
// one per 48 rows of the frame (and at most 16). x264's frame threads each
// wait on rows of the frame before them, so a short frame gives extra
// threads nothing to do but wait: at 400 x 300 six threads encode the show
// about a quarter faster than fifteen.
std::string thread_count(long cpus, int height) {
    long n = cpus > 0 ? cpus : sysconf(_SC_NPROCESSORS_ONLN);
    n = std::min<long>({n, 16, std::max(2, height / 48)});
    return std::to_string(n < 1 ? 1 : n);
}

// Copies a frame into its slot with stores that go around the caches: the
// slot is read next by ffmpeg on another processor, so its lines need not
// be fetched first (as an ordinary store must, from wherever ffmpeg's read
// left them), and the drawing's own lines stay in the cache.
void copy_to_slot(uint8_t *to, const uint8_t *from, size_t n) {
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
    size_t i = 0;
    const size_t lead = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    if (lead) {
        std::memcpy(to, from, std::min(lead, n));
        i = std::min(lead, n);
    }
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i + 48), d);
    }
    _mm_sfence(); // the stores are seen before the pipe is given the slot
    if (i < n) std::memcpy(to + i, from + i, n - i);
#else
    std::memcpy(to, from, n);
#endif
}

} // namespace

void ByteRing::push(const uint8_t *data, size_t n) {
    if (n == 0) return; // (data may then be null)
    if (size_ + n > buf_.size()) {
        // Grow to a power of two that holds everything, the oldest byte first.
        size_t cap = buf_.empty() ? 1 << 16 : buf_.size();
        while (cap < size_ + n) cap *= 2;
        std::vector<uint8_t> bigger(cap);
        if (size_ > 0) {
            const size_t first = front_size();
            std::memcpy(bigger.data(), buf_.data() + head_, first);
            std::memcpy(bigger.data() + first, buf_.data(), size_ - first);
        }
        buf_.swap(bigger);
        head_ = 0;
    }
    size_t tail = head_ + size_;
    if (tail >= buf_.size()) tail -= buf_.size();
    const size_t first = std::min(n, buf_.size() - tail);
    std::memcpy(buf_.data() + tail, data, first);
    if (n > first) std::memcpy(buf_.data(), data + first, n - first);
    size_ += n;
}

void ByteRing::pop(size_t n) {
    n = std::min(n, size_);
    head_ += n;
    if (head_ >= buf_.size()) head_ -= buf_.size();
    size_ -= n;
    if (size_ == 0) head_ = 0;
}

std::string find_program(const std::string &name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry means the working directory.
        std::string full = end > start ? dirs.substr(start, end - start) : std::string(1, '.');
        full += '/';
        full += name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
        start = end + 1;
    }
    return "";
}

bool Encoder::SlotMemory::allocate(size_t bytes) {
    release();
    // Mapped with room to start on a 2 MiB boundary; the rest is given back.
    const size_t huge = size_t(2) << 20;
    const size_t size = (bytes + huge - 1) / huge * huge;
    void *m =
        mmap(nullptr, size + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    uint8_t *base = static_cast<uint8_t *>(m);
    uint8_t *start =
        reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(base) + huge - 1) / huge * huge);
    if (start > base) munmap(base, size_t(start - base));
    if (start + size < base + size + huge) munmap(start + size, size_t(base + huge - start));
#ifdef MADV_HUGEPAGE
    madvise(start, size, MADV_HUGEPAGE);
#endif
    data_ = start;
    size_ = size;
    return true;
}

void Encoder::SlotMemory::release() {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

Encoder::~Encoder() {
    if (pid_ > 0) finish();
}

bool Encoder::open_output(const std::string &path, std::string &error) {
    std::string why;
    if (output_.open(path, &why)) return true;
    error = "cannot write " + path + ": " + why;
    return false;
}

bool Encoder::start(const EncoderSettings &s, std::string &error) {
    if (!output_.is_open() && !open_output(s.output, error)) return false;
    frame_bytes_ = size_t(s.width) * size_t(s.height) * 4;
    if (!slots_.allocate(frame_bytes_ * kFrameSlots)) {
        error = "no memory for the frame slots";
        return false;
    }
    int video[2], audio[2], messages[2];
    if (pipe(video) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe(audio) != 0) {
        error = std::strerror(errno);
        close(video[0]);
        close(video[1]);
        return false;
    }
    if (pipe(messages) != 0) {
        error = std::strerror(errno);
        for (int fd : {video[0], video[1], audio[0], audio[1]}) close(fd);
        return false;
    }
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const EncoderCpus cpus = encoder_cpus();
    const std::string threads = thread_count(cpus.count, s.height);
    // -y: the file ffmpeg opens is our own new temporary file, or a device.
    const std::vector<std::string> args = {
        s.ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        // Raw inputs need no probing; without these ffmpeg would wait for
        // seconds of one input while the other pipe is full.
        // video: raw frames on fd 3
        "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "64", "-f", "rawvideo",
        "-pix_fmt", "bgr0", "-video_size", size, "-framerate", std::to_string(s.fps), "-i",
        "pipe:3",
        // sound: raw samples on fd 4
        "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "1024", "-f", "s16le",
        "-ar", std::to_string(s.sample_rate), "-ac", "2", "-i", "pipe:4", "-map", "0:v", "-map",
        "1:a", "-filter_threads", threads,
        // The conversion to YUV named, and tagged as it is: the BT.601 matrix
        // in limited range, from RGB of sRGB's (BT.709's) primaries and
        // curve. Untagged, players take an HD size for BT.709 and decode it
        // with the wrong matrix.
        "-vf", "scale=out_color_matrix=bt601:out_range=tv", "-colorspace", "smpte170m",
        "-color_range", "tv", "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-c:v",
        "libx264", "-threads", threads, "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
        "-c:a", "aac",
        // At this rate the constant-quantiser coder sounds as good as the
        // default two-loop search and takes half the time, on the thread
        // that otherwise holds the whole encoder up.
        "-aac_coder", "fast", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4",
        output_.write_path()};
    // Built before the fork: the child only calls what is safe there.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        error = std::strerror(errno);
        for (int fd : {video[0], video[1], audio[0], audio[1], messages[0], messages[1]}) close(fd);
        pid_ = -1;
        return false;
    }
    if (pid_ == 0) {
        // A group of its own: Ctrl+C at the terminal is for velmora, which
        // then closes the pipes so that ffmpeg finishes the file.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
#ifdef CPU_COUNT
        if (cpus.count > 0) sched_setaffinity(0, sizeof cpus.set, &cpus.set);
#endif
        // fds 3 and 4 are the read ends, 2 the message pipe; everything else
        // of ours is closed.
        int vr = fcntl(video[0], F_DUPFD, 10), ar = fcntl(audio[0], F_DUPFD, 10);
        dup2(messages[1], 2);
        dup2(vr, 3);
        dup2(ar, 4);
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid_, pid_); // also here, so that it holds before either goes on
    close(video[0]);
    close(audio[0]);
    close(messages[1]);
    lend_ = true;
    frames_in_ = 0;
    video_total_sent_ = video_read_ = 0;
    video_retry_ = {};
    video_fd_ = video[1];
    audio_fd_ = audio[1];
    message_fd_ = messages[0];
    // A frame of 400 x 300 is 480000 bytes: over a pipe of the default
    // 64 KiB it would take eight writes and wake-ups.
    widen_pipe(video_fd_, 16l << 20);
#ifdef F_GETPIPE_SZ
    video_pipe_size_ = std::max(0, fcntl(video_fd_, F_GETPIPE_SZ));
#endif
    widen_pipe(audio_fd_, 1l << 20);
    set_nonblocking(video_fd_);
    set_nonblocking(audio_fd_);
    set_nonblocking(message_fd_);
    // A closed pipe is an error from write (EPIPE), not the end of velmora.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Passes ffmpeg's messages on. With its log level at "error" every message
// is a failure: the run stops rather than go on writing a file that ffmpeg
// has said it cannot make.
void Encoder::read_messages() {
    if (message_fd_ < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t k = read(message_fd_, buf, sizeof buf);
        if (k > 0) {
            std::fputs(reported_ ? "" : "\n", stderr);
            std::fwrite(buf, 1, size_t(k), stderr);
            reported_ = true;
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k == 0) {
            close(message_fd_);
            message_fd_ = -1;
        }
        return;
    }
}

bool Encoder::exited() {
    if (pid_ <= 0) return true;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_ = -1;
        return true;
    }
    return false;
}

void Encoder::close_pipes() {
    for (int *fd : {&video_fd_, &audio_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void Encoder::fail(const std::string &why) {
    if (error_.empty()) error_ = why;
    close_pipes();
    if (pid_ > 0) {
        // Its whole group: a script standing in for ffmpeg may have children.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    read_messages();
    if (message_fd_ >= 0) close(message_fd_);
    message_fd_ = -1;
    // Only our own temporary file: an existing output is left as it was.
    output_.discard();
    frames_in_ = 0;
    video_total_sent_ = video_read_ = 0;
    audio_queue_.clear();
}

void Encoder::abandon(const std::string &why) { fail(why); }

// A pipe's reader has gone. A process that ends closes its files a moment
// before it can be reaped: give it that moment, so that an ffmpeg that ended
// is reported with its status.
void Encoder::input_closed() {
    for (int i = 0; i < 50 && !exited(); ++i) usleep(2000);
    if (pid_ <= 0)
        fail("ffmpeg ended before the end of its input (" + describe_status(status_) + ")");
    else
        fail("ffmpeg closed its input");
}

// Asks the pipe how many of the bytes lent it still holds, and so how many
// ffmpeg has read.
void Encoder::learn_video_read() {
    int unread = -1;
    if (video_fd_ < 0 || ioctl(video_fd_, FIONREAD, &unread) != 0 || unread < 0) return;
    if (video_total_sent_ >= (unsigned long long)unread)
        video_read_ = std::max(video_read_, video_total_sent_ - (unsigned long long)unread);
}

// Whether the next frame's slot has been read by ffmpeg. The pipe never
// holds more bytes than its size (a page at most in each of its buffers),
// so every byte lent that much before the last one lent has been read: with
// frames large beside the pipe that settles it without asking the pipe
// (whose lock ffmpeg holds while it copies, so that asking spins on it).
// While lending the frames already queued will settle it, the answer waits
// for that; only when it cannot is the pipe asked how much of what was lent
// it still holds.
bool Encoder::slot_free() {
    if (frames_in_ < kFrameSlots) return true;
    const unsigned long long end =
        (unsigned long long)(frames_in_ - kFrameSlots + 1) * frame_bytes_;
    if (video_read_ >= end) return true;
    if (video_pipe_size_ > 0) {
        const unsigned long long proof = end + (unsigned long long)video_pipe_size_;
        if (video_total_sent_ >= proof) return true;
        if ((unsigned long long)frames_in_ * frame_bytes_ >= proof) return false;
    }
    learn_video_read();
    return video_read_ >= end;
}

// Sends queued bytes to whichever pipe ffmpeg is reading, so that it never
// waits on one pipe while we wait on the other. Each wait is short; between
// waits ffmpeg's messages and its end are looked at, and a stall is timed.
// Without wait_all it returns once the next frame has a free slot and the
// sound queue is short; with it, once everything has gone into the pipes.
bool Encoder::pump(bool wait_all) {
    const size_t kKeepSound = 1u << 20; // let up to 1 MiB of sound wait
    // A full pipe is tried again a millisecond later rather than at every
    // piece ffmpeg takes from it, so that each write moves a large piece.
    const auto kRetry = std::chrono::milliseconds(1);
    Clock::time_point progress = Clock::now();
    unsigned long long read_before = video_read_;
    for (;;) {
        if (!error_.empty()) return false;
        const unsigned long long vleft =
            (unsigned long long)frames_in_ * frame_bytes_ - video_total_sent_;
        const size_t aleft = audio_queue_.size();
        if (wait_all ? vleft == 0 && aleft == 0 : aleft < kKeepSound && slot_free()) break;
        if (reported_) {
            fail("ffmpeg reported an error");
            return false;
        }
        if (exited()) {
            fail("ffmpeg ended before the end of its input (" + describe_status(status_) + ")");
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (video_read_ != read_before) read_before = video_read_, progress = now;
        if (now - progress > std::chrono::seconds(kStallSeconds)) {
            fail("ffmpeg took nothing for " + std::to_string(kStallSeconds) + " s");
            return false;
        }
        const bool try_video = vleft && now >= video_retry_;
        pollfd fds[3];
        int n = 0;
        if (try_video) fds[n++] = {video_fd_, POLLOUT, 0};
        if (aleft) fds[n++] = {audio_fd_, POLLOUT, 0};
        if (message_fd_ >= 0) fds[n++] = {message_fd_, POLLIN, 0};
        // Short waits while video waits for its retry, or for ffmpeg to read
        // a slot when everything is lent.
        const timespec shortly{0, 1000000}, later{0, 100000000};
        const bool soon = (vleft && !try_video) || (!vleft && !aleft);
        if (ppoll(fds, nfds_t(n), soon ? &shortly : &later, nullptr) < 0) {
            if (errno == EINTR) continue;
            fail(std::string("poll: ") + std::strerror(errno));
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].fd == message_fd_) {
                if (fds[i].revents) read_messages();
                continue;
            }
            if (fds[i].revents & (POLLERR | POLLHUP)) {
                input_closed();
                return false;
            }
            if (!(fds[i].revents & POLLOUT)) continue;
            ssize_t k;
            size_t len = 0;
            if (fds[i].fd == video_fd_) {
                // The rest of the oldest frame not yet sent, from its slot.
                const size_t offset = size_t(video_total_sent_ % frame_bytes_);
                const size_t slot = size_t((video_total_sent_ / frame_bytes_) % kFrameSlots);
                uint8_t *from = slots_.data() + slot * frame_bytes_ + offset;
                len = frame_bytes_ - offset;
                k = -1;
                if (lend_) {
                    const iovec piece{from, len};
                    k = vmsplice(video_fd_, &piece, 1, SPLICE_F_NONBLOCK);
                    if (k < 0 && (errno == EINVAL || errno == ENOSYS)) lend_ = false;
                }
                if (!lend_) k = ::write(video_fd_, from, len);
            } else {
                k = ::write(audio_fd_, audio_queue_.front(), audio_queue_.front_size());
            }
            if (k < 0 && errno != EAGAIN && errno != EINTR) {
                if (errno == EPIPE)
                    input_closed();
                else
                    fail(std::string("write: ") + std::strerror(errno));
                return false;
            }
            if (fds[i].fd == video_fd_ && (k < 0 || size_t(k) < len))
                video_retry_ = Clock::now() + kRetry; // the pipe is full
            if (k > 0) {
                if (fds[i].fd == video_fd_)
                    video_total_sent_ += size_t(k);
                else
                    audio_queue_.pop(size_t(k));
                progress = Clock::now();
            }
        }
    }
    frames_sent_ = frame_bytes_ ? (long long)(video_total_sent_ / frame_bytes_) : 0;
    return true;
}

bool Encoder::write(const uint8_t *frame, const int16_t *samples, size_t sample_frames) {
    if (!error_.empty() || video_fd_ < 0) return false;
    // The slot is free: pump returned last time only once it was.
    uint8_t *slot = next_frame();
    if (frame != slot) copy_to_slot(slot, frame, frame_bytes_);
    ++frames_in_;
    audio_queue_.push(reinterpret_cast<const uint8_t *>(samples), sample_frames * 4);
    return pump(false);
}

uint8_t *Encoder::next_frame() {
    if (!error_.empty() || video_fd_ < 0) return nullptr;
    return slots_.data() + size_t(frames_in_ % kFrameSlots) * frame_bytes_;
}

bool Encoder::finish() {
    if (!error_.empty()) return false;
    if (pid_ <= 0 && video_fd_ < 0) return false;
    if (!pump(true)) return false;
    close_pipes();
    // ffmpeg now writes the rest of the file and ends.
    const Clock::time_point begin = Clock::now();
    while (!exited()) {
        if (Clock::now() - begin > std::chrono::seconds(kFinishSeconds)) {
            fail("ffmpeg did not finish the file within " + std::to_string(kFinishSeconds) + " s");
            return false;
        }
        pollfd p{message_fd_, POLLIN, 0};
        if (message_fd_ >= 0) {
            if (poll(&p, 1, 100) > 0) read_messages();
        } else {
            usleep(20000);
        }
    }
    read_messages();
    if (message_fd_ >= 0) close(message_fd_);
    message_fd_ = -1;
    if (!WIFEXITED(status_) || WEXITSTATUS(status_) != 0) {
        fail("ffmpeg failed (" + describe_status(status_) + ")");
        return false;
    }
    if (reported_) {
        fail("ffmpeg reported an error");
        return false;
    }
    std::string why;
    if (!output_.commit(&why)) {
        fail("the finished video cannot be put in place: " + why);
        return false;
    }
    return true;
}
