#include "music/soundkit.h"

#include "platform/files.h"

#include "engine/error.h"
#include "music/soundkit_settings.h"
#include "music/soundkit_setup.h"
#include "music/soundkit_timing.h"
#include "platform/audio.h"

#include <libopenmpt/libopenmpt.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <termios.h>
#include <unistd.h>
#include <vector>

struct SoundKitModuleState {
    // libopenmpt's warnings go nowhere: the kit's own messages are its only output.
    std::ostream quiet{nullptr};
    std::unique_ptr<openmpt::module> replay;
};

sbinfile::~sbinfile() {
    if (handle) std::fclose(handle);
}

namespace {

// Replay is rendered in slices of this many frames; the position is read
// after each slice, so a row change is placed within one slice of its frame.
constexpr int kSlice = 64;

struct Kit {
    SOUNDKIT_PARAMS params;
    bool inited = false;
    bool terminal_saved = false;
    termios terminal{};

    MODULE *module = nullptr; // uploaded
    openmpt::module *replay = nullptr;
    AudioOutput *output = nullptr;
    SoundKitOutputInfo info{};
    bool playing = false;
    bool stopped = false;
    bool paused = false;
    int64_t paused_at = 0;         // the frame heard when replay was paused
    std::atomic<bool> held{false}; // hold_output: replay advanced offline until released
    int live_device = SOUNDKIT_DEVICE_AUDIO;

    // Rendering side (the output's thread while playing).
    SoundKitPositionLog log;
    SoundKitAnchorCell anchor;
    int64_t rendered = 0;           // frames handed out, music and silence
    std::atomic<bool> ended{false}; // song over, repeat off
    int64_t music_end = 0;          // frame where it ended
    int empty_reads = 0;

    // Reading side.
    int64_t offset_frames = 0;
    std::atomic<int64_t> heard_high{0}; // keeps the clock from going backwards
    int64_t stopped_at = 0;

    // Offline: one slice rendered ahead of what was handed out, so that the
    // position of the next frame to hand out is already known.
    std::vector<int16_t> ahead;
    int ahead_used = 0; // frames of the slice already handed out
    int64_t handed = 0;
    std::vector<int16_t> discard; // frames a seek renders but never hands out
};

Kit g_kit;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t replay_position(openmpt::module *replay) {
    return uint16_t((replay->get_current_order() & 0xFF) << 8 | (replay->get_current_row() & 0xFF));
}

// Renders frames into out, slice by slice, recording where positions begin.
// At the song's end replay goes on from the restart position (repeat) or the
// rest is silence.
void render(int16_t *out, int frames) {
    Kit &k = g_kit;
    int done = 0;
    while (done < frames) {
        if (k.ended.load(std::memory_order_relaxed)) {
            std::memset(out + 2 * done, 0, size_t(frames - done) * 4);
            k.rendered += frames - done;
            return;
        }
        const int n = std::min(kSlice, frames - done);
        size_t got = 0;
        try {
            got = k.replay->read_interleaved_stereo(k.info.rate, size_t(n), out + 2 * done);
        } catch (...) {
            got = 0;
        }
        if (got == 0) {
            // The song's end: the next read goes on from the restart position.
            // A module that renders nothing at all ends here for good.
            if (!k.params.repeat || ++k.empty_reads > 1) {
                k.music_end = k.rendered;
                k.ended.store(true, std::memory_order_release);
            }
            continue;
        }
        k.empty_reads = 0;
        // A short read ends the song: its frames still belong to the last
        // row, though the replay may already stand at the restart position.
        if (got == size_t(n)) k.log.record(k.rendered, replay_position(k.replay));
        k.rendered += int64_t(got);
        done += int(got);
    }
}

void output_callback(void *, int16_t *out, int frames) {
    Kit &k = g_kit;
    const int64_t first = k.rendered;
    const int64_t now = steady_ns();
    render(out, frames);
    k.anchor.publish({first - k.info.latency_frames, now});
}

// The frame being heard now, offset applied, never before one returned earlier.
int64_t heard_frame() {
    Kit &k = g_kit;
    if (!k.playing) return k.stopped ? k.stopped_at : 0;
    if (k.paused) return k.paused_at;
    int64_t h;
    if (k.info.device == SOUNDKIT_DEVICE_OFFLINE) {
        h = k.handed;
    } else {
        // Before the output's first callback nothing is heard yet; after a
        // hold the clock stays where offline replay left it.
        SoundKitAnchor a;
        h = k.anchor.read(a)
                ? soundkit_heard_frame(a, steady_ns(), k.info.rate, k.info.frames) - k.offset_frames
                : 0;
        if (h < 0) h = 0;
    }
    int64_t high = k.heard_high.load(std::memory_order_relaxed);
    while (h > high && !k.heard_high.compare_exchange_weak(high, h, std::memory_order_relaxed)) {
    }
    return h > high ? h : high;
}

void apply_render_params(openmpt::module &replay, const SOUNDKIT_PARAMS &p) {
    replay.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, p.interpolation);
    replay.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, p.stereo_separation);
    // Volume in percent as a gain in millibel; 0 % is silence (-100 dB).
    int millibel = p.volume <= 0 ? -10000 : int(std::lround(2000.0 * std::log10(p.volume / 100.0)));
    replay.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, millibel);
}

