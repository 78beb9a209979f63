// A video encoder fed on pipes: the ffmpeg program, started with an argument
// vector (never through a shell), reading raw frames on one pipe and raw
// 16-bit stereo samples on another, writing an MP4 with H.264 and AAC.
#pragma once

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

class Encoder {
  public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Starts ffmpeg. Returns false (with `error` set) when it cannot start.
    bool start(const EncoderSettings &settings, std::string &error);
    // Queues one frame (width x height pixels of 4 bytes: blue, green, red,
    // unused) and its samples (interleaved stereo), then writes as much as the
    // pipes take, waiting until the queue is short again. False when ffmpeg
    // has gone away.
    bool write(const uint8_t *frame, const int16_t *samples, size_t sample_frames);
    // Closes the pipes and waits for ffmpeg to finish the file. Returns its
    // exit status (0 on success).
    int finish();

  private:
    bool pump(bool wait_all);
    int pid_ = -1;
    int video_fd_ = -1, audio_fd_ = -1;
    std::vector<uint8_t> video_queue_, audio_queue_;
    size_t video_sent_ = 0, audio_sent_ = 0;
    size_t frame_bytes_ = 0;
};
