// What every scene the 3DS reader completes must satisfy, whatever its file.
#pragma once

#include "engine/scene.h"
#include "fuzz/fuzz_support.h"

// Meant for a scene whose load returned normally. A failed check aborts instead of throwing
// FatalExit, so the targets' catch blocks cannot swallow it.
inline void check_loaded_scene(const SCENE &scene) {
    FUZZ_CHECK(scene.num_objects >= 0 && scene.num_cameras >= 0 && scene.num_materials >= 0);
    for (int i = 0; i < scene.num_objects; ++i) {
        const OBJECT *o = scene.objects[i];
        FUZZ_CHECK(o && o->num_vertices >= 0 && o->num_faces >= 0);
        for (int j = 0; j < o->num_faces; ++j) {
            // Each corner is held as an index and a pointer; both must name the same vertex of
            // this object's own array.
            const FACE &f = o->faces[j];
            // link_faces refuses indices outside the mesh.
            FUZZ_CHECK(f.a >= 0 && f.a < o->num_vertices && f.va == o->vertices + f.a);
            FUZZ_CHECK(f.b >= 0 && f.b < o->num_vertices && f.vb == o->vertices + f.b);
            FUZZ_CHECK(f.c >= 0 && f.c < o->num_vertices && f.vc == o->vertices + f.c);
        }
        FUZZ_CHECK(o->name[NAME_SIZE - 1] == 0);
    }
    for (int i = 0; i < scene.num_cameras; ++i) {
        const CAMERA *c = scene.cameras[i];
        FUZZ_CHECK(c && c->name[NAME_SIZE - 1] == 0);
        // Written as two comparisons that must hold, so a NaN fails as well.
        FUZZ_CHECK(c->persp >= 50.0f && c->persp <= 512.0f);
    }
    for (int i = 0; i < scene.num_materials; ++i)
        FUZZ_CHECK(scene.materials[i] && scene.materials[i]->name[NAME_SIZE - 1] == 0);
}
