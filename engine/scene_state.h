// What the timeline, the animation and the renderer change in a loaded scene
// from frame to frame, for the show's snapshots (engine/frame_state.h).
#pragma once

#include "engine/frame_state.h"
#include "engine/scene.h"

// The vertices, faces and placement of each object (and its bounding box),
// the cameras, lights, warp points and materials, the frustum, the
// keyframer and the scene's own current frame, camera and ambient light.
void scene_frame_state(FrameRegions &f, SCENE *s);
