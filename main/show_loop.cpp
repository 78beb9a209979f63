/*
 * Keeps the running flag and the scene index, and moves the index through the scene table as
 * music_order reaches each bound; enter_due_scenes has to return true before draw_scene_frame,
 * which indexes the table with current_scene.
 */
#include "main/show_loop.h"

#include "effects/tiles.h"
#include "engine/frame_state.h"
#include "main/music_sync.h"

#include <cstring>

uint8_t running = 0;
int current_scene = -1;

namespace {
[[maybe_unused]] const bool kSceneKept =
    register_frame_state("current scene", [](FrameRegions &f) { f.field(current_scene); });
} // namespace

void show_start() {
    running = 1;
    current_scene = -1;
    std::memset(hex_tiles_a, 0, sizeof hex_tiles_a);
    std::memset(circle_tiles, 0, sizeof circle_tiles);
    std::memset(hex_tiles_b, 0, sizeof hex_tiles_b);
}

bool enter_due_scenes(const SceneSteps *scenes, int count) {
    // While running is not 1, the remaining entries run in turn without a draw.
    while (current_scene < 0 || running != 1 || music_order >= scenes[current_scene].bound) {
        if (current_scene + 1 >= count) return false;
        ++current_scene;
        scenes[current_scene].enter();
        if (running == 1 && music_order < scenes[current_scene].bound) break;
    }
    return true;
}

void draw_scene_frame(const SceneSteps *scenes) {
    sync_music();
    scenes[current_scene].draw();
}
