// The show in a web page: loading, the scene loops as one step per animation
// frame, and the frame handed to the page's canvas. The page owns the clock:
// before each step it passes the music position and clock of the sound it
// has played (or, offline, of the fixed frame rate), which the timeline reads
// through the same refresh as the native demo.
#include "cpu/forms.h"
#include "effects/tiles.h"
#include "main/assets.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "main/timeline.h"
#include "music/soundkit.h"
#include "music/soundkit_timing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emscripten/emscripten.h>

// The native demo defines this beside the sound kit's loading, which the
// page does not compile: the frame every scene draws into.
RGBA *work_buffer = nullptr;

namespace {

uint16_t g_position = 0;
uint32_t g_clock = 0;
uint8_t g_running = 0;
int g_scene = -1;
// The frame as the canvas takes it: red, green, blue, opaque alpha.
uint8_t g_canvas[400 * 300 * 4];

void to_canvas() {
    for (int i = 0; i < 400 * 300; ++i) {
        g_canvas[4 * i] = work_buffer[i].r;
        g_canvas[4 * i + 1] = work_buffer[i].g;
        g_canvas[4 * i + 2] = work_buffer[i].b;
        g_canvas[4 * i + 3] = 255;
    }
}

} // namespace

// The page's sound: where its player is, passed in before each step.
uint16_t soundkit_position() { return g_position; }
uint32_t soundkit_clock() { return g_clock; }

extern "C" {

// Start-up: the processor's forms and the lines the native demo prints.
EMSCRIPTEN_KEEPALIVE void web_begin() {
    choose_forms(false);
    std::fputs("ruvoza velmora i demo\n", stdout);
    if (use_mmx) std::fputs("and we'll use mmx\n", stdout);
    std::fputs("loading heavy memory..\n", stdout);
    std::fflush(stdout);
}

// The show's data from super.sex in the current directory (the page writes
// it there). A missing or broken library ends the program with the native
// messages on standard output, which the page shows.
EMSCRIPTEN_KEEPALIVE int web_load() {
    load_show_data();
    check_show_scenes();
    std::fflush(stdout);
    return 1;
}

// The first scene starts: the state the native demo sets before its loops.
EMSCRIPTEN_KEEPALIVE void web_start() {
    g_running = 1;
    g_scene = -1;
    std::memset(hex_tiles_a, 0, sizeof hex_tiles_a);
    std::memset(circle_tiles, 0, sizeof circle_tiles);
    std::memset(hex_tiles_b, 0, sizeof hex_tiles_b);
}

// One pass of the scene loops with the page's position and clock: the
// scenes whose loops end are left and the next ones entered, as the native
// loops do, then one frame is drawn. Escape read in this pass (escape
// nonzero) still lets its frame be drawn; the next pass ends the show. 1
// when a frame was drawn, 0 when the show is over (every remaining scene
// has run its entry).
EMSCRIPTEN_KEEPALIVE int web_step(uint32_t position, uint32_t clock, int escape) {
    while (g_scene < 0 || g_running != 1 || music_order >= timeline[g_scene].bound) {
        if (g_scene + 1 >= kSceneCount) return 0;
        ++g_scene;
        timeline[g_scene].enter();
        if (g_running == 1 && music_order < timeline[g_scene].bound) break;
    }
    if (escape) g_running = 0;
    g_position = uint16_t(position);
    g_clock = clock;
    sync_music();
    timeline[g_scene].draw();
    to_canvas();
    return 1;
}

// Escape while paused: the show ends without another frame (the next step
// only runs the remaining scenes' entries).
EMSCRIPTEN_KEEPALIVE void web_stop() { g_running = 0; }

// The frame of the last step, 400 x 300 x 4 bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t *web_canvas() { return g_canvas; }

// The 32-bit FNV-1a of the red, green and blue bytes of the last frame, row
// by row (as bench_frame_hashes prints it natively).
EMSCRIPTEN_KEEPALIVE uint32_t web_frame_hash() {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 400 * 300 * 4; ++i)
        if ((i & 3) != 3) h = (h ^ g_canvas[i]) * 16777619u;
    return h;
}

// Which scene runs (0 to 10), the music time and order of the last step.
EMSCRIPTEN_KEEPALIVE int web_scene() { return g_scene; }
EMSCRIPTEN_KEEPALIVE float web_seconds() { return music_seconds; }
EMSCRIPTEN_KEEPALIVE int web_order() { return music_order; }

// The kit's clock of a count of sample frames at rate.
EMSCRIPTEN_KEEPALIVE uint32_t web_ticks(double frames, int rate) {
    return soundkit_frames_to_ticks(int64_t(frames), rate);
}
}
