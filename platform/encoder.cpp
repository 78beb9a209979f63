#include "platform/encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

Encoder::~Encoder() {
    if (pid_ > 0) finish();
}

bool Encoder::start(const EncoderSettings &s, std::string &error) {
    int video[2], audio[2];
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
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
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
        "1:a", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", s.output};
    pid_ = fork();
    if (pid_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        // fds 3 and 4 are the read ends; everything else of ours is closed.
        int vr = fcntl(video[0], F_DUPFD, 10), ar = fcntl(audio[0], F_DUPFD, 10);
        dup2(vr, 3);
        dup2(ar, 4);
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(video[0]);
    close(audio[0]);
    frame_bytes_ = size_t(s.width) * size_t(s.height) * 4;
    video_fd_ = video[1];
    audio_fd_ = audio[1];
    fcntl(video_fd_, F_SETFL, fcntl(video_fd_, F_GETFL) | O_NONBLOCK);
    fcntl(audio_fd_, F_SETFL, fcntl(audio_fd_, F_GETFL) | O_NONBLOCK);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Writes queued bytes to whichever pipe ffmpeg is reading, so that it never
// waits on one pipe while we wait on the other.
bool Encoder::pump(bool wait_all) {
    const size_t kKeep = 4u << 20; // let up to 4 MiB wait in the queues
    for (;;) {
        const size_t vleft = video_queue_.size() - video_sent_,
                     aleft = audio_queue_.size() - audio_sent_;
        if (vleft == 0 && aleft == 0) break;
        if (!wait_all && vleft + aleft < kKeep) break;
        pollfd fds[2];
        int n = 0;
        if (vleft) fds[n++] = {video_fd_, POLLOUT, 0};
        if (aleft) fds[n++] = {audio_fd_, POLLOUT, 0};
        if (poll(fds, nfds_t(n), 1000) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP)) return false;
            if (!(fds[i].revents & POLLOUT)) continue;
            const bool is_video = fds[i].fd == video_fd_;
            std::vector<uint8_t> &q = is_video ? video_queue_ : audio_queue_;
            size_t &sent = is_video ? video_sent_ : audio_sent_;
            ssize_t k = ::write(fds[i].fd, q.data() + sent, q.size() - sent);
            if (k < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (k > 0) sent += size_t(k);
        }
    }
    // Drop what has been sent.
    auto compact = [](std::vector<uint8_t> &q, size_t &sent) {
        if (sent == 0 || (sent < (1u << 20) && sent < q.size())) return;
        q.erase(q.begin(), q.begin() + long(sent));
        sent = 0;
    };
    compact(video_queue_, video_sent_);
    compact(audio_queue_, audio_sent_);
    return true;
}

bool Encoder::write(const uint8_t *frame, const int16_t *samples, size_t sample_frames) {
    if (pid_ <= 0 || video_fd_ < 0) return false;
    video_queue_.insert(video_queue_.end(), frame, frame + frame_bytes_);
    const uint8_t *a = reinterpret_cast<const uint8_t *>(samples);
    audio_queue_.insert(audio_queue_.end(), a, a + sample_frames * 4);
    return pump(false);
}

int Encoder::finish() {
    if (pid_ <= 0) return -1;
    if (video_fd_ >= 0) {
        pump(true);
        close(video_fd_);
        close(audio_fd_);
        video_fd_ = audio_fd_ = -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status)
                             : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
