/*
 * Lists the memory of a loaded scene that changes between frames: scene_frame_state walks the
 * scene's lists and hands each piece to the FrameRegions by address and size, with object_state
 * doing so for one object.
 */
#include "engine/scene_state.h"

#include <type_traits>

namespace {

template <typename T> constexpr bool kPlain = std::is_trivially_copyable_v<T>;
// These types are passed on as raw bytes, which is valid only for trivially copyable ones; OBJECT
// and CAMERA have destructors, so they go field by field.
static_assert(kPlain<VERTEX> && kPlain<FACE> && kPlain<OMNI> && kPlain<SPOT> && kPlain<WARP> &&
              kPlain<MATERIAL> && kPlain<MATRIX> && kPlain<KEYFRAMER> && kPlain<FRUSTUM>);

void object_state(FrameRegions &f, OBJECT *o) {
    f.region(o->vertices, size_t(o->num_vertices) * sizeof(VERTEX));
    f.region(o->faces, size_t(o->num_faces) * sizeof(FACE));
    f.field(o->flags);
    f.field(o->bbox_test);
    f.field(o->has_uv);
    f.field(o->smooth_passes);
    f.field(o->rotation);
    f.field(o->scale);
    f.field(o->position);
    f.field(o->pivot);
    // The recursion ends one level down, since a box's own bbox is null.
    if (o->bbox) object_state(f, o->bbox);
}

} // namespace

void scene_frame_state(FrameRegions &f, SCENE *s) {
    // Only the pointer, so the choice of camera; the cameras' contents follow below.
    f.field(s->camera);
    f.field(s->camera_index);
    f.field(s->current_frame);
    f.field(s->ambient);
    f.field(s->sprite);
    for (int i = 0; i < s->num_objects; ++i) object_state(f, s->objects[i]);
    for (int i = 0; i < s->num_cameras; ++i) {
        CAMERA *c = s->cameras[i];
        f.field(c->persp);
        f.field(c->position);
        f.field(c->target);
        f.field(c->angles);
        f.field(c->view);
        f.field(c->view_rot);
    }
    for (int i = 0; i < s->num_omnis; ++i) f.region(s->omnis[i], sizeof(OMNI));
    for (int i = 0; i < s->num_spots; ++i) f.region(s->spots[i], sizeof(SPOT));
    for (int i = 0; i < s->num_warps; ++i) f.region(s->warps[i], sizeof(WARP));
    for (int i = 0; i < s->num_materials; ++i) f.region(s->materials[i], sizeof(MATERIAL));
    if (s->frustum) f.region(s->frustum, sizeof(FRUSTUM));
    if (s->keyframer) f.region(s->keyframer, sizeof(KEYFRAMER));
}
