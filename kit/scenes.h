// The demo's nine scenes as kit-side descriptions, before they are written.
#pragma once

#include "kit/threeds_write.h"
#include "show/manifest.h"

#include <array>
#include <vector>

// The scene members' names, in the manifest's order.
inline constexpr std::array<const char *, kShowSceneCount> kSceneMembers = [] {
    std::array<const char *, kShowSceneCount> names{};
    for (size_t i = 0; i < kShowSceneCount; ++i) names[i] = kShowScenes[i].member;
    return names;
}();

// In the order of kSceneMembers.
std::vector<TdsScene> make_scene_sources();

// Scene 3's figures stand in a ring of this radius round the fountain, far
// enough out that, seen from the timeline's orbit (radius 700), a figure
// crosses the car picture's depth plane (440) only beyond the picture's
// edges: over the car it is wholly in front or wholly hidden.
inline constexpr float kDooleysRing = 460.0f;
