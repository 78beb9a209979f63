// A video encoder fed on pipes: the ffmpeg program, started with an argument
// vector (never through a shell) in a process group of its own (so that a
// signal to the terminal's group does not reach it), reading raw frames on
// one pipe and raw 16-bit stereo samples on another, writing an MP4 with
// H.264 and AAC. Its error messages come through a third pipe and are
// passed on to standard error. It runs on the processors velmora may use
// but the one velmora runs on when it starts.
//
// ffmpeg writes the video into the output's temporary file (see OutputFile
// in platform/files.h), renamed over the output only once the video is
// finished; a device named as the output is written directly.
//
// No wait is unbounded: ffmpeg ending early, closing a pipe, reporting an
// error, or taking nothing for kStallSeconds is a failure, and then ffmpeg
// is ended and the temporary file removed: an existing output keeps its
// bytes.
#pragma once

#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The path of an executable named `name` on PATH, or "" when there is none.
std::string find_program(const std::string &name);

struct EncoderSettings {
    std::string ffmpeg; // path of the ffmpeg program
    std::string output; // the file to write
    int width = 400, height = 300;
    int fps = 60;
    int sample_rate = 48000;
};

// Bytes waiting for a pipe, first in first out, in a ring that grows when
// full: sent bytes are dropped by moving the read position, never by moving
// the bytes behind them.
class ByteRing {
  public:
    void push(const uint8_t *data, size_t n);
    // The waiting bytes that lie in one piece from the oldest on.
    const uint8_t *front() const { return buf_.data() + head_; }
    size_t front_size() const { return std::min(size_, buf_.size() - head_); }
    void pop(size_t n);
    size_t size() const { return size_; }
    void clear() { head_ = size_ = 0; }

  private:
    std::vector<uint8_t> buf_;
    size_t head_ = 0, size_ = 0;
};

class Encoder {
  public:
    // How long ffmpeg may take no bytes at all while it runs, and how long
    // it may take to finish the file once its inputs are closed.
    static constexpr int kStallSeconds = 5;
    static constexpr int kFinishSeconds = 60;

    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Prepares the output (settings.output) before ffmpeg starts, so that a
    // caller learns early that it cannot be written; start does it when
    // the caller has not. False with the reason in error.
    bool open_output(const std::string &path, std::string &error);
    // Starts ffmpeg. Returns false (with `error` set) when it cannot start.
    bool start(const EncoderSettings &settings, std::string &error);
    // Queues one frame (width x height pixels of 4 bytes: blue, green, red,
    // unused) and its samples (interleaved stereo), then writes as much as the
    // pipes take, waiting until the queue is short again. False when ffmpeg
    // has failed (see error()); the temporary file is then already removed.
    // A frame already drawn in next_frame() is sent without a copy; any
    // other is copied into that slot with stores that bypass the cache.
    bool write(const uint8_t *frame, const int16_t *samples, size_t sample_frames);
    // The slot the next frame goes to (width x height x 4 bytes, free of
    // ffmpeg until write takes it): a caller that builds a frame there, such
    // as a scaled capture, saves write its copy. (A frame drawn again and
    // again in a buffer of its own is better handed to write: that buffer
    // stays in the cache, while a slot was last read on another processor.)
    // Null before start and after a failure.
    uint8_t *next_frame();
    // Sends what is queued, closes the pipes and waits for ffmpeg to finish
    // the file, then puts it in place. True when it did; otherwise error()
    // says why and the temporary file is removed.
    bool finish();
    // Ends ffmpeg at once and removes the temporary file.
    void abandon(const std::string &why);

    // Why the encoder failed ("" while it has not).
    const std::string &error() const { return error_; }
    // Frames handed to ffmpeg whole (all of them after a successful finish).
    long long frames_sent() const { return frames_sent_; }

    // How many frames may wait for ffmpeg in the encoder's own memory.
    static constexpr int kFrameSlots = 8;

  private:
    bool pump(bool wait_all);
    void learn_video_read(); // from the bytes the video pipe still holds
    bool slot_free();        // the next frame has a slot to go to
    void read_messages();
    bool exited(); // reaps ffmpeg if it has ended
    void fail(const std::string &why);
    void input_closed();
    void close_pipes();

    int pid_ = -1;
    int status_ = 0; // ffmpeg's wait status once reaped
    int video_fd_ = -1, audio_fd_ = -1, message_fd_ = -1;
    bool reported_ = false; // ffmpeg wrote an error message
    OutputFile output_;
    std::string error_;
    // Frames on their way: each is drawn or copied into the next of
    // kFrameSlots slots and lent to the pipe with vmsplice, which hands the
    // pipe the slot's pages instead of copying them into pages of its own.
    // A slot is written again only once ffmpeg has read all of it (the bytes
    // lent minus those still unread in the pipe). Where vmsplice is refused
    // the slots are written to the pipe instead. The slots lie in huge pages
    // where the system gives them, which are pinned for the pipe in far
    // fewer steps.
    class SlotMemory {
      public:
        SlotMemory() = default;
        ~SlotMemory() { release(); }
        SlotMemory(const SlotMemory &) = delete;
        SlotMemory &operator=(const SlotMemory &) = delete;
        bool allocate(size_t bytes); // zeroed; false when there is no memory
        void release();
        uint8_t *data() const { return data_; }

      private:
        uint8_t *data_ = nullptr;
        size_t size_ = 0;
    };
    SlotMemory slots_;
    bool lend_ = true;
    int video_pipe_size_ = 0;                             // bytes the video pipe holds (0: unknown)
    std::chrono::steady_clock::time_point video_retry_{}; // when a full pipe is tried again
    long long frames_in_ = 0;                             // frames copied into slots
    ByteRing audio_queue_;
    size_t frame_bytes_ = 0;
    long long frames_sent_ = 0;
    unsigned long long video_total_sent_ = 0; // bytes lent or written
    unsigned long long video_read_ = 0;       // bytes known to be read by ffmpeg
};
