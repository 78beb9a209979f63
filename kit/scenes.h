// The demo's nine scenes as kit-side descriptions, before they are written.
#pragma once

#include "kit/threeds_write.h"

#include <vector>

// In the order of kSceneMembers.
std::vector<TdsScene> make_scene_sources();
extern const char *const kSceneMembers[9];
