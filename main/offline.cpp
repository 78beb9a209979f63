#include "main/offline.h"

#include "engine/error.h"
#include "engine/rgb.h"
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "music/soundkit.h"
#include "platform/encoder.h"
#include "platform/files.h"
#include "platform/offline_display.h"
#include "platform/png.h"
#include "platform/signals.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The order at which the show ends: the last scene's bound.
unsigned last_order() { return timeline[kSceneCount - 1].bound; }

// The samples of frame n at a fixed rate: from n x rate / fps to
// (n + 1) x rate / fps, in integer arithmetic, so that no sample is lost.
int samples_of_frame(long long n, int rate, int fps) {
    return int((n + 1) * rate / fps - n * rate / fps);
}

// How an offline run ended.
enum class End { order_reached, song_ended, stopped, escape, failed };
struct RunEnd {
    End how = End::order_reached;
    int signal = 0;
    unsigned order = 0;
    double seconds = 0;
};

// What a fatal path during an offline run must undo, and which mode to name.
const char *g_mode = "";
void (*g_cleanup)() = nullptr;

// Loading failed (missing data, an unreadable module, ...): the messages of
// the demo's own path are out; an offline mode then says that it wrote
// nothing and ends with a failure status.
void offline_fatal_exit(int status) {
    print_data_hint();
    if (g_cleanup) g_cleanup();
    std::fprintf(stderr, "velmora: %s wrote nothing\n", g_mode);
    std::fflush(stderr);
    std::exit(status == 0 ? 1 : status);
}

// Runs the demo on an offline display; `step` sees each frame and its
// samples. The song is rendered once: the run ends at the show's last order
// or when the module ends, whichever comes first.
template <typename Step>
RunEnd run_offline(const Options &options, const char *mode, Step step,
                   std::function<void()> before_mix = {}) {
    RunEnd end;
    std::unique_ptr<VideoBios> display = make_offline_display(
        options.fps,
        [&](long long n, const int16_t *samples, int count) {
            step(n, samples, count);
            if (running && soundkit_song_ended()) {
                end.how = End::song_ended;
                running = 0;
            }
        },
        std::move(before_mix));
    music_options.offline = true;
    g_mode = mode;
    const fatal_exit_hook previous_hook = set_fatal_exit_hook(offline_fatal_exit);
    set_video_bios(display.get());
    run_demo(options);
    set_video_bios(nullptr);
    set_fatal_exit_hook(previous_hook);
    end.order = music_order;
    end.seconds = music_seconds;
    if (stop_requested()) {
        end.how = End::stopped;
        end.signal = stop_requested();
    } else if (end.how != End::song_ended && music_order < last_order()) {
        end.how = End::escape;
    }
    return end;
}

// One line on standard error on how the run ended.
void say_end(const RunEnd &end) {
    switch (end.how) {
    case End::order_reached:
        std::fprintf(stderr, "velmora: the show reached order %u\n", last_order());
        break;
    case End::song_ended:
        std::fprintf(stderr, "velmora: the module ended at order %u, before order %u\n", end.order,
                     last_order());
        break;
    case End::stopped:
        std::fprintf(stderr, "velmora: stopped by %s at %.2f s (order %u)\n",
                     signal_name(end.signal), end.seconds, end.order);
        break;
    case End::escape:
        std::fprintf(stderr, "velmora: stopped by Escape at %.2f s (order %u)\n", end.seconds,
                     end.order);
        break;
    case End::failed:
        break;
    }
}

// One line of progress, rewritten in place on a terminal, against the music
// time the run is expected to reach.
void progress(long long frames, int fps, double wall_seconds, double expected, bool final) {
    if (!isatty(2) && !final) return;
    const double music = double(frames) / fps;
    const double speed = wall_seconds > 0 ? music / wall_seconds : 0.0;
    const int width = 30;
    const int filled = expected > 0 ? std::min(width, int(width * music / expected)) : 0;
    std::fprintf(stderr, "\r[%.*s%*s] %lld frames  %6.2f s  order %2u  %.1fx%s", filled,
                 "==============================", width - filled, "", frames, music,
                 unsigned(music_order), speed, final ? "\n" : "\x1b[K");
}

// The show with the kit's own music: 35 orders of 7.68 s, one of 5.76 s and
// one of 4.08 s.
constexpr double kShowSeconds = 35 * 7.68 + 5.76 + 4.08;

// Frame times of one scene as running statistics: a count per bin of 0.1 %
// width from 1 microsecond to 100 s, so that memory stays the same however
// long the run is. Percentiles come out to within 0.1 %.
class FrameTimes {
  public:
    void add(double ms) {
        ++count_;
        sum_ += ms;
        max_ = std::max(max_, ms);
        ++bins_[bin_of(ms)];
    }
    long long count() const { return count_; }
    double sum() const { return sum_; }
    double max() const { return max_; }
    // The value of the frame at rank k (from 0) in sorted order.
    double at_rank(long long k) const {
        long long seen = 0;
        for (size_t b = 0; b < kBins; ++b) {
            seen += bins_[b];
            if (seen > k) return std::min(max_, value_of(b));
        }
        return max_;
    }

