// The scene model: everything the renderer needs to draw one 3D picture.
// Scenes are filled by the 3DS reader, prepared once, then changed frame by
// frame through the setters and the keyframe animation. All fields are
// public; the renderer reads them and writes its per-frame results back.
//
// Conventions: positions are points (VEC4: x, y, z and a fourth word that no
// computation reads); colours are bytes blue, green, red (the RGBA order);
// names are 16 characters, NUL-terminated. Every list is a count and an array
// of pointers that grows by exactly one element per addition.
#pragma once

#include "engine/fmath.h"
#include "engine/rgb.h"

#include <cstdint>

// Material types: how faces of a material are drawn.
enum : int {
    MAT_WIREFRAME = 1,      // visible edges as depth-tested lines, material colour
    MAT_METAL = 2,          // flat, face colour by light_face_material
    MAT_FLAT = 3,           // flat, face colour by light_face
    MAT_TEXTURE = 4,        // texture-mapped by the vertices' u, v
    MAT_ENVMAP = 5,         // texture-mapped by the camera-space vertex normals
    MAT_SOLID = 7,          // flat in the material colour, depth-tested
    MAT_GOURAUD = 8,        // not drawn
    MAT_PARTICLES = 9,      // every vertex as a sprite of the scene's sprite image
    MAT_ADDITIVE = 17,      // additive flat, face colour by light_face_material
    MAT_LIT_TEXTURE = 18,   // texture-mapped by the vertices' lit colour
    MAT_CLIP_ONLY = 19,     // clipped, not drawn
    MAT_SOLID_NO_DEPTH = 20 // flat in the material colour without depth test
};

// True for the types that draw something (faces, edges or particles); every
// other value draws nothing.
inline bool material_draws(int type) {
    switch (type) {
    case MAT_WIREFRAME:
    case MAT_METAL:
    case MAT_FLAT:
    case MAT_TEXTURE:
    case MAT_ENVMAP:
    case MAT_SOLID:
    case MAT_PARTICLES:
    case MAT_ADDITIVE:
    case MAT_LIT_TEXTURE:
    case MAT_SOLID_NO_DEPTH:
        return true;
    default:
        return false;
    }
}

// Three colour bytes in the order of RGBA: blue, green, red.
struct COLOUR {
    uint8_t b, g, r;
};

const int NAME_SIZE = 16; // 15 characters and the NUL

struct VERTEX {
    VEC4 pos;        // object space, from the file
    VEC4 cam;        // camera space, each frame; w: distance to a warp point
    float normal[3]; // unit vertex normal, object space
    float inv_len;   // 1 / length of the summed normal before normalising
    VEC4 cam_normal; // normal in camera space, each frame
    uint8_t u, v;    // texture coordinates, 0..255 across the texture
    COLOUR lit;      // lit colour (vertex lighting)
};

class MATERIAL {
  public:
    RGBA *texture;     // 256 x 256, borrowed from the demo driver; null at first
    RGBA colour;       // diffuse colour (b, g, r and a spare byte)
    int type;          // MAT_* drawing mode; 0 (draws nothing) until set
    uint8_t two_sided; // 1: drawn whichever way a face looks
    int sprite_size;   // particle sprite size in pixels (type 9)
    char name[NAME_SIZE];
    MATERIAL();
};

class FACE {
  public:
    int a, b, c;          // vertex indices
    VERTEX *va, *vb, *vc; // link_faces
    MATERIAL *material;   // bind_materials / set_object_material
    float normal[3];      // unit face normal, object space
    float inv_len;        // 1 / length of the normal before normalising
    VEC4 cam_normal;      // face normal in camera space, each frame
    uint16_t edge_flags;  // bit 2: a-b visible, bit 1: b-c, bit 0: c-a
    RGBA colour;          // lit face colour, each frame
    char material_name[NAME_SIZE];
    FACE();
};

struct KEY {
    VEC4 value;    // key position (axes changed)
    int32_t frame; // the animation uses the low 16 bits, signed
    float in_tangent[3];
    float out_tangent[3];
    float tension, continuity, bias, ease_to, ease_from;
    uint16_t spline_flags; // which spline parameters the file held
};

class TRACK {
  public:
    int num_keys;
    KEY *keys;
    uint16_t track_flags; // stored, not read
    TRACK();
    ~TRACK();
    TRACK(const TRACK &) = delete;
    TRACK &operator=(const TRACK &) = delete;
};

class KEYFRAMER {
  public:
    int start_frame;
    int end_frame;
    uint8_t loop; // 1: frames at or past end_frame wrap; 0: they stop there
    KEYFRAMER();
};

// A point p is inside when normal . p - offset >= 0.
struct PLANE {
    float normal[3];
    int32_t unused; // a fourth word that nothing sets
    int offset;
};

class FRUSTUM {
  public:
    PLANE planes[5]; // left, right, top, bottom, near
    FRUSTUM();       // built for perspective factor 256
};

class OBJECT {
  public:
    VERTEX *vertices;
    FACE *faces;
    int num_vertices;
    int num_faces;
    OBJECT *bbox; // 8-corner, 12-face box mesh (build_bbox); null for a box itself
    char name[NAME_SIZE];
    uint8_t flags;     // bit 0: transformed and drawn
    uint8_t bbox_test; // 1: the renderer tests bbox against the frustum
    uint8_t has_uv;    // 1 when the file gave texture coordinates
    int smooth_passes;
    VEC4 rotation; // Euler angles, radians
    VEC4 scale;
    VEC4 position; // track value minus pivot
    VEC4 pivot;    // centre of rotation and scaling
    TRACK *pos_track;
    TRACK *rot_track, *scale_track, *extra_track; // never filled
    OBJECT();
    ~OBJECT();
    OBJECT(const OBJECT &) = delete;
    OBJECT &operator=(const OBJECT &) = delete;
};

