// The show in a web page: loading, the scene loops as one step per animation
// frame, and the frame handed to the page's canvas. The page owns the clock:
// before each step it passes the music position and clock of the sound it
// has played (or, offline, of the fixed frame rate), which the timeline reads
// through the same refresh as the native demo. Left and Right jump through
// the checkpoints' course of the native demo (main/checkpoint.h); the page
// runs the unseen frames on the fixed-rate clock and then moves its music.
#include "cpu/forms.h"
#include "main/assets.h"
#include "main/checkpoint.h"
#include "main/music_sync.h"
#include "main/options.h"
#include "main/show_data.h"
#include "main/show_loop.h"
#include "main/timeline.h"
#include "music/soundkit.h"
#include "music/soundkit_timing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <emscripten/emscripten.h>
#include <memory>
#include <vector>

namespace {

constexpr int kPixels = 400 * 300;

uint16_t g_position = 0;
uint32_t g_clock = 0;
// The frame as the canvas takes it: red, green, blue, opaque alpha.
uint8_t g_canvas[kPixels * 4];
std::unique_ptr<JumpCourse> g_course;
std::vector<RGBA> g_progress_frame(kPixels);

void to_canvas(const RGBA *frame) {
    for (int i = 0; i < kPixels; ++i) {
        g_canvas[4 * i] = frame[i].r;
        g_canvas[4 * i + 1] = frame[i].g;
        g_canvas[4 * i + 2] = frame[i].b;
        g_canvas[4 * i + 3] = 255;
    }
}

// One pass of the scene loops (see web_step), without the canvas.
int pass(uint32_t position, uint32_t clock, int escape) {
    const ScenePass done = scene_pass(timeline, kSceneCount, [&] {
        if (escape) running = 0;
        g_position = uint16_t(position);
        g_clock = clock;
        return true;
    });
    return done == ScenePass::drawn;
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

// The first scene starts: the state the native demo sets before its loops,
// kept as the checkpoint of the show's start. `song_orders` is the length
// of the song's order list.
EMSCRIPTEN_KEEPALIVE void web_start(int song_orders) {
    show_start();
    g_course = std::make_unique<JumpCourse>(song_orders);
    g_course->begin();
}

// One pass of the scene loops with the page's position and clock: the
// scenes whose loops end are left and the next ones entered, as the native
// loops do, then one frame is drawn. Escape read in this pass (escape
// nonzero) still lets its frame be drawn; the next pass ends the show. 1
// when a frame was drawn, 0 when the show is over (every remaining scene
// has run its entry).
EMSCRIPTEN_KEEPALIVE int web_step(uint32_t position, uint32_t clock, int escape) {
    const int drawn = pass(position, clock, escape);
    if (drawn) to_canvas(work_buffer);
    return drawn;
}

// The show from its start again (Replay): the start's checkpoint restored.
EMSCRIPTEN_KEEPALIVE void web_replay() {
    g_course->restart();
    running = 1;
}

// The frame rate of the unseen runs and checkpoints: the native demo's
// default, as its live show uses it.
EMSCRIPTEN_KEEPALIVE int web_jump_fps() { return Options().fps; }

// Left (-1) or Right (1) in the live show: 0 when there is nowhere to go
// (or the show is ending); 1 when a checkpoint of the order was restored,
// its frame on the canvas; 2 when the show must now run unseen
// (web_unseen_step) from the restored checkpoint to the order.
EMSCRIPTEN_KEEPALIVE int web_jump(int direction) {
    if (running != 1 || !g_course->jump(direction)) return 0;
    if (g_course->catching_up()) return 2;
    to_canvas(work_buffer);
    return 1;
}

// One frame of the unseen run, at the fixed rate's position and clock of
// frame web_jump_frame(): 1 while it goes on, 2 when the order is reached
// (the frame on the canvas), 0 when the show is over.
EMSCRIPTEN_KEEPALIVE int web_unseen_step(uint32_t position, uint32_t clock) {
    if (!pass(position, clock, 0)) return 0;
    if (!g_course->unseen_frame_done(false)) return 1;
    to_canvas(work_buffer);
    return 2;
}

// The fixed-rate frame the next unseen step (or, after a jump, the live
// show) starts at; the order of the checkpoint the jump restored, from
// which the music is replayed.
EMSCRIPTEN_KEEPALIVE double web_jump_frame() { return double(g_course->frame()); }
EMSCRIPTEN_KEEPALIVE int web_jump_from_order() { return g_course->restored().order; }
EMSCRIPTEN_KEEPALIVE int web_jump_target() { return g_course->target(); }

// The last unseen frame with the bar of the run's progress at `position`,
// whose order has `rows` rows, on the canvas.
EMSCRIPTEN_KEEPALIVE void web_progress(uint32_t position, int rows) {
    std::memcpy(g_progress_frame.data(), work_buffer, kPixels * sizeof(RGBA));
    draw_progress_bar(g_progress_frame.data(), g_course->progress(uint16_t(position), rows));
    to_canvas(g_progress_frame.data());
}

// Escape while paused: the show ends without another frame (the next step
// only runs the remaining scenes' entries).
EMSCRIPTEN_KEEPALIVE void web_stop() { running = 0; }

// The frame on the canvas, 400 x 300 x 4 bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t *web_canvas() { return g_canvas; }

// The 32-bit FNV-1a of the red, green and blue bytes of the last frame, row
// by row (as bench_frame_hashes prints it natively), on the canvas.
EMSCRIPTEN_KEEPALIVE uint32_t web_frame_hash() {
    uint32_t h = 2166136261u;
    for (int i = 0; i < kPixels * 4; ++i)
        if ((i & 3) != 3) h = (h ^ g_canvas[i]) * 16777619u;
    return h;
}

// Which scene runs (0 to 10), the music time and order of the last step.
EMSCRIPTEN_KEEPALIVE int web_scene() { return current_scene; }
EMSCRIPTEN_KEEPALIVE float web_seconds() { return music_seconds; }
EMSCRIPTEN_KEEPALIVE int web_order() { return music_order; }

// The kit's clock of a count of sample frames at rate.
EMSCRIPTEN_KEEPALIVE uint32_t web_ticks(double frames, int rate) {
    return soundkit_frames_to_ticks(int64_t(frames), rate);
}
}