  private:
    static constexpr size_t kBins = 18432;
    static constexpr double kLow = 0.001, kStep = 1.001;
    static size_t bin_of(double ms) {
        if (!(ms > kLow)) return 0;
        const double b = std::log(ms / kLow) / std::log(kStep);
        return b >= double(kBins - 1) ? kBins - 1 : size_t(b);
    }
    // The middle of a bin.
    static double value_of(size_t b) { return kLow * std::pow(kStep, double(b) + 0.5); }

    std::vector<uint32_t> bins_ = std::vector<uint32_t>(kBins, 0);
    long long count_ = 0;
    double sum_ = 0, max_ = 0;
};

// The capture's state, reachable from a fatal path.
Encoder *g_encoder = nullptr;

void capture_cleanup() {
    if (g_encoder) g_encoder->abandon("the run ended on a fatal error");
}

// An output that is one of the data files (the working directory is the
// data's folder by now) is refused before anything is written.
bool output_is_data(const char *option, const std::string &path) {
    for (const char *data : {kLibraryFile, kModuleFile})
        if (same_file(path, data)) {
            std::fprintf(stderr, "velmora: %s %s is the data file %s; nothing written\n", option,
                         path.c_str(), data);
            return true;
        }
    return false;
}

} // namespace

std::unique_ptr<VideoBios> make_offline_display(int fps, FrameStep step,
                                                std::function<void()> before_mix) {
    // The sample buffer is sized once for the longest frame (1 fps at the
    // highest rate), so that nothing is allocated per frame.
    auto samples = std::make_shared<std::vector<int16_t>>(2 * 96000 + 2);
    auto frame = std::make_shared<long long>(0);
    // Every step reads the work buffer itself: the frame memory is not kept.
    return std::make_unique<OfflineDisplay>(
        [=](const uint8_t *, const VbeModeSpec &) {
            if (before_mix) before_mix();
            const int count = samples_of_frame(*frame, soundkit_output_info().rate, fps);
            soundkit_offline_render(samples->data(), count);
            step(*frame, samples->data(), count);
            ++*frame;
        },
        false);
}

int run_capture(const Options &options) {
    EncoderSettings settings;
    settings.ffmpeg = find_program("ffmpeg");
    if (settings.ffmpeg.empty()) {
        std::fputs("velmora: --capture needs the ffmpeg program, and none is on PATH "
                   "(Debian: apt-get install ffmpeg)\n",
                   stderr);
        return 1;
    }
    settings.output = options.capture_path;
    settings.fps = options.fps;
    if (output_is_data("--capture", settings.output)) return 1;
    // The output must be writable before anything is loaded: its temporary
    // file is made now.
    Encoder encoder;
    {
        std::string error;
        if (!encoder.open_output(settings.output, error)) {
            std::fprintf(stderr, "velmora: %s\n", error.c_str());
            return 1;
        }
    }
    const int scale = options.capture_scale;
    g_encoder = &encoder;
    g_cleanup = capture_cleanup;
    bool started = false, failed = false;
    std::string start_error;
    const Clock::time_point begin = Clock::now();
    Clock::time_point shown = begin - std::chrono::seconds(1); // the first frame shows it
    RunEnd end =
        run_offline(options, "--capture", [&](long long n, const int16_t *samples, int count) {
            if (failed) return;
            if (!started) {
                settings.width = 400 * scale;
                settings.height = 300 * scale;
                settings.sample_rate = soundkit_output_info().rate;
                std::string error;
                if (!encoder.start(settings, error)) {
                    start_error = "cannot start ffmpeg: " + error;
                    failed = true;
                    running = 0;
                    return;
                }
                started = true;
            }
            // The work buffer, scaled by whole pixels into the encoder's next
            // slot; at the natural size write copies it there. The frame is
            // drawn in the show's own buffer, not in the slot: that buffer
            // stays in this processor's cache from frame to frame, as it does
            // in every other run, while a slot was last read by ffmpeg.
            uint8_t *slot = encoder.next_frame();
            if (scale > 1 && slot)
                scale_work_buffer(work_buffer, scale, reinterpret_cast<RGBA *>(slot));
            const uint8_t *pixels =
                scale > 1 ? slot : reinterpret_cast<const uint8_t *>(work_buffer);
            if (!pixels || !encoder.write(pixels, samples, size_t(count))) {
                failed = true;
                running = 0;
                return;
            }
            const Clock::time_point now = Clock::now();
            if (now - shown > std::chrono::milliseconds(250)) {
                shown = now;
                progress(n + 1, options.fps, std::chrono::duration<double>(now - begin).count(),
                         kShowSeconds, false);
            }
        });
    g_cleanup = nullptr;
    g_encoder = nullptr;
    const bool finished = !failed && started && encoder.finish();
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    progress(encoder.frames_sent(), options.fps, wall, kShowSeconds, true);
    if (!finished) {
        std::string why = !encoder.error().empty() ? encoder.error()
                          : !start_error.empty()   ? start_error
                                                   : "no frame was rendered";
        if (!started && end.how == End::stopped)
            why = std::string("stopped by ") + signal_name(end.signal) + " before the first frame";
        const bool left = access(options.capture_path.c_str(), F_OK) == 0;
        std::fprintf(stderr, "velmora: the capture failed: %s; %s %s\n", why.c_str(),
                     options.capture_path.c_str(), left ? "is left as it was" : "is not written");
        return !started && end.how == End::stopped ? 128 + end.signal : 1;
    }
    say_end(end);
    std::fprintf(stderr, "velmora: wrote %s (%lld frames, %.2f s)\n", options.capture_path.c_str(),
                 encoder.frames_sent(), double(encoder.frames_sent()) / options.fps);
    // A run stopped by a signal says so in its status, as Linux programs do;
    // the video it left is whole all the same.
    return end.how == End::stopped ? 128 + end.signal : 0;
}

