// Lighting: the scene's ambient colour plus one contribution per spotlight
// and per omni light, channel by channel, saturating at 255. Runs on the
// camera-space data that render_scene has computed in the same call.
#pragma once

#include "engine/scene.h"

// vertex->lit from the vertex's cam and cam_normal, in the lights' colours.
void light_vertex(const SCENE *scene, VERTEX *vertex);
// face->colour (blue, green, red; the fourth byte kept) at the centroid of the
// face with its cam_normal, in the lights' colours.
void light_face(const SCENE *scene, FACE *face);
// As light_face, but every light adds the face material's colour.
void light_face_material(const SCENE *scene, FACE *face);

// One face for light_faces: its colour as light_face (material_colour
// false) or light_face_material (true) sets it.
struct FACE_LIGHT {
    FACE *face;
    bool material_colour;
};

// Lights every face of the list as the single calls would, to the same bytes.
// With vector_loops the omni lights are taken for several faces at once, in
// the lanes of one vector (eight with use_avx2, else four); spotlights stay
// one face at a time.
void light_faces(const SCENE *scene, const FACE_LIGHT *list, int count);
// The same for light_vertex on every vertex of the list.
void light_vertices(const SCENE *scene, VERTEX *const *list, int count);

// Faces handed over with their data at hand, each coordinate in an array of
// its own: member j is face[j], lit as light_face (material_colour[j] false)
// or light_face_material (true) lights it, from sx, sy, sz[j], the sums
// (a + b) + c of its corners' camera-space coordinates (which the centroid
// divides by 3), and nx, ny, nz[j], its camera-space normal (the face's
// cam_normal). The arrays from mr on are light_face_batch's own.
struct FACE_BATCH {
    static constexpr int SIZE = 256;
    alignas(32) float sx[SIZE], sy[SIZE], sz[SIZE];
    alignas(32) float nx[SIZE], ny[SIZE], nz[SIZE];
    FACE *face[SIZE];
    bool material_colour[SIZE];
    int count = 0;
    alignas(32) float mr[SIZE], mg[SIZE], mb[SIZE], own[SIZE];
    alignas(32) float ar[SIZE], ag[SIZE], ab[SIZE];
};

// Sets the colour of the batch's faces to the bytes light_faces gives them;
// with vector_loops and use_avx2 the omni lights are taken for eight at once.
void light_face_batch(const SCENE *scene, FACE_BATCH &batch);

// The factors behind the contributions, 0..1 for a spot and 0 or more for an
// omni light; n is a camera-space unit normal, p a camera-space point.
float spot_factor(const float *n, const SPOT *spot);
float omni_factor(const float *p, const float *n, const OMNI *omni);
