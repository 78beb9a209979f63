// The rendering pipeline: draws a SCENE from its active camera into a
// 400 x 300 target. Clears nothing; visibility comes from zbuffer, which the
// caller resets beforehand.
#pragma once

#include "engine/rgb.h"
#include "engine/scene.h"

// Rebuilds view and view_rot from position, target and angles.
void update_camera(CAMERA *camera);

// Camera matrices, lights and warp points into camera space, then object by
// object: matrices, the bounding-box test (scenes with warp points),
// vertices, warps, each vertex's frustum test and projection, and face by
// face clipping (where a corner is outside), back-face test, lighting (once
// per face) and one drawer call per fan triangle; last the particle sprites.
//
// Whatever the scene holds, nothing is drawn outside target or zbuffer:
// triangles with a corner at or behind the eye or not finite are dropped;
// objects that a warp point moves are always clipped; faces bound for a
// depth-tested filler and reaching depth 32768 are cut at 32767 so that their
// 16.16 depths fit; a projected corner off the target (float rounding near
// the eye, or a camera other than the one the frustum was built for) is put
// on the target's border. A scene without cameras draws nothing.
void render_scene(SCENE *scene, RGBA *target);

// The far plane of the depth-tested fillers: z <= 32767.
constexpr float DEPTH_LIMIT = 32767.0f;
