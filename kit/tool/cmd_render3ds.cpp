// velmora-kit render3ds FILE.3ds OUT.png [--frame N]: one frame of a 3DS
// scene drawn by the demo's renderer into a 400 x 300 picture.
//
// The scene is made viewable first: faces without a material get a lit grey
// flat one; materials that would draw nothing (the reader's Gouraud type, or
// none at all) draw lit by their own colour instead; textured ones get a
// checker of their colour, since the reader loads no texture maps; a scene
// without a camera gets one that looks at its bounding box from outside, and
// one without omni lights a white one at the camera. The whole scene is
// scaled so that its depths use the depth buffer's integer steps well.
#include "engine/3dsload.h"
#include "engine/anim.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "kit/kmath.h"
#include "kit/tool/commands.h"
#include "platform/png.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int run(const KitArgs &args);
const KitCommand kCommand = {
    "render3ds",
    "FILE.3ds OUT.png",
    "draws one frame of a 3DS scene with the demo's renderer (400 x 300)",
    "FILE is read by the demo's 3DS reader (a file it refuses ends the tool with\n"
    "its message and status 1) and drawn by the demo's renderer into OUT, a\n"
    "400 x 300 PNG. The scene is made viewable first: faces without a material\n"
    "are lit grey, textured materials get a checker, a scene without a camera\n"
    "gets one that frames it, one without lights a white light at the camera.",
    "render3ds vag.3ds vag.png --frame 40",
    {{"--frame", "N", "the keyframer frame to show; default: the scene's first", 0, 1000000}},
    2,
    2,
    run};
KitCommandRegistrar reg(kCommand);

// Radius the scene is scaled to, and the farthest depth it may reach, in
// units of the depth buffer.
constexpr float kSceneRadius = 2000.0f;
constexpr float kFarthest = 16000.0f;

struct Box {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool empty() const { return !(lo[0] <= hi[0]); }
    void add(float x, float y, float z) {
        const float p[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(p[k])) return;
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
};

// World box of every vertex as the renderer will place it: the reader sets
// no rotation and unit scale, so a vertex sits at pos + position.
Box world_box(const SCENE *scene) {
    Box box;
    for (int i = 0; i < scene->num_objects; ++i) {
        const OBJECT *o = scene->objects[i];
        for (int v = 0; v < o->num_vertices; ++v) {
            const VEC4 &p = o->vertices[v].pos;
            box.add(p.x + o->position.x, p.y + o->position.y, p.z + o->position.z);
        }
    }
    return box;
}

VEC4 scaled(const VEC4 &p, float k) { return VEC4{p.x * k, p.y * k, p.z * k, p.w}; }

// A uniform scale of the whole world by k, about the origin: each object's
// scale about its pivot becomes k, and its position moves the pivot to k
// times where it was.
void scale_scene(SCENE *scene, float k) {
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *o = scene->objects[i];
        const VEC4 pv = o->pivot, ps = o->position;
        o->scale = scaled(o->scale, k);
        o->position.x = k * (pv.x + ps.x) - pv.x;
        o->position.y = k * (pv.y + ps.y) - pv.y;
        o->position.z = k * (pv.z + ps.z) - pv.z;
    }
    for (int i = 0; i < scene->num_cameras; ++i) {
        scene->cameras[i]->position = scaled(scene->cameras[i]->position, k);
        scene->cameras[i]->target = scaled(scene->cameras[i]->target, k);
    }
    for (int i = 0; i < scene->num_omnis; ++i) {
        scene->omnis[i]->position = scaled(scene->omnis[i]->position, k);
        scene->omnis[i]->range *= k;
    }
    for (int i = 0; i < scene->num_spots; ++i) {
        scene->spots[i]->position = scaled(scene->spots[i]->position, k);
        scene->spots[i]->target = scaled(scene->spots[i]->target, k);
    }
}

bool textured(int type) {
    return type == MAT_TEXTURE || type == MAT_ENVMAP || type == MAT_LIT_TEXTURE;
}

// A material colour that shows on black.
RGBA visible(RGBA c) {
    if (c.r + c.g + c.b < 48) return RGBA{160, 160, 160, 0};
    return c;
}

// 32 x 32 texel squares of the colour and a darker shade of it.
void checker(std::vector<RGBA> &tex, RGBA c) {
    tex.resize(65536);
    const RGBA dark{uint8_t(c.b / 2), uint8_t(c.g / 2), uint8_t(c.r / 2), 0};
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            tex[size_t(v * 256 + u)] = ((u >> 5) ^ (v >> 5)) & 1 ? dark : c;
}

// A round glow for particle materials.
std::vector<uint8_t> glow_sprite() {
    std::vector<uint8_t> img(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float d = kmath::hypot(float(x) - 127.5f, float(y) - 127.5f) / 128.0f;
            img[size_t(y * 256 + x)] = uint8_t(d >= 1.0f ? 0.0f : 255.0f * (1.0f - d) * (1.0f - d));
        }
    return img;
}