uint16_t read_u16(const std::vector<char> &b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

void close_output_at_exit() {
    Kit &k = g_kit;
    if (k.output) audio_close(k.output);
    k.output = nullptr;
}

} // namespace

void soundkit_fill_defaults(SOUNDKIT_PARAMS &params) { params = SOUNDKIT_PARAMS(); }

int soundkit_init(SOUNDKIT_PARAMS &params) {
    Kit &k = g_kit;
    if (params.device == SOUNDKIT_DEVICE_OFFLINE) {
        k.params = params;
        k.inited = true;
        return 1;
    }
    const std::string path = soundkit_settings_path(params);
    const bool remembered = soundkit_settings_load(path, params);
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (terminal) k.terminal_saved = tcgetattr(STDOUT_FILENO, &k.terminal) == 0;
    const bool screen = params.setup_screen == SOUNDKIT_SETUP_ALWAYS ||
                        (params.setup_screen == SOUNDKIT_SETUP_AUTO && !remembered);
    if (screen && terminal) {
        std::fflush(stdout);
        const int device = params.device;
        const std::string device_name = params.device_name;
        if (!soundkit_setup_screen(params, audio_device_names())) return 0;
        // A device forced by the caller is not what the user chose: keep the
        // remembered one in the file.
        SOUNDKIT_PARAMS remembered = params;
        if (params.force_nosound) {
            remembered.device = device;
            remembered.device_name = device_name;
        }
        if (!soundkit_settings_save(path, remembered))
            std::fprintf(stderr, "velmora: could not save the sound settings to %s\n",
                         path.c_str());
    }
    if (params.force_nosound) params.device = SOUNDKIT_DEVICE_NOSOUND;
    k.params = params;
    k.inited = true;
    return 1;
}

int soundkit_file_open(sbinfile &file, const char *name, int mode) {
    if (mode != SOUNDKIT_READ || file.handle) return 0;
    file.handle = std::fopen(name, "rb");
    return file.handle != nullptr;
}

