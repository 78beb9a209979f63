// The 3DS reader: walks a 3D Studio chunk tree and fills a SCENE with its
// materials, meshes, lights, cameras and keyframer position tracks, then
// prepares every object (prepare_scene). Positions (x, y, z) in the file are
// stored as (x, -z, -y).
//
// Every failure is fatal through engine_error: not a 3DS file (0x201), a short
// read or failed position query (0x102), a failed seek (0x104), a file that
// cannot be opened (0x101), a face with a vertex index outside its mesh
// (0x202), a chunk whose length is below 6 or runs past its container or
// the file (0x203).
#pragma once

#include "engine/scene.h"

#include <cstdio>

struct LIBRARY;

// Reads the library member `name` (library_find, then straight from the
// library's stream) into the scene. The stream is left wherever the walk
// ended.
void load_scene(SCENE *scene, const char *name, LIBRARY &library);

// Reads the 3DS file at path into the scene.
void load_scene_file(SCENE *scene, const char *path);

// Reads a 3DS file that starts at the stream's current position and holds
// `length` bytes, then prepares the scene. Chunk ends are absolute positions
// in the stream.
void load_scene_stream(SCENE *scene, FILE *stream, long length);

// Receives notes about what the reader passed over (keyframer nodes that name
// no object or camera of the scene). The demo sets none; tools print them.
using load_warning_hook = void (*)(const char *message);
void set_load_warning_hook(load_warning_hook hook);
