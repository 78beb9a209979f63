// Keyframe animation: Kochanek-Bartels tangents prepared once per track, and
// Hermite evaluation of position tracks at a frame. Key frames are compared
// and subtracted as their low 16 bits taken as a signed number.
#pragma once

#include "engine/scene.h"

// Writes the tangents of every key of the track. Three keys or more get the
// spline tangents; two keys both get the tangent P1 - P0, so that the track
// runs in a straight line between them.
void prepare_track(TRACK *track);

// The key's in_tangent and out_tangent from its neighbours.
void key_tangents(const KEY *prev, KEY *key, const KEY *next);
// out_tangent of k0 from the first three keys.
void first_key_tangent(KEY *k0, const KEY *k1, const KEY *k2);
// in_tangent of kc from the last three keys.
void last_key_tangent(const KEY *ka, const KEY *kb, KEY *kc);

// The track's value at a frame; the track holds at least two keys. Past the
// last key: the last value; before the first: the first value.
VEC4 track_evaluate(const TRACK *track, int frame);

// The ease curve of t with ease-in a and ease-out b.
float ease(float t, float a, float b);

// Clamps or wraps the frame into the keyframer's range and stores it as the
// scene's current_frame.
void set_scene_frame(SCENE *scene, int frame);

// position = the position track at the frame minus pivot. A track without
// keys leaves position as it is.
void animate_object(OBJECT *object, int frame);

// position and target from the camera's two tracks (no pivot). A track
// without keys leaves its field as it is.
void animate_camera(CAMERA *camera, int frame);
