#include "main/driver.h"

#include "effects/tiles.h"
#include "engine/error.h"
#include "engine/rgb.h"
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "music/kit.h"
#include "platform/keyboard.h"
#include "platform/library_noise.h"
#include "platform/sdl_display.h"
#include "platform/signals.h"
#include "platform/vbe_bios.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// The show up to the order --start names, run as a straight run at a fixed
// frame rate would run it (every frame drawn, so that what builds up from
// frame to frame is the same) but not shown: each frame advances the held
// sound kit by its share of samples. At the order, the window takes over and
// the kit's output starts from there.
class CatchUpDisplay : public VbeBios {
  public:
    CatchUpDisplay(VideoBios *live, int order, int fps)
        : VbeBios(VbeBiosConfig{}), live_(live), order_(order), fps_(fps) {}

    void frame_done() override {
        const long long rate = kit_output_info().rate;
        const int n = int((frame_ + 1) * rate / fps_ - frame_ * rate / fps_);
        samples_.resize(size_t(n) * 2);
        kit_offline_render(samples_.data(), n);
        ++frame_;
        const int at = kit_position() >> 8;
        if (at >= order_ || kit_song_ended()) {
            if (isatty(STDERR_FILENO)) std::fputs("\r\033[K", stderr);
            set_video_bios(live_);
            kit_release_output();
            return;
        }
        if (frame_ % fps_ == 0 && isatty(STDERR_FILENO))
            std::fprintf(stderr, "\rvelmora: going to order %d: at order %d", order_, at);
    }
    // The window's keys (Escape) still count, and its events are answered.
    bool pump_keys() override { return live_ && live_->pump_keys(); }
    // Nothing of the show before the order is seen.
    bool reads_frame_buffer() override { return false; }

  private:
    VideoBios *live_;
    int order_, fps_;
    long long frame_ = 0;
    std::vector<int16_t> samples_;
};

std::string absolute_path(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}
} // namespace

uint8_t running = 0;
int current_scene = -1;
bool space_pauses = false;

void out_of_memory() {
    std::fputs("out of memory\n", stdout);
    fatal_exit(0);
}

std::unique_ptr<VideoBios> make_display(const Options &options) {
    return std::make_unique<SdlDisplay>(options.window);
}

void choose_video_mode(bool force_640) {
    video_mode = nullptr;
    if (!force_640) {
        video_mode = vbe_set_mode(400, 300, 32);
        if (!video_mode) {
            video_mode = vbe_set_mode(400, 300, 24);
            video_bpp = 24;
        }
        if (!video_mode) {
            video_mode = vbe_set_mode(400, 300, 16);
            video_bpp = 16;
        }
    }
    for (int bits : {32, 24, 16}) {
        if (video_mode) break;
        video_mode = vbe_set_mode(640, 480, bits);
        video_bpp = bits;
        video_centred = 1;
    }
    if (!video_mode) {
        std::fputs("You must have 400x300 in 32,24,16bpp or 640x480 in 32,24,16bpp\n"
                   "Use parameter 640 to force 640x480\n\n",
                   stdout);
        fatal_exit(0);
    }
}

void run_scenes(const SceneSteps *scenes, int count) {
    bool paused = false;
    for (int s = 0; s < count; ++s) {
        current_scene = s;
        scenes[s].enter();
        while (running == 1 && music_order < scenes[s].bound) {
            while (key_waiting()) {
                const int key = read_key();
                if ((key & 0xFF) == kKeyEscape) {
                    running = 0;
                } else if (key == kKeySpace && space_pauses && !kit_output_held()) {
                    // (While --start runs the show unseen, there is nothing to hold.)
                    paused = !paused;
                    kit_pause(paused);
                }
            }
            // Ctrl+C, SIGTERM and SIGHUP end the show as Escape does.
            if (stop_requested()) running = 0;
            if (paused) {
                // Escape ends a paused show at once: there is no frame to finish.
                if (running == 1) present_frame(work_buffer);
                continue;
            }
            sync_music();
            scenes[s].draw();
            present_frame(work_buffer);
        }
    }
}

int run_demo(const Options &options) {
    choose_forms(options.plain);
    std::fputs("ruvoza velmora i demo\n", stdout);
    if (use_mmx) std::fputs("and we'll use mmx\n", stdout);
    std::fputs("loading heavy memory..\n", stdout);
    // A display that can show nothing is known before the sound set-up
    // screen, which is then skipped; the mode choice finds no mode.
    music_options.no_display = video_bios() && !video_bios()->can_show();
    music_options.no_sound = options.no_sound;
    music_options.setup = options.setup;
    music_options.hold = options.start_order > 0 && !music_options.offline;
    music_options.audio_offset_ms = options.audio_offset_ms;
    load_assets();
    choose_video_mode(options.force_640);
    running = 1;
    std::memset(hex_tiles_a, 0, sizeof hex_tiles_a);
    std::memset(circle_tiles, 0, sizeof circle_tiles);
    std::memset(hex_tiles_b, 0, sizeof hex_tiles_b);
    VideoBios *const display = video_bios();
    std::unique_ptr<CatchUpDisplay> catch_up;
    if (music_options.hold) {
        catch_up = std::make_unique<CatchUpDisplay>(display, options.start_order, options.fps);
        set_video_bios(catch_up.get());
    }
    space_pauses = !music_options.offline;
    run_scenes(timeline, kSceneCount);
    space_pauses = false;
    set_video_bios(display); // also when Escape came before the order was reached
    vbe_close();
    release_assets();
    return 0;
}

namespace {
// The command line, then the display or the offline renderer it asks for.
int run_command_line(int argc, char **argv) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        print_short_usage(stderr);
        return 2;
    }
    if (options.help) {
        print_usage(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", velmora_version());
        return 0;
    }
    for (const std::string &word : options.ignored) {
        if (word == "640")
            std::fprintf(stderr,
                         "velmora: ignoring \"640\": it counts only as the first argument\n");
        else
            std::fprintf(stderr, "velmora: ignoring \"%s\": not an option (see --help)\n",
                         word.c_str());
    }
    set_library_messages(options.verbose);
    if (options.fps_given) options.window.max_fps = options.fps;
    // Files named on the command line are taken from where the program was
    // started; the data is then read from its own directory, as the demo
    // opens "super.sex" and "muzo.xm" by those names.
    if (!options.capture_path.empty()) options.capture_path = absolute_path(options.capture_path);
    if (options.shot) options.shot_path = absolute_path(options.shot_path);
    if (!enter_data_dir(options.data_dir, error)) {
        std::fprintf(stderr, "velmora: %s\n", error.c_str());
        return 1;
    }
    // A fatal path while loading says where the data was looked for.
    set_fatal_exit_hook([](int) { print_data_hint(); });
    if (!options.capture_path.empty()) return run_capture(options);
    if (options.shot) return run_shot(options);
    if (options.bench) return run_bench(options);
    std::unique_ptr<VideoBios> display = make_display(options);
    set_video_bios(display.get());
    const int status = run_demo(options);
    set_video_bios(nullptr);
    return status;
}
} // namespace

int velmora_main(int argc, char **argv) {
    // Before anything is allocated, so that every failed allocation ends the
    // same way.
    std::set_new_handler(out_of_memory);
    // Then the signals, so that every later layer finds them in place: from
    // here Ctrl+C, SIGTERM and SIGHUP end the show as Escape does, in a
    // window, on a terminal or offline alike.
    signals_install();
    signals_accept_stop(true);
    const int status = run_command_line(argc, argv);
    std::set_new_handler(nullptr);
    return status;
}
