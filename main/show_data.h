// The show's long-lived data: every picture plane, the nine scenes, the depth
// presets and the materials made by hand, loaded once before the first frame.
#pragma once

#include "engine/rgb.h"

#include <cstddef>
#include <cstdint>

class SCENE;
class MATERIAL;

struct ShowData {
    // Planes, in their order of allocation. A plane that a picture fills has
    // that picture's size in the show manifest (show/manifest.h).
    uint8_t *sprite_map; // 256 x 256 glow image
    RGBA *work;          // 400 x 300, the frame
    RGBA *rad, *scratch, *seks, *solned, *solned2, *dsign, *intro, *traed, *air1, *air2;
    RGBA *korv, *credits, *sasin, *bil, *cirkaa, *texture, *stol, *tm;
    uint8_t *ritning;
    uint8_t *traedzb;
    int32_t *traed_depth; // 400 x 300, built from traedzb
    uint8_t *bilzb;
    int32_t *bil_depth; // 400 x 300, built from bilzb
    uint8_t *hexagon;
    uint8_t *palette; // 768 bytes, shared by the 8-bit loads
    RGBA *scroll1;

    // Scenes, in their order of creation (the manifest's).
    SCENE *femk_kf, *vag, *dooleys, *add, *frukt, *kugg, *yeah, *daddy, *ting;

    MATERIAL *m1, *m2, *m3;
};

extern ShowData show;

// Everything between the sound kit's loading and the start of replay: the
// library, the glow map, planes and scenes, the warp point, the pictures,
// the depth presets and M1 to M3. Every failure ends the program.
void load_show_data();

// Checks that each scene holds what the timeline indexes (objects, omni
// lights, vertices, a camera, a keyframer range where it animates); ends the
// program with a message naming the member and what it lacks.
void check_show_scenes();

// Frees the planes and M1 to M3 (the scenes live until the process ends).
void release_show_data();
