// Audio output: 16-bit stereo, pulled by a callback that fills one block at a
// time. Two outputs share this interface: an SDL2 audio device, and a
// no-sound output that calls the callback on a steady clock and throws the
// samples away, so that replay advances in real time either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fills frames stereo frames (2 * frames int16 values, left then right).
// Runs on the output's own thread.
using audio_callback = void (*)(void *user, int16_t *out, int frames);

struct AudioOutput;

struct AudioFormat {
    int rate = 0;   // frames per second
    int frames = 0; // frames per callback
    // When the callback is called, the output is still playing this many
    // frames from before the first frame it asks for: what it holds of the
    // blocks already handed over. 0 for the no-sound output, which "plays" a
    // block from the moment it asks for it.
    int latency_frames = 0;
};

// Names of the audio output devices SDL knows, in its order. Empty when the
// audio subsystem cannot start.
std::vector<std::string> audio_device_names();

// Opens an SDL audio device (device empty: the system's default) asking for
// rate and frames; format receives what the device granted. The device
// starts paused. Null when no device opens; audio_error() then says why.
AudioOutput *audio_open_device(const std::string &device, int rate, int frames,
                               audio_callback callback, void *user, AudioFormat *format);

// Opens the no-sound output: a thread that calls the callback once per
// block at the times a device of that rate would, by std::chrono::steady_clock.
// Starts paused. Null only when the thread cannot be made.
AudioOutput *audio_open_silent(int rate, int frames, audio_callback callback, void *user,
                               AudioFormat *format);

// Starts or resumes the callbacks.
void audio_start(AudioOutput *output);
// Holds the output still (paused true) or lets it go on: no callbacks while
// paused; when a pause returns, no callback is running or will run until
// the output goes on. The no-sound output's clock stops too, so that it
// takes up where it stopped.
void audio_pause(AudioOutput *out, bool paused);

void audio_close(AudioOutput *output);

bool audio_is_silent(const AudioOutput *output);
const char *audio_error();
