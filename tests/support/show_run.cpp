/*
 * Prepares and observes runs of the demo for tests: its folder and drivers, its printed text, a
 * hash of its picture, and a display that ties the music to the frames. The folder functions
 * change the working directory of the whole process, and one also its environment.
 */
#include "tests/support/show_run.h"

#include "cpu/forms.h"
#include "engine/screen.h"
#include "main/assets.h"
#include "main/show_jumps.h"
#include "music/soundkit.h"
#include "platform/sdl_display.h"
#include "tests/support/process.h"

#include <cstdlib>
#include <poll.h>
#include <unistd.h>

std::string startup_lines() {
    return std::string("ruvoza velmora i demo\n") + (detect_mmx() ? "and we'll use mmx\n" : "") +
           "loading heavy memory..\n";
}

void enter_data_dir() {
    if (chdir((std::string(VELMORA_BIN_DIR) + "/data").c_str()) != 0) std::abort();
}

uint64_t colour_digest() {
    uint64_t h = 1469598103934665603ull;
    // The fourth byte is left out, so pictures that differ just there have the same digest.
    for (size_t i = 0; i < size_t(SCREEN_PIXELS); ++i) {
        const RGBA p = work_buffer[i];
        for (uint8_t b : {p.b, p.g, p.r}) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// The limit of 20000 ms holds for each wait, not for the whole call. Text already in out counts as
// found.
bool read_until(int fd, std::string &out, const std::string &text) {
    char buf[4096];
    while (out.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, size_t(n));
    }
    return true;
}

void enter_show_folder_with_dummy_drivers() {
    const std::string dir = temp_dir();
    link_demo_library(dir);
    write_file(dir + "/muzo.xm", read_file(demo_data_path("muzo.xm")));
    if (chdir(dir.c_str()) != 0) std::abort();
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

namespace {
VbeBiosConfig window_modes() {
    VbeBiosConfig c;
    c.modes = sdl_display_modes();
    return c;
}
} // namespace

// At 50 fps a frame takes 48000 / 50 = 960 samples and the buffer 1920 values. samples_per_frame_
// must stay declared before samples_, whose size depends on it.
FixedRateLive::FixedRateLive(int fps)
    : VbeBios(window_modes()), samples_per_frame_(48000 / fps), // the offline kit's rate
      samples_(size_t(samples_per_frame_) * 2) {}

void FixedRateLive::frame_done() {
    if (show_jumps && show_jumps->catching_up()) return; // a frame with the progress bar
    soundkit_offline_render(samples_.data(), samples_per_frame_);
    shown();
}
