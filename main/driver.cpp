#include "main/driver.h"

#include "engine/error.h"
#include "engine/rgb.h"
#include "main/assets.h"
#include "main/data_dir.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "main/show_jumps.h"
#include "main/watch.h"
#include "music/soundkit.h"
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

std::string absolute_path(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}
} // namespace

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

namespace {

// The keys read before a frame: Escape, Space's pause, Left and Right.
// False when the frame is not drawn: paused (the last frame is presented
// again) or a jump replaced the show's state (the next pass goes on from it).
bool frame_keys(bool &paused) {
    bool jumped = false;
    while (key_waiting()) {
        const int key = read_key();
        if ((key & 0xFF) == kKeyEscape) {
            running = 0;
        } else if (!space_pauses || soundkit_output_held()) {
            // (While the show runs unseen to an order, there is nothing to hold.)
        } else if (key == kKeySpace) {
            paused = !paused;
            soundkit_pause(paused);
        } else if (show_jumps && jump_direction(key) && !jumped) {
            // A jump ends a pause (the kit's too).
            if (show_jumps->jump(jump_direction(key))) jumped = true, paused = false;
        }
    }
    // Ctrl+C, SIGTERM and SIGHUP end the show as Escape does.
    if (stop_requested()) running = 0;
    // --watch: changed data files replace the show's state as a jump does.
    if (data_watch && show_jumps && !jumped && !paused && running == 1 &&
        !soundkit_output_held() && data_watch->poll())
        jumped = true;
    if (jumped && running == 1) return false;
    if (paused) {
        // Escape ends a paused show at once: there is no frame to finish.
        if (running == 1) present_frame(work_buffer);
        return false;
    }
    return true;
}

} // namespace

void run_scenes(const SceneSteps *scenes, int count) {
    bool paused = false;
    for (;;) {
        const ScenePass pass = scene_pass(scenes, count, [&paused] { return frame_keys(paused); });
        if (pass == ScenePass::over) break;
        if (pass == ScenePass::drawn) present_frame(work_buffer);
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
    show_start();
    VideoBios *const display = video_bios();
    space_pauses = !music_options.offline;
    std::unique_ptr<ShowJumps> jumps;
    std::unique_ptr<DataWatch> watch;
    if (!music_options.offline) {
        jumps = std::make_unique<ShowJumps>(display, options.fps);
        jumps->begin();
        if (music_options.hold) jumps->run_unseen_to(options.start_order);
        show_jumps = jumps.get();
        if (options.watch) {
            watch = std::make_unique<DataWatch>(options.fps);
            data_watch = watch.get();
        }
    }
    run_scenes(timeline, kSceneCount);
    space_pauses = false;
    data_watch = nullptr;
    show_jumps = nullptr;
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
    if (options.watch && (!options.capture_path.empty() || options.shot || options.bench))
        std::fputs("velmora: --watch works in the live show only; ignored\n", stderr);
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
