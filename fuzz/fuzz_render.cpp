// The 3DS reader followed by one render_scene of the loaded scene, made
// viewable the way velmora-kit render3ds makes it: faces without a material
// get a grey flat one, materials that draw nothing draw lit by their colour,
// textured ones without a texture get a checker, a scene without a camera
// gets one looking at it from outside, one without lights a white omni light
// at the camera. The scene is not scaled: the renderer must cope with any
// coordinates the file gives.
//
// Input: the 3DS file, then kSettings bytes standing for what the demo's
// driver changes in its scenes before drawing them (material types the reader
// never gives, particle sprite sizes, warp points, camera angles, the frame).
// All zero changes nothing.
#include "engine/3dsload.h"
#include "engine/anim.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scene_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kOffset = 9;
constexpr size_t kSettings = 8;
constexpr int kMaxSpriteSize = 8;
constexpr int kMaxFaces = 512;

// Material types a setting can give a material.
const int kTypes[] = {MAT_WIREFRAME, MAT_METAL,       MAT_FLAT,      MAT_TEXTURE,
                      MAT_ENVMAP,    MAT_SOLID,       MAT_GOURAUD,   MAT_PARTICLES,
                      MAT_ADDITIVE,  MAT_LIT_TEXTURE, MAT_CLIP_ONLY, MAT_SOLID_NO_DEPTH};

struct Images {
    RGBA checker[65536];
    uint8_t sprite[65536];
    Images() {
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                const uint8_t c = ((u >> 5) ^ (v >> 5)) & 1 ? 80 : 160;
                checker[v * 256 + u] = RGBA{c, c, c, 0};
                const float d = std::hypot(float(u) - 127.5f, float(v) - 127.5f) / 128.0f;
                sprite[v * 256 + u] = uint8_t(d >= 1.0f ? 0.0f : 255.0f * (1.0f - d) * (1.0f - d));
            }
    }
};

// Middle and radius of the finite vertex positions (the origin when none).
void bounds(const SCENE &scene, float middle[3], float &radius) {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < scene.num_objects; ++i) {
        const OBJECT *o = scene.objects[i];
        for (int v = 0; v < o->num_vertices; ++v) {
            const float p[3] = {o->vertices[v].pos.x + o->position.x,
                                o->vertices[v].pos.y + o->position.y,
                                o->vertices[v].pos.z + o->position.z};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
    }
    if (!(lo[0] <= hi[0])) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0.0f;
    float r2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        middle[k] = lo[k] * 0.5f + hi[k] * 0.5f;
        r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    radius = std::max(std::sqrt(r2) * 0.5f, 1.0f);
}

// s[0]: which materials (bit i % 8 for material i) get type kTypes[s[1] + i];
// s[2]: sprite size of particle materials; s[3] bits 0-1: warp points (up to
// 3), s[4]: their strength; s[5], s[6]: extra camera angles; s[7]: frames
// past the start frame.
void apply_settings(SCENE *scene, const uint8_t *s, const float middle[3], float radius) {
    const int n = int(sizeof kTypes / sizeof kTypes[0]);
    for (int i = 0; i < scene->num_materials; ++i) {
        MATERIAL *m = scene->materials[i];
        if (s[0] >> (i % 8) & 1) m->type = kTypes[(s[1] + i) % n];
        if (m->type == MAT_PARTICLES && s[2]) set_sprite_size(m, s[2]);
        // A sprite costs its size squared for every vertex of its object;
        // the sprite loops and their clipping at each edge are the same at
        // 8 pixels as at 255.
        if (m->type == MAT_PARTICLES && m->sprite_size > kMaxSpriteSize)
            set_sprite_size(m, kMaxSpriteSize);
    }
    for (int w = 0; w < (s[3] & 3); ++w)
        add_warp(scene, middle[0] + radius * 0.5f * float(w - 1), middle[1], middle[2],
                 float(int8_t(s[4])) * radius / 8.0f);
    for (int i = 0; i < scene->num_cameras; ++i) {
        scene->cameras[i]->angles[0] = float(int8_t(s[5])) * 0.05f;
        scene->cameras[i]->angles[2] = float(int8_t(s[6])) * 0.05f;
    }
}

