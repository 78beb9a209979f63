#include "main/driver.h"

#include "effects/tiles.h"
#include "engine/error.h"
#include "engine/rgb.h"
#include "main/assets.h"
#include "main/music_sync.h"
#include "main/offline.h"
#include "platform/keyboard.h"
#include "platform/sdl_display.h"
#include "video/flips.h"
#include "video/vgovbe20.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {
std::string absolute_path(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}
} // namespace

uint8_t running = 0;
int current_scene = -1;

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
    for (int s = 0; s < count; ++s) {
        current_scene = s;
        scenes[s].enter();
        while (running == 1 && music_order < scenes[s].bound) {
            while (key_waiting())
                if ((read_key() & 0xFF) == kKeyEscape) running = 0;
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
    music_options.no_sound = options.no_sound;
    music_options.audio_offset_ms = options.audio_offset_ms;
    load_assets();
    choose_video_mode(options.force_640);
    running = 1;
    std::memset(hex_tiles_a, 0, sizeof hex_tiles_a);
    std::memset(circle_tiles, 0, sizeof circle_tiles);
    std::memset(hex_tiles_b, 0, sizeof hex_tiles_b);
    run_scenes(timeline, kSceneCount);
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
        print_usage(stderr);
        return 2;
    }
    if (options.help) {
        print_usage(stdout);
        return 0;
    }
    // Files named on the command line are taken from where the program was
    // started; the data is then read from its own directory, as the demo
    // opens "super.sex" and "muzo.xm" by those names.
    if (!options.capture_path.empty()) options.capture_path = absolute_path(options.capture_path);
    if (options.shot) options.shot_path = absolute_path(options.shot_path);
    if (!options.data_dir.empty() && chdir(options.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "velmora: cannot use the data directory %s: %s\n",
                     options.data_dir.c_str(), std::strerror(errno));
        return 1;
    }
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
    const int status = run_command_line(argc, argv);
    std::set_new_handler(nullptr);
    return status;
}
