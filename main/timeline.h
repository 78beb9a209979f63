// The eleven scenes of the show, in order. Each runs its entry once, then
// draws one frame into the work buffer per pass of the scene loop while the
// music order is below its bound.
#pragma once

#include <cstddef>
#include <cstdint>

struct SceneSteps {
    uint8_t bound;   // the scene runs while music_order is below this
    void (*enter)(); // once, after the previous scene's loop has ended
    void (*draw)();  // each frame, after sync_music, before present_frame
};

constexpr int kSceneCount = 11;
extern const SceneSteps timeline[kSceneCount];

// The timeline's own state between frames (scene times, the pulse, the fade
// origin, the random sequence, each scene's counters, the material of scene
// 9), for snapshots of the show: its size in bytes, a copy out and a copy
// back in. The copy back keeps the one material scene 9 makes.
size_t timeline_state_size();
void timeline_state_save(uint8_t *out);
void timeline_state_load(const uint8_t *in);