int run(const KitArgs &args) {
    const std::string &in_path = args.args[0], &out_path = args.args[1];
    const bool have_frame = args.has("--frame");
    const int frame = int(args.number("--frame", 0));
    if (kit_refuse_output_onto_input(kCommand, out_path, {in_path})) return 1;
    // The reader ends the program with an engine error on a broken file; the
    // guard makes that one error line on standard error.
    std::optional<KitEngineGuard> guard;
    guard.emplace(kCommand, in_path);

    auto scene = std::make_unique<SCENE>();
    load_scene_file(scene.get(), in_path.c_str());

    set_scene_frame(scene.get(), have_frame ? frame : scene->keyframer->start_frame);
    for (int i = 0; i < scene->num_objects; ++i)
        animate_object(scene->objects[i], scene->current_frame);
    for (int i = 0; i < scene->num_cameras; ++i)
        animate_camera(scene->cameras[i], scene->current_frame);

    Box box = world_box(scene.get());
    if (box.empty()) box.add(0, 0, 0);
    float centre[3], radius = 0.0f;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (box.lo[k] + box.hi[k]) * 0.5f;
        radius += (box.hi[k] - box.lo[k]) * (box.hi[k] - box.lo[k]);
    }
    radius = std::max(std::sqrt(radius) * 0.5f, 1e-3f);

    float k = kSceneRadius / radius;
    if (scene->num_cameras > 0) {
        const int idx = std::clamp(scene->camera_index, 0, scene->num_cameras - 1);
        const VEC4 &p = scene->cameras[idx]->position;
        const float dist =
            kmath::hypot(p.x - centre[0], kmath::hypot(p.y - centre[1], p.z - centre[2]));
        if (std::isfinite(dist)) k = std::min(k, kFarthest / (dist + radius));
    }
    scale_scene(scene.get(), k);
    const VEC4 middle{centre[0] * k, centre[1] * k, centre[2] * k, 0.0f};

    if (scene->num_cameras == 0) {
        // Far enough that the box's sphere fits the picture's height, from
        // the front, above and to the side (world y grows downwards).
        const float fit = kSceneRadius / (150.0f / 256.0f) * 1.1f;
        float dir[3] = {0.45f, -0.5f, -1.0f};
        const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        CAMERA *cam = add_camera(scene.get(), "render3ds", 0, 0, 0, 0, 0, 1, 256);
        cam->position = VEC4{middle.x + dir[0] / len * fit, middle.y + dir[1] / len * fit,
                             middle.z + dir[2] / len * fit, 0.0f};
        cam->target = middle;
    }
    const int idx = std::clamp(scene->camera_index, 0, scene->num_cameras - 1);
    const CAMERA *cam = scene->cameras[idx];

    if (scene->num_omnis == 0) {
        // Three quarters of the distance to the middle, so that near faces
        // do not all saturate.
        const float range = 0.75f * kmath::hypot(cam->position.x - middle.x,
                                                 kmath::hypot(cam->position.y - middle.y,
                                                              cam->position.z - middle.z));
        OMNI *o = add_omni(scene.get(), "render3ds", 0, 0, 0, 255, 255, 255, range);
        o->position = cam->position;
    }

    std::vector<std::vector<RGBA>> textures;
    textures.reserve(size_t(scene->num_materials));
    for (int i = 0; i < scene->num_materials; ++i) {
        MATERIAL *m = scene->materials[i];
        m->colour = visible(m->colour);
        if (!material_draws(m->type)) m->type = MAT_METAL;
        if (textured(m->type) && !m->texture) {
            textures.emplace_back();
            checker(textures.back(), m->colour);
            m->texture = textures.back().data();
        }
    }
    MATERIAL *grey = add_material(scene.get(), "render3ds grey");
    set_material_shading(grey, MAT_FLAT, 170, 170, 170);
    for (int i = 0; i < scene->num_objects; ++i) {
        OBJECT *o = scene->objects[i];
        for (int f = 0; f < o->num_faces; ++f)
            if (!o->faces[f].material) o->faces[f].material = grey;
    }
    const std::vector<uint8_t> sprite = glow_sprite();
    scene->sprite = const_cast<uint8_t *>(sprite.data());

    std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
    std::vector<RGBA> target(SCREEN_PIXELS, RGBA{0, 0, 0, 0});
    render_scene(scene.get(), target.data());

    std::vector<uint8_t> rgb(size_t(SCREEN_PIXELS) * 3);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        rgb[size_t(i) * 3 + 0] = target[size_t(i)].r;
        rgb[size_t(i) * 3 + 1] = target[size_t(i)].g;
        rgb[size_t(i) * 3 + 2] = target[size_t(i)].b;
    }
    // Standard output is ours again before the picture is written, which
    // may be to standard output.
    guard.reset();
    std::string error;
    std::vector<uint8_t> png;
    if (!encode_png_rgb(png, SCREEN_W, SCREEN_H, rgb.data(), size_t(SCREEN_W) * 3, &error)) {
        kit_error_file(kCommand, out_path, error);
        return 1;
    }
    return kit_tool_write(kCommand, out_path, png) ? 0 : 1;
}

} // namespace
