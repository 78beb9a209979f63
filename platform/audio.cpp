#include "platform/audio.h"

#include "platform/library_noise.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct AudioOutput {
    bool silent = false;
    audio_callback callback = nullptr;
    void *user = nullptr;
    AudioFormat format;

    // SDL device
    SDL_AudioDeviceID device = 0;

    // No-sound output
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool quit = false;
    bool paused = false;
    bool in_callback = false; // the thread is filling a block, unlocked
    std::vector<int16_t> block;
};

namespace {

std::string g_error;

// SDL's audio subsystem is reference-counted by SDL itself; each open device
// holds one reference, as does each listing of the devices.
bool audio_subsystem_up() {
    LibraryNoiseGuard quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_error = SDL_GetError();
        return false;
    }
    return true;
}

void sdl_trampoline(void *userdata, Uint8 *stream, int len) {
    AudioOutput *out = static_cast<AudioOutput *>(userdata);
    out->callback(out->user, reinterpret_cast<int16_t *>(stream), len / 4);
}

// The no-sound output: block k is due k * frames / rate seconds after the
// start, measured on the steady clock from the first start. A thread that
// falls behind (a stopped process, a loaded machine) renders the missed
// blocks at once, so that replay stays in step with the clock.
void silent_loop(AudioOutput *out) {
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(out->mutex);
    out->wake.wait(lock, [out] { return out->started || out->quit; });
    clock::time_point origin = clock::now();
    const int64_t rate = out->format.rate;
    const int64_t frames = out->format.frames;
    int64_t block = 0;
    while (!out->quit) {
        if (out->paused) {
            // The blocks are due that much later.
            const clock::time_point since = clock::now();
            out->wake.wait(lock, [out] { return !out->paused || out->quit; });
            origin += clock::now() - since;
            continue;
        }
        out->in_callback = true;
        lock.unlock();
        out->callback(out->user, out->block.data(), int(frames));
        lock.lock();
        out->in_callback = false;
        out->wake.notify_all();
        ++block;
        const auto due =
            origin + std::chrono::nanoseconds(block * frames * int64_t(1000000000) / rate);
        out->wake.wait_until(lock, due, [out] { return out->quit || out->paused; });
    }
}

} // namespace

std::vector<std::string> audio_device_names() {
    LibraryNoiseGuard quiet; // listing opens the sound system too
    std::vector<std::string> names;
    if (!audio_subsystem_up()) return names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char *name = SDL_GetAudioDeviceName(i, 0);
        if (name) names.emplace_back(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

AudioOutput *audio_open_device(const std::string &device, int rate, int frames,
                               audio_callback callback, void *user, AudioFormat *format) {
    if (!audio_subsystem_up()) return nullptr;
    AudioOutput *out = new AudioOutput;
    out->callback = callback;
    out->user = user;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(frames);
    want.callback = sdl_trampoline;
    want.userdata = out;
    // The rate and block size may change; the format and channel count are fixed.
    {
        LibraryNoiseGuard quiet;
        out->device =
            SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (out->device == 0) {
        g_error = SDL_GetError();
        delete out;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    out->format.rate = have.freq;
    out->format.frames = have.samples;
    // SDL reports no latency. While the callback fills one block the device
    // still plays the one before, so the first sample of the new block is
    // heard one block after the callback.
    out->format.latency_frames = int(have.samples);
    *format = out->format;
    return out;
}

AudioOutput *audio_open_silent(int rate, int frames, audio_callback callback, void *user,
                               AudioFormat *format) {
    AudioOutput *out = new AudioOutput;
    out->silent = true;
    out->callback = callback;
    out->user = user;
    out->format.rate = rate;
    out->format.frames = frames;
    out->format.latency_frames = 0;
    out->block.assign(size_t(frames) * 2, 0);
    try {
        out->thread = std::thread(silent_loop, out);
    } catch (const std::system_error &e) {
        g_error = e.what();
        delete out;
        return nullptr;
    }
    *format = out->format;
    return out;
}

void audio_start(AudioOutput *out) {
    if (!out) return;
    if (out->silent) {
        std::lock_guard<std::mutex> lock(out->mutex);
        out->started = true;
        out->wake.notify_all();
    } else {
        SDL_PauseAudioDevice(out->device, 0);
    }
}

void audio_pause(AudioOutput *out, bool paused) {
    if (!out) return;
    if (out->silent) {
        std::unique_lock<std::mutex> lock(out->mutex);
        out->paused = paused;
        out->wake.notify_all();
        // A block being filled is finished before pause returns.
        if (paused) out->wake.wait(lock, [out] { return !out->in_callback; });
    } else {
        SDL_PauseAudioDevice(out->device, paused ? 1 : 0);
    }
}

void audio_close(AudioOutput *out) {
    if (!out) return;
    if (out->silent) {
        {
            std::lock_guard<std::mutex> lock(out->mutex);
            out->quit = true;
            out->wake.notify_all();
        }
        out->thread.join();
    } else {
        // SDL_CloseAudioDevice waits for a running callback to return.
        SDL_CloseAudioDevice(out->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    delete out;
}

bool audio_is_silent(const AudioOutput *out) { return out && out->silent; }

const char *audio_error() { return g_error.c_str(); }
