#include "main/offline.h"

#include "engine/rgb.h"
#include "kit/png.h"
#include "main/assets.h"
#include "main/driver.h"
#include "main/music_sync.h"
#include "music/kit.h"
#include "platform/encoder.h"
#include "platform/offline_display.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }

// The samples of frame n at a fixed rate: from n x rate / fps to
// (n + 1) x rate / fps, in integer arithmetic, so that no sample is lost.
int samples_of_frame(long long n, int rate, int fps) {
    return int((n + 1) * rate / fps - n * rate / fps);
}

// Runs the demo on an offline display; `step` sees each frame and its
// samples. Returns the demo's status.
template <typename Step> int run_offline(const Options &options, Step step) {
    std::unique_ptr<VideoBios> display =
        make_offline_display(options.fps, [&](long long n, const int16_t *samples, int count) {
            step(n, samples, count);
            if (g_interrupted) running = 0;
        });
    music_options.offline = true;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    set_video_bios(display.get());
    const int status = run_demo(options);
    set_video_bios(nullptr);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

// One line of progress, rewritten in place on a terminal.
void progress(long long frames, int fps, double wall_seconds, bool final) {
    if (!isatty(2) && !final) return;
    const double music = double(frames) / fps;
    const double speed = wall_seconds > 0 ? music / wall_seconds : 0.0;
    const int width = 30;
    // The show ends at order 37: 37 orders of 7.68 s with the kit's own music.
    const double expected = 37 * 7.68;
    const int filled = std::min(width, int(width * music / expected));
    std::fprintf(stderr, "\r[%.*s%*s] %lld frames  %6.2f s  order %2u  %.1fx%s", filled,
                 "==============================", width - filled, "", frames, music,
                 unsigned(music_order), speed, final ? "\n" : "");
}

} // namespace

std::unique_ptr<VideoBios> make_offline_display(int fps, FrameStep step) {
    // The sample buffer is sized once for the longest frame (1 fps at the
    // highest rate), so that nothing is allocated per frame.
    auto samples = std::make_shared<std::vector<int16_t>>(2 * 96000 + 2);
    auto frame = std::make_shared<long long>(0);
    return std::make_unique<OfflineDisplay>([=](const uint8_t *, const VbeModeSpec &) {
        const int count = samples_of_frame(*frame, kit_output_info().rate, fps);
        kit_offline_render(samples->data(), count);
        step(*frame, samples->data(), count);
        ++*frame;
    });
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
    const int scale = options.capture_scale;
    Encoder encoder;
    bool started = false, failed = false;
    std::vector<uint8_t> scaled;
    const Clock::time_point begin = Clock::now();
    Clock::time_point shown = begin;
    const int status = run_offline(options, [&](long long n, const int16_t *samples, int count) {
        if (failed) return;
        if (!started) {
            settings.width = 400 * scale;
            settings.height = 300 * scale;
            settings.sample_rate = kit_output_info().rate;
            std::string error;
            if (!encoder.start(settings, error)) {
                std::fprintf(stderr, "velmora: cannot start ffmpeg: %s\n", error.c_str());
                failed = true;
                running = 0;
                return;
            }
            started = true;
            scaled.resize(size_t(settings.width) * size_t(settings.height) * 4);
        }
        // The work buffer itself, whatever the mode: scaled by whole pixels.
        const uint8_t *src = reinterpret_cast<const uint8_t *>(work_buffer);
        const uint8_t *pixels = src;
        if (scale > 1) {
            uint32_t *dst = reinterpret_cast<uint32_t *>(scaled.data());
            const uint32_t *from = reinterpret_cast<const uint32_t *>(src);
            for (int y = 0; y < 300 * scale; ++y) {
                const uint32_t *row = from + (y / scale) * 400;
                uint32_t *out = dst + size_t(y) * size_t(400 * scale);
                for (int x = 0; x < 400 * scale; ++x) out[x] = row[x / scale];
            }
            pixels = scaled.data();
        }
        if (!encoder.write(pixels, samples, size_t(count))) {
            std::fputs("\nvelmora: ffmpeg stopped taking frames\n", stderr);
            failed = true;
            running = 0;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now - shown > std::chrono::milliseconds(250)) {
            shown = now;
            progress(n + 1, options.fps, std::chrono::duration<double>(now - begin).count(), false);
        }
    });
    if (!started) return failed ? 1 : status;
    const int encoded = encoder.finish();
    // frames = music seconds x fps; the progress line ends the run's output.
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    progress(long(double(music_ticks) / 65536.0 * options.fps), options.fps, wall, true);
    if (failed || encoded != 0) {
        std::fprintf(stderr, "velmora: ffmpeg failed (status %d)\n", encoded);
        return 1;
    }
    std::fprintf(stderr, "velmora: wrote %s\n", options.capture_path.c_str());
    return status;
}

int run_shot(const Options &options) {
    bool written = false;
    bool ok = true;
    const int status = run_offline(options, [&](long long, const int16_t *, int) {
        if (written || music_seconds < options.shot_seconds) return;
        std::vector<uint8_t> rgb(400 * 300 * 3);
        for (size_t i = 0; i < 400 * 300; ++i) {
            rgb[3 * i] = work_buffer[i].r;
            rgb[3 * i + 1] = work_buffer[i].g;
            rgb[3 * i + 2] = work_buffer[i].b;
        }
        ok = kit_png_write_rgb(options.shot_path, 400, 300, rgb.data(), 400 * 3, nullptr);
        written = true;
        running = 0;
    });
    if (!written) {
        std::fprintf(stderr, "velmora: the show ended before %.3f s; no picture written\n",
                     options.shot_seconds);
        return 1;
    }
    if (!ok) {
        std::fprintf(stderr, "velmora: cannot write %s\n", options.shot_path.c_str());
        return 1;
    }
    return status;
}

int run_bench(const Options &options) {
    // Frame times per scene, kept without allocating while the show runs.
    std::vector<std::vector<double>> times(kSceneCount);
    for (auto &t : times) t.reserve(1 << 17);
    Clock::time_point last = Clock::now();
    bool first = true;
    const int status = run_offline(options, [&](long long, const int16_t *, int) {
        const Clock::time_point now = Clock::now();
        // The kit's own rendering of the frame's samples is not the frame's
        // drawing: time from the end of one frame's step to the next.
        if (!first && current_scene >= 0 && current_scene < kSceneCount)
            times[size_t(current_scene)].push_back(
                std::chrono::duration<double, std::milli>(now - last).count());
        first = false;
        last = Clock::now();
    });
    double total_ms = 0;
    for (int s = 0; s < kSceneCount; ++s) {
        std::vector<double> &t = times[size_t(s)];
        if (t.empty()) {
            std::printf("scene %d: frames 0\n", s + 1);
            continue;
        }
        std::sort(t.begin(), t.end());
        for (double v : t) total_ms += v;
        const double median = t[t.size() / 2];
        const double p95 = t[std::min(t.size() - 1, size_t(double(t.size()) * 0.95))];
        std::printf("scene %d: frames %zu, median %.3f ms, p95 %.3f ms, max %.3f ms\n", s + 1,
                    t.size(), median, p95, t.back());
    }
    size_t counted = 0;
    for (auto &t : times) counted += t.size();
    std::printf("%zu frames drawn at %.1f frames per second\n", counted,
                total_ms > 0 ? 1000.0 * double(counted) / total_ms : 0.0);
    return status;
}
