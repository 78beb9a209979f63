// The scene loops of the show as passes, one frame each, shared by the
// native driver (main/driver.h), the web page and the tests: the state the
// show starts from, and one pass of the loops.
#pragma once

#include "main/timeline.h"

#include <cstdint>

// 1 from the start of the first scene until Escape is read.
extern uint8_t running;

// Index of the scene whose loop runs (0 to 10), -1 before the first.
extern int current_scene;

// The show's start, before the first scene's entry: running, no scene yet,
// the tile flags of scenes 1, 3 and 8 cleared.
void show_start();

enum class ScenePass {
    over,    // every scene's entry has run and none draws: the show is over
    drawn,   // a frame was drawn into the work buffer
    skipped, // the frame step said not to draw (a pause, a jump)
};

// Leaves the scenes whose loops have ended (the music order at their bound,
// or running no longer 1) and enters the next ones, each entry once and in
// order. False when none is left to draw.
bool enter_due_scenes(const SceneSteps *scenes, int count);

// The music position of the frame (sync_music), then current_scene's frame.
void draw_scene_frame(const SceneSteps *scenes);

// One pass of the loops over `count` scenes: the scenes due are entered,
// then `frame_step()` runs (the keys: Escape, a pause, a jump) and, when it
// returns true, the frame is drawn. After a jump that restored the show's
// state, the next pass goes on in the loop of the restored current_scene
// without running its entry again (or from the first entry at the start).
template <typename FrameStep>
ScenePass scene_pass(const SceneSteps *scenes, int count, FrameStep &&frame_step) {
    if (!enter_due_scenes(scenes, count)) return ScenePass::over;
    if (!frame_step()) return ScenePass::skipped;
    draw_scene_frame(scenes);
    return ScenePass::drawn;
}
