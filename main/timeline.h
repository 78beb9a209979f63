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