int run_shot(const Options &options) {
    if (output_is_data("--shot", options.shot_path)) return 1;
    std::string error;
    bool written = false;
    bool ok = true;
    const Clock::time_point begin = Clock::now();
    Clock::time_point shown = begin - std::chrono::seconds(1); // the first frame shows it
    RunEnd end = run_offline(options, "--shot", [&](long long n, const int16_t *, int) {
        if (written) return;
        if (music_seconds < options.shot_seconds) {
            const Clock::time_point now = Clock::now();
            if (now - shown > std::chrono::milliseconds(250)) {
                shown = now;
                progress(n + 1, options.fps, std::chrono::duration<double>(now - begin).count(),
                         options.shot_seconds, false);
            }
            return;
        }
        std::vector<uint8_t> rgb(400 * 300 * 3);
        for (size_t i = 0; i < 400 * 300; ++i) {
            rgb[3 * i] = work_buffer[i].r;
            rgb[3 * i + 1] = work_buffer[i].g;
            rgb[3 * i + 2] = work_buffer[i].b;
        }
        ok = write_png_rgb(options.shot_path, 400, 300, rgb.data(), 400 * 3, &error,
                           PngCompression::fast);
        written = true;
        running = 0;
    });
    if (isatty(2)) std::fputs("\r\x1b[K", stderr);
    if (!written) {
        say_end(end);
        std::fprintf(stderr, "velmora: the show ended before %.3f s; no picture written\n",
                     options.shot_seconds);
        return 1;
    }
    if (!ok) {
        std::fprintf(stderr, "velmora: cannot write %s: %s\n", options.shot_path.c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}

int run_bench(const Options &options) {
    // Frame times per scene, as running statistics: no allocation while the
    // show runs, and the same memory whatever the song's length. A frame's
    // time runs from the end of the previous frame's mixing to the start of
    // its own: the keys, the music position, the drawing and the
    // presentation. The kit's mixing of the frame's samples is timed apart.
    std::vector<FrameTimes> times(kSceneCount);
    const int only = options.bench_scene - 1; // -1: every scene
    double mixing_ms = 0;
    long long mixed = 0;
    Clock::time_point last = Clock::now(), drawn = last;
    bool first = true;
    RunEnd end = run_offline(
        options, "--bench",
        [&](long long, const int16_t *, int) {
            const Clock::time_point now = Clock::now();
            if (!first) {
                if (current_scene >= 0 && current_scene < kSceneCount &&
                    (only < 0 || current_scene == only))
                    times[size_t(current_scene)].add(
                        std::chrono::duration<double, std::milli>(drawn - last).count());
                mixing_ms += std::chrono::duration<double, std::milli>(now - drawn).count();
                ++mixed;
            }
            first = false;
            // One scene asked for: the run ends with it.
            if (only >= 0 && current_scene > only) running = 0;
            last = Clock::now();
        },
        [&] { drawn = Clock::now(); });
    double total_ms = 0;
    long long counted = 0;
    for (int s = 0; s < kSceneCount; ++s) {
        if (only >= 0 && s != only) continue;
        const FrameTimes &t = times[size_t(s)];
        if (t.count() == 0) {
            std::printf("scene %d: frames 0\n", s + 1);
            continue;
        }
        total_ms += t.sum();
        counted += t.count();
        const double median = t.at_rank(t.count() / 2);
        const double p95 =
            t.at_rank(std::min(t.count() - 1, (long long)(double(t.count()) * 0.95)));
        std::printf("scene %d: frames %lld, median %.3f ms, p95 %.3f ms, max %.3f ms\n", s + 1,
                    t.count(), median, p95, t.max());
    }
    std::printf("%lld frames drawn at %.1f frames per second\n", counted,
                total_ms > 0 ? 1000.0 * double(counted) / total_ms : 0.0);
    std::printf("mixing: %lld frames, %.3f ms a frame, %.2f s in all\n", mixed,
                mixed > 0 ? mixing_ms / double(mixed) : 0.0, mixing_ms / 1000.0);
    std::fflush(stdout);
    if (only >= 0 && end.how == End::escape && current_scene > only)
        std::fprintf(stderr, "velmora: the run ended after scene %d\n", only + 1);
    else
        say_end(end);
    if (counted == 0) {
        std::fputs("velmora: --bench timed no frame\n", stderr);
        return 1;
    }
    return 0;
}
