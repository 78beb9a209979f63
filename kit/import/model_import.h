// Models from today's tools (glTF/GLB, OBJ with MTL, FBX, Collada, PLY, STL,
// 3DS) read through libassimp and turned into the 3DS subset the engine
// reads: triangle meshes (split above 65535 vertices or faces), materials
// with their diffuse colour, cameras with targets, omni and spot lights, and
// the position keys of animated nodes and cameras as keyframer tracks.
// What that subset cannot hold is named in `notes`, one line each.
#pragma once

#include "kit/threeds_write.h"

#include <string>
#include <vector>

struct ModelImportOptions {
    int fps = 30;               // keyframer frames a second of the model's animation
    bool keep_textures = false; // write texture names (textured materials draw only in daddy)
    // The model is scaled about its origin so that its largest extent is this
    // many units, the size of the show's own objects (its lights reach about
    // 1000 units); 0 keeps the model's units.
    float size = 300.0f;
};

// Reads the model file at `path` into `scene`; false with *error set when
// the file cannot be read or holds no triangles.
bool import_model(const std::string &path, const ModelImportOptions &options, TdsScene &scene,
                  std::vector<std::string> &notes, std::string *error);