class CAMERA {
  public:
    float persp; // projection distance in pixels
    char name[NAME_SIZE];
    VEC4 position;
    VEC4 target;
    TRACK *pos_track;
    TRACK *target_track;
    TRACK *roll_track, *extra_track; // never filled
    float angles[3];                 // extra rotations after the look-at
    MATRIX view;                     // world to camera, each frame
    MATRIX view_rot;                 // rotation part of view, for normals
    CAMERA();
    ~CAMERA();
    CAMERA(const CAMERA &) = delete;
    CAMERA &operator=(const CAMERA &) = delete;
};

struct OMNI {
    VEC4 position;
    VEC4 cam;
    RGBA colour;
    float range;
    char name[NAME_SIZE];
};

struct SPOT {
    VEC4 position;
    VEC4 target;
    VEC4 cam_position;
    VEC4 cam_target;
    RGBA colour;
    float direction[3]; // unit vector from cam_target towards cam_position
    float inv_len;      // 1 / length of that vector
    float hotspot;
    float falloff;
    char name[NAME_SIZE];
};

// A point that pushes camera-space vertices away from itself.
struct WARP {
    VEC4 position;
    VEC4 cam;
    float strength;
};

class SCENE {
  public:
    OBJECT **objects;
    int num_objects;
    CAMERA *camera; // the active camera
    CAMERA **cameras;
    int num_cameras;
    int camera_index; // the renderer draws cameras[camera_index] (clamped)
    OMNI **omnis;
    int num_omnis;
    SPOT **spots;
    int num_spots;
    WARP **warps;
    int num_warps;
    MATERIAL **materials;
    int num_materials;
    FRUSTUM *frustum;
    KEYFRAMER *keyframer;
    int current_frame;
    COLOUR ambient;  // black; nothing changes it
    uint8_t *sprite; // 256 x 256 intensity image, borrowed
    SCENE();
    ~SCENE();
    SCENE(const SCENE &) = delete;
    SCENE &operator=(const SCENE &) = delete;
};

// The frustum for perspective factor persp (400 x 300 picture).
void build_frustum(FRUSTUM *frustum, float persp);

// Copies at most 15 characters of src and a NUL into a name field.
void copy_name(char *dst, const char *src);

// Appends ptr to a pointer list, growing it by exactly one element.
template <typename T> void list_append(T **&list, int &count, T *ptr) {
    T **grown = new T *[count + 1];
    for (int i = 0; i < count; ++i) grown[i] = list[i];
    if (count != 0) delete[] list;
    grown[count] = ptr;
    list = grown;
    ++count;
}

// Scene building. Integer coordinates are stored as floats; colours are given
// as r, g, b and stored in blue, green, red order.
MATERIAL *add_material(SCENE *scene, const char *name);
CAMERA *add_camera(SCENE *scene, const char *name, int px, int py, int pz, int tx, int ty, int tz,
                   int persp);
OMNI *add_omni(SCENE *scene, const char *name, int x, int y, int z, int r, int g, int b,
               float range);
SPOT *add_spot(SCENE *scene, const char *name, int px, int py, int pz, int tx, int ty, int tz,
               int r, int g, int b, float hotspot, float falloff);
WARP *add_warp(SCENE *scene, float x, float y, float z, float strength);
void set_material_by_name(SCENE *scene, const char *name, int type, RGBA *texture, int r, int g,
                          int b, int two_sided);
void set_camera(SCENE *scene, CAMERA *camera); // camera_index unchanged
void select_camera(SCENE *scene, int index);   // camera_index and camera

// Setters for the demo driver.
void set_material_shading(MATERIAL *material, int type, int r, int g, int b);
void set_material_texture(MATERIAL *material, int type, RGBA *texture);
void set_material_colour(MATERIAL *material, int r, int g, int b);
void set_material(MATERIAL *material, int type, RGBA *texture, int r, int g, int b);
void set_sprite_size(MATERIAL *material, int size);
void set_camera_position(CAMERA *camera, float x, float y, float z);
void set_camera_target(CAMERA *camera, float x, float y, float z);
void set_omni_position(OMNI *omni, float x, float y, float z);
void set_omni_range(OMNI *omni, float range);
void set_spot_position(SPOT *spot, float x, float y, float z);
void set_spot_target(SPOT *spot, float x, float y, float z);
void set_warp_position(WARP *warp, float x, float y, float z);
void set_warp_strength(WARP *warp, float strength);
void set_rotation(OBJECT *object, float x, float y, float z);
void set_scale(OBJECT *object, float x, float y, float z);
void set_position(OBJECT *object, float x, float y, float z);
void set_pivot(OBJECT *object, float x, float y, float z);
void add_rotation(OBJECT *object, float dx, float dy, float dz);
void add_scale(OBJECT *object, float dx, float dy, float dz);
void add_position(OBJECT *object, float dx, float dy, float dz);
void bbox_test_off(OBJECT *object);
void bbox_test_on(OBJECT *object);
void set_smooth_passes(OBJECT *object, int count);
void set_object_material(OBJECT *object, MATERIAL *material);

// Preparation, run on every object after a scene is read, in this order.
// link_faces ends with engine error 0x202 when a face names a vertex index at
// or beyond num_vertices.
void link_faces(OBJECT *object);
void compute_normals(OBJECT *object);
void compute_pivot(OBJECT *object);
void build_bbox(OBJECT *object);
void bind_materials(SCENE *scene, OBJECT *object);

// All five steps on every object of the scene, in list order.
void prepare_scene(SCENE *scene);