void make_viewable(SCENE *scene, Images &images, const uint8_t *settings) {
    const long frame = long(scene->keyframer->start_frame) + settings[7] * 4;
    set_scene_frame(scene, int(std::min<long>(frame, INT_MAX)));
    for (int i = 0; i < scene->num_objects; ++i)
        animate_object(scene->objects[i], scene->current_frame);
    for (int i = 0; i < scene->num_cameras; ++i)
        animate_camera(scene->cameras[i], scene->current_frame);
    float middle[3], radius;
    bounds(*scene, middle, radius);
    if (scene->num_cameras == 0) {
        CAMERA *cam = add_camera(scene, "fuzz", 0, 0, 0, 0, 0, 1, 256);
        const float fit = radius / (150.0f / 256.0f) * 1.1f;
        cam->position =
            VEC4{middle[0] + 0.35f * fit, middle[1] - 0.4f * fit, middle[2] - 0.85f * fit, 0.0f};
        cam->target = VEC4{middle[0], middle[1], middle[2], 0.0f};
    }
    if (scene->num_omnis == 0 && scene->num_spots == 0) {
        const CAMERA *cam =
            scene->cameras[std::clamp(scene->camera_index, 0, scene->num_cameras - 1)];
        OMNI *o = add_omni(scene, "fuzz", 0, 0, 0, 255, 255, 255, 2.0f * radius);
        o->position = cam->position;
    }
    for (int i = 0; i < scene->num_materials; ++i)
        if (!material_draws(scene->materials[i]->type)) scene->materials[i]->type = MAT_METAL;
    apply_settings(scene, settings, middle, radius);
    for (int i = 0; i < scene->num_materials; ++i) {
        MATERIAL *m = scene->materials[i];
        if ((m->type == MAT_TEXTURE || m->type == MAT_ENVMAP || m->type == MAT_LIT_TEXTURE) &&
            !m->texture)
            m->texture = images.checker;
    }
    MATERIAL *grey = add_material(scene, "fuzz grey");
    set_material_shading(grey, MAT_FLAT, 170, 170, 170);
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *o = scene->objects[i];
        for (int f = 0; f < o->num_faces; ++f)
            if (!o->faces[f].material) o->faces[f].material = grey;
    }
    scene->sprite = images.sprite;
    // Faces drawn in all: the clipper, the lighting and every rasterizer are
    // reached by a few hundred faces as by tens of thousands, which cost a
    // run each. Later faces of the list are left out.
    int budget = kMaxFaces;
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *o = scene->objects[i];
        o->num_faces = std::min(o->num_faces, budget);
        budget -= o->num_faces;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_catch_fatal_exits();
    static Images *images = new Images;
    if (size < kSettings) return 0;
    const uint8_t *settings = data + size - kSettings;
    size -= kSettings;
    fuzz_set_file(data, size, kOffset);
    auto scene = std::make_unique<SCENE>();
    FILE *f = fuzz_open();
    bool loaded = true;
    try {
        FUZZ_CHECK(std::fseek(f, long(kOffset), SEEK_SET) == 0);
        load_scene_stream(scene.get(), f, long(size));
        check_loaded_scene(*scene);
    } catch (const FatalExit &e) {
        FUZZ_CHECK(e.status == 1);
        loaded = false;
    }
    std::fclose(f);
    if (!loaded) return 0;

    make_viewable(scene.get(), *images, settings);
    // Block copies: loops of 120000 stores each would be traced by the
    // fuzzer's comparison hooks and cost more than the render. Target and
    // depth buffer of exactly the picture's size, so that AddressSanitizer
    // sees any write past either; made once, since fresh 480 kB blocks each
    // run cost more than most renders.
    static const std::vector<int32_t> far(SCREEN_PIXELS, 0x7FFFFFFF);
    static int32_t *const depth = new int32_t[SCREEN_PIXELS];
    static RGBA *const target = new RGBA[SCREEN_PIXELS];
    std::memcpy(depth, far.data(), sizeof(int32_t) * SCREEN_PIXELS);
    std::memset(static_cast<void *>(target), 0, sizeof(RGBA) * SCREEN_PIXELS);
    int32_t *const program_depth = zbuffer;
    zbuffer = depth;
    render_scene(scene.get(), target);
    zbuffer = program_depth;
    return 0;
}