int soundkit_load_xm(MODULE &module, sbinfile &file) {
    if (!file.handle || module.state) return 1;
    // An XM starts with its signature; the song header follows at byte 60.
    // The file is read no further than its first piece when the signature
    // is not there, and never past what a module can need (a device such as
    // /dev/zero would otherwise be read until memory runs out).
    static const char kSignature[] = "Extended Module: ";
    std::vector<char> bytes;
    char buf[65536];
    size_t n;
    std::rewind(file.handle);
    while ((n = std::fread(buf, 1, sizeof buf, file.handle)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        if (bytes.size() >= 17 && std::memcmp(bytes.data(), kSignature, 17) != 0) return 1;
        if (bytes.size() > kModuleLimit.bytes) return 1;
    }
    if (std::ferror(file.handle)) return 1;
    if (bytes.size() < 80 || std::memcmp(bytes.data(), kSignature, 17) != 0) return 1;
    auto state = std::make_unique<SoundKitModuleState>();
    try {
        state->replay = std::make_unique<openmpt::module>(bytes.data(), bytes.size(), state->quiet);
    } catch (...) {
        return 1;
    }
    openmpt::module &replay = *state->replay;
    if (replay.get_metadata("type") != "xm" || replay.get_num_orders() <= 0) return 1;
    module.title = replay.get_metadata("title");
    module.orders = replay.get_num_orders();
    module.restart_position = read_u16(bytes, 66);
    module.channels = replay.get_num_channels();
    module.patterns = replay.get_num_patterns();
    module.instruments = replay.get_num_instruments();
    module.initial_speed = replay.get_current_speed();
    module.initial_tempo = replay.get_current_tempo();
    module.duration_seconds = replay.get_duration_seconds();
    // At the song's end the next read goes on from the restart position, the
    // playing state carried over, as in a tracker.
    replay.ctl_set_text("play.at_end", "continue");
    replay.set_repeat_count(0);
    // No dither: its noise is random, and a capture must come out the same
    // every time.
    replay.ctl_set_integer("dither", 0);
    module.state = state.release();
    return 0;
}

void soundkit_file_close(sbinfile &file) {
    if (file.handle) std::fclose(file.handle);
    file.handle = nullptr;
}

int soundkit_upload(MODULE &module) {
    Kit &k = g_kit;
    if (!k.inited || !module.state || k.module) return 0;
    k.replay = module.state->replay.get();
    apply_render_params(*k.replay, k.params);
    k.info = {k.params.device, k.params.mixing_rate, k.params.buffer_frames, 0};
    if (k.params.device == SOUNDKIT_DEVICE_AUDIO) {
        AudioFormat f;
        k.output = audio_open_device(k.params.device_name, k.params.mixing_rate,
                                     k.params.buffer_frames, output_callback, nullptr, &f);
        if (k.output) {
            k.info = {SOUNDKIT_DEVICE_AUDIO, f.rate, f.frames, f.latency_frames};
        } else {
            std::fprintf(stderr, "velmora: no audio device opened (%s); playing without sound\n",
                         audio_error());
            k.info.device = SOUNDKIT_DEVICE_NOSOUND;
        }
    }
    if (k.info.device == SOUNDKIT_DEVICE_NOSOUND) {
        AudioFormat f;
        k.output = audio_open_silent(k.info.rate, k.info.frames, output_callback, nullptr, &f);
        if (!k.output) return 0;
        k.info.latency_frames = f.latency_frames;
    }
    k.offset_frames = soundkit_ms_to_frames(k.params.audio_offset_ms, k.info.rate);
    k.module = &module;
    // The fatal paths end the program with replay running; the output's
    // thread must stop before the kit's state goes away with the process.
    static bool at_exit = false;
    if (!at_exit) at_exit = std::atexit(close_output_at_exit) == 0;
    return 1;
}

int soundkit_play(MODULE &module) {
    Kit &k = g_kit;
    if (k.module != &module || k.playing || k.stopped) return 0;
    k.log.reset();
    k.anchor.reset();
    k.rendered = 0;
    k.ended.store(false);
    k.music_end = 0;
    k.empty_reads = 0;
    k.heard_high.store(0);
    k.playing = true;
    k.held = k.params.hold_output && k.info.device != SOUNDKIT_DEVICE_OFFLINE;
    if (k.held) {
        // Offline until released; the output stays open, not started.
        k.live_device = k.info.device;
        k.info.device = SOUNDKIT_DEVICE_OFFLINE;
    }
    if (k.info.device == SOUNDKIT_DEVICE_OFFLINE) {
        k.handed = 0;
        k.ahead.assign(size_t(kSlice) * 2, 0);
        render(k.ahead.data(), kSlice);
        k.ahead_used = 0;
    } else {
        audio_start(k.output);
    }
    return 1;
}

int soundkit_offline_render(int16_t *out, int frames) {
    Kit &k = g_kit;
    if (!k.playing || k.info.device != SOUNDKIT_DEVICE_OFFLINE || frames <= 0) return 0;
    // Whole slices from frame 0 on, handed out in any sizes: positions and
    // samples do not depend on how the caller steps.
    int done = 0;
    while (done < frames) {
        if (k.ahead_used == kSlice) {
            render(k.ahead.data(), kSlice);
            k.ahead_used = 0;
        }
        const int n = std::min(frames - done, kSlice - k.ahead_used);
        std::memcpy(out + 2 * done, k.ahead.data() + 2 * k.ahead_used, size_t(n) * 4);
        k.ahead_used += n;
        done += n;
    }
    // Keep the slice of the next frame rendered, so its position is known.
    if (k.ahead_used == kSlice) {
        render(k.ahead.data(), kSlice);
        k.ahead_used = 0;
    }
    const int64_t first = k.handed;
    k.handed += frames;
    if (!k.ended.load()) return frames;
    const int64_t music = k.music_end - first;
    return int(music <= 0 ? 0 : music >= frames ? frames : music);
}

bool soundkit_song_ended() {
    Kit &k = g_kit;
    if (!k.ended.load(std::memory_order_acquire)) return false;
    // Offline, the song is over once the frames handed out reach its end.
    return k.info.device != SOUNDKIT_DEVICE_OFFLINE || k.handed >= k.music_end;
}

uint16_t soundkit_position() {
    Kit &k = g_kit;
    if (!k.playing && !k.stopped) return 0;
    return k.log.at(heard_frame());
}

uint32_t soundkit_clock() { return soundkit_frames_to_ticks(heard_frame(), g_kit.info.rate); }

void soundkit_release_output() {
    Kit &k = g_kit;
    if (!k.playing || !k.held) return;
    // The frames of the slice rendered ahead are not played; the position
    // log and the frame count stay right, so the clock steps over them.
    heard_frame(); // the clock holds at least where offline replay left it
    k.info.device = k.live_device;
    k.held = false;
    audio_start(k.output);
    audio_pause(k.output, false); // held by soundkit_seek: paused as well
}

bool soundkit_output_held() { return g_kit.held; }

int soundkit_seek(int order, int64_t frame) {
    Kit &k = g_kit;
    if (!k.playing || !k.replay || order < 0 || order >= k.replay->get_num_orders()) return 0;
    if (k.info.device != SOUNDKIT_DEVICE_OFFLINE) {
        // The output stops first: its thread renders from the same replay.
        audio_pause(k.output, true);
        k.paused = false;
        k.live_device = k.info.device;
        k.info.device = SOUNDKIT_DEVICE_OFFLINE;
        k.held = true;
    }
    double at_seconds = 0;
    try {
        at_seconds = k.replay->set_position_order_row(order, 0);
    } catch (...) {
        return 0;
    }
    int64_t start = std::llround(at_seconds * k.info.rate);
    if (start > frame) start = frame;
    if (start < 0) start = 0;
    k.log.reset();
    k.anchor.reset();
    k.ended.store(false);
    k.music_end = 0;
    k.empty_reads = 0;
    k.rendered = start;
    k.log.record(start, uint16_t((order & 0xFF) << 8));
    // Back onto the grid of slices that a straight run renders in, then up
    // to the slice that holds `frame`, kept as the slice rendered ahead.
    const int64_t slice0 = frame / kSlice * kSlice;
    k.ahead.assign(size_t(kSlice) * 2, 0);
    k.discard.resize(size_t(kSlice) * 2);
    if (start > slice0) {
        render(k.ahead.data() + 2 * (start - slice0), int(slice0 + kSlice - start));
    } else {
        if (const int part = int((kSlice - start % kSlice) % kSlice))
            render(k.discard.data(), part);
        while (k.rendered < slice0) render(k.discard.data(), kSlice);
        render(k.ahead.data(), kSlice);
    }
    k.ahead_used = int(frame - slice0);
    k.handed = frame;
    k.heard_high.store(frame);
    return 1;
}

int soundkit_replace_module(MODULE &module, MODULE &next) {
    Kit &k = g_kit;
    if (!k.playing || k.module != &module || !next.state) return 0;
    // The seek holds a live output first, so no thread renders from the old
    // song while it is taken away.
    if (!soundkit_seek(0, 0)) return 0;
    std::swap(module, next);
    k.replay = module.state->replay.get();
    apply_render_params(*k.replay, k.params);
    return soundkit_seek(0, 0);
}

int soundkit_song_orders() { return g_kit.replay ? g_kit.replay->get_num_orders() : 0; }

int soundkit_order_rows(int order) {
    if (order < 0 || order >= soundkit_song_orders()) return 0;
    return g_kit.replay->get_pattern_num_rows(g_kit.replay->get_order_pattern(order));
}

void soundkit_pause(bool paused) {
    Kit &k = g_kit;
    if (!k.playing || k.info.device == SOUNDKIT_DEVICE_OFFLINE || paused == k.paused) return;
    if (paused) {
        k.paused_at = heard_frame();
        k.paused = true;
        audio_pause(k.output, true);
    } else {
        audio_pause(k.output, false);
        k.paused = false;
    }
}

bool soundkit_paused() { return g_kit.paused; }

void soundkit_stop() {
    Kit &k = g_kit;
    if (!k.playing) return;
    k.stopped_at = heard_frame();
    k.paused = false;
    audio_close(k.output);
    k.output = nullptr;
    k.playing = false;
    k.stopped = true;
}

void soundkit_free_module(MODULE &module) {
    Kit &k = g_kit;
    if (k.module == &module) {
        if (k.playing) soundkit_stop();
        audio_close(k.output);
        k.output = nullptr;
        k.module = nullptr;
        k.replay = nullptr;
    }
    delete module.state;
    module.state = nullptr;
}

void soundkit_close() {
    Kit &k = g_kit;
    if (k.output) audio_close(k.output);
    k.output = nullptr;
    k.module = nullptr;
    k.replay = nullptr;
    k.playing = false;
    k.stopped = false;
    k.paused = false;
    k.held = false;
    k.inited = false;
    k.terminal_saved = false;
    k.info = {};
}

SoundKitOutputInfo soundkit_output_info() { return g_kit.info; }

void soundkit_fatal(const char *message) {
    Kit &k = g_kit;
    std::fflush(stdout);
    if (k.terminal_saved) tcsetattr(STDOUT_FILENO, TCSANOW, &k.terminal);
    // The console gets the message one character at a time.
    for (const char *c = message; *c; ++c)
        while (write(STDOUT_FILENO, c, 1) < 0 && errno == EINTR) {
        }
    fatal_exit(0);
}
