// The kit's 3DS writer and the demo's nine scenes, read back by an
// independent reader (lib3ds) and checked for well-formed closed meshes.
#include "engine/3dsload.h"
#include "engine/anim.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "kit/assets.h"
#include "kit/mesh_build.h"
#include "kit/pictures.h"
#include "kit/scenes.h"
#include "tests/support/process.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace {

// Every directed edge of a closed, consistently wound mesh appears once and
// its reverse once; the signed volume is then positive when faces look out.
void expect_closed_outward(const TdsMesh &m, const char *what) {
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (size_t f = 0; f < m.num_faces(); ++f) {
        const int v[3] = {m.faces[3 * f], m.faces[3 * f + 1], m.faces[3 * f + 2]};
        for (int k = 0; k < 3; ++k) edges[{v[k], v[(k + 1) % 3]}]++;
        volume += double(dot(m.vertices[size_t(v[0])],
                             cross(m.vertices[size_t(v[1])], m.vertices[size_t(v[2])])));
    }
    for (const auto &[e, n] : edges) {
        EXPECT_EQ(n, 1) << what << ": edge " << e.first << "-" << e.second
                        << " used twice the same way";
        EXPECT_EQ(edges.count({e.second, e.first}), 1u)
            << what << ": open edge " << e.first << "-" << e.second;
    }
    EXPECT_GT(volume, 0.0) << what << " faces inward";
}

TEST(MeshBuilder, ClosedShapesFaceOutward) {
    struct Case {
        const char *name;
        std::function<void(MeshBuilder &)> build;
    } cases[] = {
        {"sphere", [](MeshBuilder &m) { m.sphere(10, 12, 5); }},
        {"lathe",
         [](MeshBuilder &m) {
             m.lathe({{0, 0}, {5, 1}, {4, 6}, {0, 8}}, 9);
         }},
        {"torus", [](MeshBuilder &m) { m.torus(20, 4, 16, 6); }},
        {"gear", [](MeshBuilder &m) { m.gear(20, 26, 9, 6, 5); }},
        {"star prism",
         [](MeshBuilder &m) {
             std::vector<std::pair<float, float>> o;
             for (int i = 0; i < 10; ++i)
                 o.push_back({(i % 2 ? 4.f : 10.f) * std::cos(0.628f * float(i)),
                              (i % 2 ? 4.f : 10.f) * std::sin(0.628f * float(i))});
             m.prism(o, 3);
         }},
        {"box",
         [](MeshBuilder &m) {
             m.box({3, 4, 5});
         }},
        {"open tube",
         [](MeshBuilder &m) {
             m.tube({{0, 0, 0}, {5, 1, 2}, {9, 4, 3}, {12, 9, 1}}, 1.5f, 6, false);
         }},
        {"loop tube off a plane",
         [](MeshBuilder &m) {
             std::vector<Vec3f> path;
             for (int i = 0; i < 40; ++i) {
                 const float a = 0.157f * float(i);
                 path.push_back({30 * std::cos(a), 30 * std::sin(a), 8 * std::sin(3 * a)});
             }
             loop_tube(m, path, 3, 8);
         }},
        {"mirrored gear",
         [](MeshBuilder &m) {
             m.gear(20, 26, 9, 6, 5);
             m.transform([](Vec3f p) { return Vec3f{-p.x, p.y, p.z}; });
             m.orient_outward();
         }},
    };
    for (const Case &c : cases) {
        MeshBuilder m("part");
        c.build(m);
        expect_closed_outward(m.finish(), c.name);
    }
}

struct Lib3dsDeleter {
    void operator()(Lib3dsFile *f) const { lib3ds_file_free(f); }
};

std::unique_ptr<Lib3dsFile, Lib3dsDeleter> load_with_lib3ds(const std::vector<uint8_t> &bytes) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/scene.3ds";
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return std::unique_ptr<Lib3dsFile, Lib3dsDeleter>(lib3ds_file_load(path.c_str()));
}

Lib3dsNode *find_node(Lib3dsFile *f, Lib3dsNodeTypes type, const std::string &name) {
    for (Lib3dsNode *n = f->nodes; n; n = n->next)
        if (n->type == type && name == n->name) return n;
    return nullptr;
}

void expect_track(const Lib3dsLin3Track &track, const std::vector<TdsKey> &keys,
                  const std::string &what) {
    size_t i = 0;
    for (Lib3dsLin3Key *k = track.keyL; k; k = k->next, ++i) {
        ASSERT_LT(i, keys.size()) << what;
        EXPECT_EQ(uint32_t(k->tcb.frame), keys[i].frame) << what;
        EXPECT_EQ(k->value[0], keys[i].value.x) << what;
        EXPECT_EQ(k->value[1], keys[i].value.y) << what;
        EXPECT_EQ(k->value[2], keys[i].value.z) << what;
    }
    EXPECT_EQ(i, keys.size()) << what;
}

// lib3ds reads every scene to the same meshes, materials, cameras, lights,
// keyframer range and tracks as the kit wrote.
TEST(KitScenes, Lib3dsReadsWhatWasWritten) {
    const std::vector<TdsScene> sources = make_scene_sources();
    ASSERT_EQ(sources.size(), 9u);
    for (size_t si = 0; si < sources.size(); ++si) {
        const TdsScene &s = sources[si];
        SCOPED_TRACE(kSceneMembers[si]);
        auto file = load_with_lib3ds(write_3ds(s));
        ASSERT_TRUE(file);

        // lib3ds keeps its lists sorted by name: match by name.
        size_t count = 0;
        for (Lib3dsMesh *m = file->meshes; m; m = m->next) ++count;
        EXPECT_EQ(count, s.meshes.size());
        for (const TdsMesh &w : s.meshes) {
            Lib3dsMesh *m = lib3ds_file_mesh_by_name(file.get(), w.name.c_str());
            ASSERT_TRUE(m) << w.name;
            ASSERT_EQ(m->points, w.vertices.size());
            ASSERT_EQ(m->faces, w.num_faces());
            for (size_t v = 0; v < w.vertices.size(); v += 7) {
                EXPECT_EQ(m->pointL[v].pos[0], w.vertices[v].x);
                EXPECT_EQ(m->pointL[v].pos[2], w.vertices[v].z);
            }
            std::vector<std::string> face_material(w.num_faces());
            for (const TdsFaceGroup &g : w.groups)
                for (uint16_t f : g.faces) face_material[f] = g.material;
            for (size_t f = 0; f < w.num_faces(); ++f) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(m->faceL[f].points[k], w.faces[3 * f + size_t(k)]);
                EXPECT_EQ(face_material[f], m->faceL[f].material) << "face " << f;
                EXPECT_FALSE(face_material[f].empty()) << "face " << f << " has no material";
            }
        }

        count = 0;
        for (Lib3dsMaterial *m = file->materials; m; m = m->next) ++count;
        EXPECT_EQ(count, s.materials.size());
        for (const TdsMaterial &w : s.materials) {
            Lib3dsMaterial *m = lib3ds_file_material_by_name(file.get(), w.name.c_str());
            ASSERT_TRUE(m) << w.name;
            EXPECT_NEAR(m->diffuse[0] * 255.0f, w.r, 0.5f);
            EXPECT_NEAR(m->diffuse[2] * 255.0f, w.b, 0.5f);
            EXPECT_EQ(bool(m->two_sided), w.two_sided);
            EXPECT_EQ(bool(m->additive), w.additive);
            EXPECT_EQ(m->shading, w.wireframe ? 0 : int(w.shading));
        }

        ASSERT_TRUE(file->cameras) << "every scene has a camera";
        EXPECT_EQ(file->cameras->position[1], s.cameras[0].position.y);
        EXPECT_EQ(file->cameras->target[2], s.cameras[0].target.z);
        EXPECT_NEAR(file->cameras->fov, 2400.0f / s.cameras[0].lens, 0.01f);

        count = 0;
        for (Lib3dsLight *l = file->lights; l; l = l->next) ++count;
        EXPECT_EQ(count, s.lights.size());
        for (const TdsLight &w : s.lights) {
            Lib3dsLight *l = lib3ds_file_light_by_name(file.get(), w.name.c_str());
            ASSERT_TRUE(l) << w.name;
            EXPECT_EQ(l->position[0], w.position.x);
            EXPECT_EQ(l->color[1], w.g);
            EXPECT_EQ(bool(l->spot_light), w.spot);
        }

        if (!s.nodes.empty()) {
            EXPECT_EQ(uint32_t(file->segment_from), s.start_frame);
            EXPECT_EQ(uint32_t(file->segment_to), s.end_frame);
        }
        for (const TdsNode &n : s.nodes) {
            const Lib3dsNodeTypes type = n.kind == TDS_OBJECT_NODE   ? LIB3DS_OBJECT_NODE
                                         : n.kind == TDS_CAMERA_NODE ? LIB3DS_CAMERA_NODE
                                                                     : LIB3DS_TARGET_NODE;
            Lib3dsNode *node = find_node(file.get(), type, n.name);
            ASSERT_TRUE(node) << n.name;
            const Lib3dsLin3Track &t = type == LIB3DS_OBJECT_NODE   ? node->data.object.pos_track
                                       : type == LIB3DS_CAMERA_NODE ? node->data.camera.pos_track
                                                                    : node->data.target.pos_track;
            expect_track(t, n.position, n.name);
        }
    }
}

// What the timeline asks of each scene, on the kit's side.
TEST(KitScenes, MeetTheTimelinesNeeds) {
    const std::vector<TdsScene> s = make_scene_sources();
    std::map<std::string, const TdsScene *> by;
    for (size_t i = 0; i < s.size(); ++i) by[kSceneMembers[i]] = &s[i];
    auto omnis = [](const TdsScene *sc) {
        int n = 0;
        for (const TdsLight &l : sc->lights) n += !l.spot;
        return n;
    };
    EXPECT_GE(by["vag.3ds"]->meshes.size(), 2u);
    EXPECT_GT(by["add.3ds"]->meshes[0].vertices.size(), 760u);
    EXPECT_GE(by["kugg.3ds"]->meshes.size(), 3u);
    EXPECT_GE(omnis(by["kugg.3ds"]), 8);
    EXPECT_GE(omnis(by["yeah.3ds"]), 1);
    EXPECT_EQ(by["daddy.3ds"]->meshes.size(), 2u);
    for (const char *animated : {"frukt.3ds", "femk_kf.3ds", "ting.3ds"}) {
        const TdsScene *sc = by[animated];
        EXPECT_GT(sc->end_frame, 0u) << animated;
        bool cam = false, target = false;
        for (const TdsNode &n : sc->nodes) {
            cam |= n.kind == TDS_CAMERA_NODE && !n.position.empty();
            target |= n.kind == TDS_TARGET_NODE && !n.position.empty();
        }
        EXPECT_TRUE(cam && target) << animated << " needs camera and target tracks";
    }
    const TdsScene *femk = by["femk_kf.3ds"];
    for (const TdsMesh &m : femk->meshes) {
        bool tracked = false;
        for (const TdsNode &n : femk->nodes)
            tracked |= n.kind == TDS_OBJECT_NODE && n.name == m.name;
        EXPECT_TRUE(tracked) << m.name;
    }
    // The scene-4 wobble indexes vertices 1 to 760 of add's first object.
    EXPECT_GT(by["add.3ds"]->meshes[0].vertices.size(), 760u);
    // Names fit the reader's 15 characters.
    for (const TdsScene &sc : s) {
        for (const TdsMesh &m : sc.meshes) EXPECT_LE(m.name.size(), 15u);
        for (const TdsMaterial &m : sc.materials) EXPECT_LE(m.name.size(), 15u);
    }
}

TEST(KitScenes, SameBytesEveryTime) {
    const std::vector<KitMember> a = make_scenes(), b = make_scenes();
    ASSERT_EQ(a.size(), 9u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, kSceneMembers[i]);
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    }
}

// ---- The scenes as the engine draws them, with what the timeline sets.

// One of the kit's scenes read by the engine's own 3DS reader.
const TdsScene &source(const char *member) {
    static const std::vector<TdsScene> sources = make_scene_sources();
    for (size_t i = 0; i < sources.size(); ++i)
        if (std::strcmp(kSceneMembers[i], member) == 0) return sources[i];
    throw std::invalid_argument(member);
}

std::unique_ptr<SCENE> engine_scene(const char *member) {
    const std::vector<uint8_t> bytes = write_3ds(source(member));
    std::unique_ptr<SCENE> scene(new SCENE);
    FILE *f = fmemopen(const_cast<uint8_t *>(bytes.data()), bytes.size(), "rb");
    EXPECT_TRUE(f);
    if (f) {
        load_scene_stream(scene.get(), f, long(bytes.size()));
        std::fclose(f);
    }
    return scene;
}

// The scene drawn over black with a cleared depth buffer.
std::vector<RGBA> draw_over_black(SCENE *scene) {
    std::vector<RGBA> target(400 * 300, RGBA{0, 0, 0, 0});
    std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
    render_scene(scene, target.data());
    return target;
}

int luma(RGBA p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

// Drawn pixels (not black) and the rows and columns they span.
struct Drawn {
    int pixels = 0, x0 = 400, y0 = 300, x1 = -1, y1 = -1;
    long luma_sum = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

Drawn drawn(const std::vector<RGBA> &frame) {
    Drawn d;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const RGBA p = frame[size_t(y * 400 + x)];
            if (p.r + p.g + p.b == 0) continue;
            ++d.pixels;
            d.luma_sum += luma(p);
            d.x0 = std::min(d.x0, x), d.x1 = std::max(d.x1, x);
            d.y0 = std::min(d.y0, y), d.y1 = std::max(d.y1, y);
        }
    return d;
}

// Scene 6 adds white credits over rows 50 to 249 of the gears; they read only
// where the gears stay well below white, and best where the gears are dark
// behind the letters. Along the whole camera path of the scene (a frame every
// 0.1 s) almost nothing of those rows may reach 200, and on average little of
// what lies behind the letters may pass 100.
TEST(KitScenes, GearsStayDarkUnderTheCredits) {
    const std::vector<uint8_t> credits = picture_rgb(paint_credits());
    std::vector<size_t> letters;
    for (size_t i = 20000; i < 100000; ++i)
        if (credits[3 * i] + credits[3 * i + 1] + credits[3 * i + 2] > 3 * 128)
            letters.push_back(i);
    ASSERT_GT(letters.size(), 2000u) << "the credits are there to be read";

    std::unique_ptr<SCENE> kugg = engine_scene("kugg.3ds");
    ASSERT_TRUE(kugg);
    ASSERT_GE(kugg->num_omnis, 8);
    ASSERT_GE(kugg->num_objects, 3);
    const float ranges[8] = {100, 90, 40, 40, 40, 40, 40, 40};
    for (int i = 0; i < 8; ++i) set_omni_range(kugg->omnis[i], ranges[i]);
    MATERIAL metal;
    set_material_shading(&metal, 2, 140, 190, 240);
    set_object_material(kugg->objects[2], &metal);
    kugg->objects[1]->flags = 0; // the sparks: drawn as glows, not faces
    double worst_white = 0, behind_sum = 0;
    for (int k = 0; k <= 153; ++k) {
        const double t = 0.02 * k;
        set_camera_position(kugg->camera, float(250 * std::sin(4 * t)),
                            float(70 * std::cos(t) - 70), float(260 * std::cos(4 * t)));
        const std::vector<RGBA> frame = draw_over_black(kugg.get());
        int white = 0, behind = 0;
        for (size_t i = 20000; i < 100000; ++i) white += luma(frame[i]) >= 200;
        for (size_t i : letters) behind += luma(frame[i]) > 100;
        worst_white = std::max(worst_white, white / 80000.0);
        behind_sum += behind / double(letters.size());
    }
    EXPECT_LT(worst_white, 0.01) << "share of the credits' rows at brightness 200 or more";
    EXPECT_LT(behind_sum / 154, 0.05) << "mean share of the letters over faces brighter than 100";
}

// Scene 8 subtracts the logo picture from rows 100 to 199: the crystal must
// stay clear of the logo's letters and shadow, large and lit, wherever the
// timeline flies the camera and the light.
TEST(KitScenes, CrystalStaysClearOfTheLogo) {
    const KitPicture tm = paint_tm();
    ASSERT_EQ(tm.width, 400);
    ASSERT_EQ(tm.height, 300);
    const std::vector<uint8_t> logo = picture_rgb(tm);
    int logo_pixels = 0;
    for (size_t i = 40000; i < 80000; ++i)
        logo_pixels += logo[3 * i] + logo[3 * i + 1] + logo[3 * i + 2] > 0;
    ASSERT_GT(logo_pixels, 2000) << "the logo is there to be avoided";

    std::unique_ptr<SCENE> yeah = engine_scene("yeah.3ds");
    ASSERT_TRUE(yeah);
    ASSERT_GE(yeah->num_omnis, 1);
    for (int o = 1; o < yeah->num_objects; ++o) yeah->objects[o]->flags = 0; // only the crystal
    std::vector<int> heights;
    for (int k = 0; k <= 122; ++k) {
        const double t = 0.05 * k; // every 0.25 s of the 30.7 s scene
        yeah->omnis[0]->range = 4.0f;
        set_omni_position(yeah->omnis[0], float(2 * std::sin(5.2 * t)), float(std::cos(4.3 * t)),
                          float(2 * std::cos(3.1 * t)));
        set_camera_position(yeah->camera, float(4 * std::sin(2 * t)), float(5 * std::cos(3 * t)),
                            float(3 * std::sin(2.2 * t) * std::cos(1.2 * t)));
        const std::vector<RGBA> frame = draw_over_black(yeah.get());
        const Drawn d = drawn(frame);
        ASSERT_GT(d.pixels, 0) << "t " << t;
        int under_logo = 0;
        for (size_t i = 40000; i < 80000; ++i)
            under_logo += frame[i].r + frame[i].g + frame[i].b > 0 &&
                          logo[3 * i] + logo[3 * i + 1] + logo[3 * i + 2] > 0;
        EXPECT_EQ(under_logo, 0) << "t " << t << ": crystal under the logo";
        EXPECT_GT(d.y0, 0) << "t " << t << ": crystal cut by the top edge";
        EXPECT_GT(d.luma_sum / d.pixels, 70) << "t " << t << ": crystal unlit";
        heights.push_back(d.height());
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_GE(heights[heights.size() / 2], 75) << "median crystal height in pixels";
}

// Scene 8's depth comes from parallax: as the timeline sways the camera, the
// loose crystals between it and the big one (the third object) move several
// times as far as it does. Along the whole path they stay in view and well in
// front of the eye (the frustum's near plane lies behind the camera, so a
// face that reached the eye would be projected wildly), and the big crystal
// stands at least twice as deep as they do on average.
TEST(KitScenes, DropCrystalsFloatBetweenTheEyeAndTheBigOne) {
    std::unique_ptr<SCENE> yeah = engine_scene("yeah.3ds");
    ASSERT_TRUE(yeah);
    ASSERT_GE(yeah->num_objects, 3);
    ASSERT_GE(yeah->num_omnis, 1);
    const OBJECT *big = yeah->objects[0], *near = yeah->objects[2];
    for (int k = 0; k <= 122; ++k) {
        const double t = 0.05 * k;
        yeah->omnis[0]->range = 4.0f;
        set_omni_position(yeah->omnis[0], float(2 * std::sin(5.2 * t)), float(std::cos(4.3 * t)),
                          float(2 * std::cos(3.1 * t)));
        set_camera_position(yeah->camera, float(4 * std::sin(2 * t)), float(5 * std::cos(3 * t)),
                            float(3 * std::sin(2.2 * t) * std::cos(1.2 * t)));
        for (int o = 0; o < yeah->num_objects; ++o) yeah->objects[o]->flags = o == 2;
        ASSERT_GT(drawn(draw_over_black(yeah.get())).pixels, 2000) << "t " << t << ": none in view";
        for (int o = 0; o < yeah->num_objects; ++o) yeah->objects[o]->flags = o == 0;
        ASSERT_GT(drawn(draw_over_black(yeah.get())).pixels, 0) << "t " << t;
        double near_sum = 0, big_sum = 0;
        float nearest = 1e9f;
        for (int v = 0; v < near->num_vertices; ++v) {
            nearest = std::min(nearest, near->vertices[v].cam.z);
            near_sum += near->vertices[v].cam.z;
        }
        for (int v = 0; v < big->num_vertices; ++v) big_sum += big->vertices[v].cam.z;
        EXPECT_GT(nearest, 3.0f) << "t " << t << ": a crystal at the eye";
        EXPECT_GT(big_sum / big->num_vertices, 2.0 * near_sum / near->num_vertices) << "t " << t;
    }
}

// Scene 7 chrome-maps the knot with the texture picture: the knot must be
// large, and the map bright and contrasty enough that it reads as chrome.
TEST(KitScenes, ChromeKnotIsLargeAndBright) {
    const KitPicture texture = paint_texture();
    ASSERT_EQ(texture.width, 256);
    ASSERT_EQ(texture.height, 256);
    std::vector<RGBA> map(256 * 256);
    const std::vector<uint8_t> rgb = picture_rgb(texture);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = RGBA{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    // The part of the map that normals reach, the disc of radius 127: mostly
    // light, with a share of bright and some dark for the contrast.
    int n = 0, bright = 0, dark = 0;
    long sum = 0;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            if ((u - 128) * (u - 128) + (v - 128) * (v - 128) <= 127 * 127) {
                const int l = luma(map[size_t(v * 256 + u)]);
                sum += l, ++n;
                bright += l >= 160, dark += l <= 60;
            }
    EXPECT_GT(sum / n, 110) << "environment map too dark";
    EXPECT_GT(bright, n * 3 / 10) << "too little of the map is bright";
    EXPECT_LT(dark, n / 5) << "too much of the map is dark";
    EXPECT_GT(dark, n / 30) << "nothing dark for the contrast";

    std::unique_ptr<SCENE> daddy = engine_scene("daddy.3ds");
    ASSERT_TRUE(daddy);
    ASSERT_EQ(daddy->num_objects, 2);
    MATERIAL chrome;
    set_material(&chrome, 5, map.data(), 140, 190, 240);
    set_object_material(daddy->objects[0], &chrome);
    daddy->objects[1]->flags = 0; // only the knot
    for (int k = 0; k <= 6; ++k) {
        const float t = 1.0f * float(k);
        set_rotation(daddy->objects[0], 1.4f * t, t, 1.2f * t);
        const Drawn d = drawn(draw_over_black(daddy.get()));
        EXPECT_GE(std::max(d.width(), d.height()), 110) << "t " << t << ": knot too small";
        EXPECT_GT(d.luma_sum / std::max(d.pixels, 1), 90) << "t " << t << ": knot too dark";
    }
}

// Scene 7 turns both objects of daddy together and moves the warp point
// (strength 300, added at start-up) through them; the ring, which the warp
// bulges, stays inside the picture with room to spare (not touching an edge)
// and in front of the camera over the whole scene (scene time 0 to about
// 6.1), and it never meets the knot.
TEST(KitScenes, DaddyRingStaysInFrameUnderTheWarp) {
    std::unique_ptr<SCENE> daddy = engine_scene("daddy.3ds");
    ASSERT_TRUE(daddy);
    ASSERT_EQ(daddy->num_objects, 2);
    add_warp(daddy.get(), 0.0f, 0.0f, 0.0f, 300.0f);
    daddy->objects[0]->flags = 0; // only the ring
    const float persp = float(int(daddy->camera->persp));
    int outside_frames = 0;
    float margin = 400.0f;
    for (int k = 0; k <= 123; ++k) {
        const double t = 0.05 * k;
        for (int o = 0; o < 2; ++o)
            set_rotation(daddy->objects[o], float(1.4 * t), float(t), float(1.2 * t));
        set_warp_position(daddy->warps[0], float(230 * std::sin(4 * t)),
                          float(-190 * std::sin(5 * t)), float(170 * std::cos(6 * t)));
        draw_over_black(daddy.get());
        const OBJECT *ring = daddy->objects[1];
        bool outside = false;
        for (int v = 0; v < ring->num_vertices && !outside; ++v) {
            const VEC4 c = ring->vertices[v].cam;
            const float x = c.x * persp / c.z + 200.0f, y = c.y * persp / c.z + 150.0f;
            outside = c.z < 10.0f || x < 0.0f || x >= 400.0f || y < 0.0f || y >= 300.0f;
            margin = std::min({margin, x, 399.0f - x, y, 299.0f - y});
        }
        outside_frames += outside;
    }
    EXPECT_EQ(outside_frames, 0) << "of 124 moments the ring leaves the frame";
    EXPECT_GE(margin, 24.0f) << "pixels between the ring and the nearest frame edge";
    // The knot lies within 189 of the common centre; the ring's hole is wider.
    const TdsScene &src = source("daddy.3ds");
    float knot = 0, hole = INFINITY;
    for (const Vec3f &p : src.meshes[0].vertices) knot = std::max(knot, std::sqrt(dot(p, p)));
    for (const Vec3f &p : src.meshes[1].vertices) hole = std::min(hole, std::sqrt(dot(p, p)));
    EXPECT_LT(knot, hole);
}

// Scene 10 draws the wire globe and ring in their material colours over a
// slate fill (red 100, green 120, blue 135) from which the drawing takes grey.
TEST(KitScenes, WiresStandOutFromTheSlate) {
    const TdsScene ting = make_scene_sources()[8];
    ASSERT_STREQ(kSceneMembers[8], "ting.3ds");
    int wires = 0;
    for (const TdsMaterial &m : ting.materials) {
        if (!m.wireframe) continue;
        ++wires;
        const double d = std::sqrt(std::pow(m.r - 100.0, 2) + std::pow(m.g - 120.0, 2) +
                                   std::pow(m.b - 135.0, 2));
        EXPECT_GT(d, 150.0) << m.name << " is too close to the slate";
    }
    EXPECT_EQ(wires, 2);
}

// ---- The kit's scenes as the demo draws them -------------------------------
//
// The scenes are read by the engine's own reader and drawn by its renderer
// with the camera, rotations and depth presets that the show uses, and the
// pictures are measured where the audience looks.

// True where an 8-bit mask picture is white.
std::vector<bool> white_mask(const KitPicture &p) {
    std::vector<bool> m(static_cast<size_t>(SCREEN_PIXELS), false);
    for (size_t i = 0; i < m.size(); ++i) m[i] = p.palette[3 * size_t(p.pixels[i])] == 255;
    return m;
}

void fill_depth(int32_t value) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = value;
}

// Draws only object `only` of the scene; the pixels whose depth it wrote.
std::vector<bool> footprint(SCENE *scene, int only, std::vector<RGBA> &frame) {
    for (int k = 0; k < scene->num_objects; ++k) scene->objects[k]->flags = k == only ? 1 : 0;
    frame.assign(size_t(SCREEN_PIXELS), RGBA{0, 0, 0, 0});
    fill_depth(0x7FFFFFFF);
    render_scene(scene, frame.data());
    std::vector<bool> drawn(static_cast<size_t>(SCREEN_PIXELS), false);
    for (int i = 0; i < SCREEN_PIXELS; ++i) drawn[size_t(i)] = zbuffer[i] != 0x7FFFFFFF;
    for (int k = 0; k < scene->num_objects; ++k) scene->objects[k]->flags = 1;
    return drawn;
}

// Scene 2 turns both objects of vag about the view axis (scene time 0 to
// about 6.1) behind the tree mask. Each must travel across the picture (its
// pivot lies outside it, so the turn carries it round), pass behind the tree
// for part of the way, and stay mostly in view for most of it.
TEST(KitScenesDrawn, VagCirclesThroughTheTree) {
    auto scene = engine_scene("vag.3ds");
    ASSERT_GE(scene->num_objects, 2);
    const std::vector<bool> tree = white_mask(paint_traedzb());
    std::vector<RGBA> frame;
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE(scene->objects[o]->name);
        int samples = 0, in_view = 0, behind = 0;
        float x0 = 400, x1 = 0, y0 = 300, y1 = 0;
        for (float t = 0.0f; t < 6.1f; t += 0.25f) {
            set_rotation(scene->objects[0], 0.0f, 0.0f, t);
            set_rotation(scene->objects[1], 0.0f, 0.0f, t);
            const std::vector<bool> drawn = footprint(scene.get(), o, frame);
            int area = 0, hidden = 0;
            double sx = 0, sy = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                if (!drawn[i]) continue;
                ++area;
                hidden += tree[i];
                sx += double(i % 400), sy += double(i / 400);
            }
            ASSERT_GT(area, 3000) << "too small to read at t " << t;
            const float cx = float(sx / area), cy = float(sy / area);
            x0 = std::min(x0, cx), x1 = std::max(x1, cx);
            y0 = std::min(y0, cy), y1 = std::max(y1, cy);
            ++samples;
            in_view += double(hidden) / area < 0.4;
            behind += double(hidden) / area > 0.15;
        }
        EXPECT_GT(x1 - x0, 150.0f) << "does not travel across the picture";
        EXPECT_GT(y1 - y0, 120.0f) << "does not travel up and down the picture";
        EXPECT_GE(in_view * 3, samples * 2) << "mostly hidden too often";
        EXPECT_GE(behind * 5, samples) << "seldom passes behind the tree";
    }
}

// A tube reads smooth when neighbouring faces turn by little: every pair of
// faces of vag's ring that share an edge differ in direction by under 25
// degrees (10 sides round the tube make 36).
TEST(KitScenesDrawn, VagRingIsASmoothTube) {
    const TdsMesh &ring = source("vag.3ds").meshes[0];
    std::map<std::pair<int, int>, std::vector<size_t>> by_edge;
    std::vector<Vec3f> normal(ring.num_faces());
    for (size_t f = 0; f < ring.num_faces(); ++f) {
        const int v[3] = {ring.faces[3 * f], ring.faces[3 * f + 1], ring.faces[3 * f + 2]};
        normal[f] = normalised(cross(ring.vertices[size_t(v[1])] - ring.vertices[size_t(v[0])],
                                     ring.vertices[size_t(v[2])] - ring.vertices[size_t(v[0])]));
        for (int k = 0; k < 3; ++k)
            by_edge[{std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])}].push_back(f);
    }
    float worst = 1.0f;
    for (const auto &[edge, faces] : by_edge)
        if (faces.size() == 2) worst = std::min(worst, dot(normal[faces[0]], normal[faces[1]]));
    EXPECT_GT(worst, std::cos(25.0f * float(M_PI) / 180.0f));
}

// Scene 3 orbits dooleys' camera at radius 700 and height 250 over the car
// picture, whose mask hides what lies behind depth 440. Along the orbit no
// lit surface is black (fill light on every side) and the fountain's stone
// stays below saturation; every figure's foot is either on the street (below
// the kerb of the picture, y 236) or hidden by the car.
TEST(KitScenesDrawn, DooleysLitOnEverySideAndStandingOnTheStreet) {
    auto scene = engine_scene("dooleys.3ds");
    ASSERT_EQ(scene->num_objects, 2);
    // The figures' shadows are dark on purpose; leave them out of the count.
    for (int m = 0; m < scene->num_materials; ++m)
        if (std::strcmp(scene->materials[m]->name, "dshadow") == 0) scene->materials[m]->type = 0;
    const std::vector<bool> car = white_mask(paint_bilzb());
    // The foot of each figure: the pole of its lathe, on the lowest level of
    // the mesh, 360 from the centre.
    const TdsMesh &ring = source("dooleys.3ds").meshes[0];
    float ground = INFINITY;
    for (const Vec3f &v : ring.vertices) ground = std::min(ground, v.z);
    std::vector<int> feet;
    for (size_t i = 0; i < ring.vertices.size(); ++i)
        if (ring.vertices[i].z == ground &&
            std::fabs(std::hypot(ring.vertices[i].x, ring.vertices[i].y) - kDooleysRing) < 0.5f)
            feet.push_back(int(i));
    ASSERT_EQ(feet.size(), 8u);

    std::vector<RGBA> frame(static_cast<size_t>(SCREEN_PIXELS));
    for (float t = 0.0f; t < 6.2f; t += 0.4f) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        set_camera_position(scene->camera, 700.0f * std::sin(t), -250.0f, 700.0f * std::cos(t));
        for (int o = 0; o < 2; ++o) {
            std::fill(frame.begin(), frame.end(), RGBA{0, 0, 0, 0});
            for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = car[size_t(i)] ? 440 : 100000;
            for (int k = 0; k < 2; ++k) scene->objects[k]->flags = k == o ? 1 : 0;
            render_scene(scene.get(), frame.data());
            int drawn = 0, black = 0, saturated = 0;
            for (int i = 0; i < SCREEN_PIXELS; ++i) {
                if (zbuffer[i] == 440 || zbuffer[i] == 100000) continue;
                const RGBA c = frame[size_t(i)];
                ++drawn;
                black += c.r < 8 && c.g < 8 && c.b < 8;
                saturated += c.r == 255 || c.g == 255 || c.b == 255;
            }
            ASSERT_GT(drawn, 300) << scene->objects[o]->name << " out of sight";
            EXPECT_LT(black, drawn / 200) << scene->objects[o]->name << " has unlit sides";
            if (o == 1) {
                EXPECT_EQ(saturated, 0) << "the fountain saturates";
            }
        }
        const OBJECT *figures = scene->objects[0];
        const float persp = float(int(scene->camera->persp));
        for (int f : feet) {
            const VEC4 c = figures->vertices[f].cam;
            const int x = int(c.x * persp / c.z + 200.0f), y = int(c.y * persp / c.z + 150.0f);
            if (x < 0 || x >= 400 || y < 0 || y >= 300) continue;
            const bool behind_car = car[size_t(y * 400 + x)] && c.z > 440.0f;
            EXPECT_TRUE(behind_car || y >= 232) << "a foot floats at " << x << ", " << y;
        }
    }
    for (int k = 0; k < 2; ++k) scene->objects[k]->flags = 1;
}

// Scene 3 as the timeline draws it, at 60 frames a second over its whole
// 30.72 s: the car picture, its depth preset (440 where the mask is white,
// 100000 elsewhere) and dooleys from the orbiting camera. Wherever the
// picture paints the car, nothing that lies behind the car (depth 440 or
// more) may be drawn: no figure, shadow or water shows through the wheel
// arches, under the sill or round the outline. Nor may a figure be cut by
// the car's plane there, its near part drawn over the car and the rest
// hidden: a surface running on from one pixel to the next (depths within
// 40) across depth 440 leaves a sliver of it over the paint.
TEST(KitScenesDrawn, NothingBehindTheCarShowsThroughIt) {
    auto scene = engine_scene("dooleys.3ds");
    const std::vector<bool> mask = white_mask(paint_bilzb()), car = painted_car();
    std::vector<RGBA> frame(static_cast<size_t>(SCREEN_PIXELS));
    std::vector<int32_t> open(static_cast<size_t>(SCREEN_PIXELS));
    using ld = long double;
    int through_frames = 0, cut_frames = 0, worst = 0;
    float worst_t = 0.0f;
    for (int k = 0; k < int(30.72 * 60); ++k) {
        const float t = float(ld(0.2) * ld(float(double(k) / 60)));
        set_camera_position(scene->camera, float(ld(700.0) * std::sin(ld(t))), -250.0f,
                            float(ld(700.0) * std::cos(ld(t))));
        // The nearest surface at each pixel with no car in the way.
        fill_depth(100000);
        render_scene(scene.get(), frame.data());
        std::copy(zbuffer, zbuffer + SCREEN_PIXELS, open.begin());
        for (int i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = mask[size_t(i)] ? 440 : 100000;
        render_scene(scene.get(), frame.data());
        int through = 0, cut = 0;
        for (int y = 1; y < 299; ++y)
            for (int x = 1; x < 399; ++x) {
                const int i = y * 400 + x;
                if (!car[size_t(i)]) continue;
                const int32_t z = zbuffer[i];
                through += z >= 440 && z != 440 && z != 100000;
                if (z >= 440) continue;
                for (int n : {i - 1, i + 1, i - 400, i + 400})
                    if (car[size_t(n)] && open[size_t(n)] >= 440 && open[size_t(n)] - z < 40) {
                        ++cut;
                        break;
                    }
            }
        through_frames += through > 0;
        cut_frames += cut > 0;
        if (through + cut > worst) worst = through + cut, worst_t = t;
    }
    EXPECT_EQ(through_frames, 0) << "worst: " << worst << " pixels at scene time " << worst_t;
    EXPECT_EQ(cut_frames, 0) << "worst: " << worst << " pixels at scene time " << worst_t;
}

// The timeline's wobble of scene 4 at scene time t: vertices 1 to 760 of
// the object scaled in place by factors near 1.
void wobble(OBJECT *obj, float t) {
    using ld = long double;
    for (int g = 1; g <= 760; ++g) {
        VEC4 &p = obj->vertices[g].pos;
        p.x = float(ld(p.x) * (ld(1.0) + ld(0.035) * std::sin(ld(0.02) * g - ld(15.0) * t)));
        p.y = float(ld(p.y) * (ld(1.0) + ld(0.045) * std::sin(ld(20.0) * t - ld(0.02) * g)));
        p.z = float(ld(p.z) * (ld(1.0) + ld(0.055) * std::cos(ld(25.0) * t + ld(0.02) * g)));
    }
}

// Replayed at 30, 60 and 144 frames a second over scene 4, the wobbled
// faces of add move as one piece: at every frame, along each axis, every
// vertex that a face uses lies near where one common scaling of the axis
// would put it (at up to 60 frames a second off by under a third of the
// part's extent on that axis, where the sphere of old tore into shards by
// more than all of it), while the shape visibly
// changes (the common scaling leaves 0.75 to 1.33), and what the wobble
// does not touch keeps its shape.
TEST(KitScenesDrawn, AddWobbleSquashesOnePiece) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        auto scene = engine_scene("add.3ds");
        OBJECT *obj = scene->objects[0];
        ASSERT_GT(obj->num_vertices, 760);
        std::vector<bool> used(size_t(obj->num_vertices), false);
        for (int f = 0; f < obj->num_faces; ++f)
            for (int v : {obj->faces[f].a, obj->faces[f].b, obj->faces[f].c})
                used[size_t(v)] = true;
        std::vector<VEC4> start(size_t(obj->num_vertices));
        for (int v = 0; v < obj->num_vertices; ++v) start[size_t(v)] = obj->vertices[v].pos;
        using ld = long double;
        double worst = 0.0, widest = 1.0;
        for (int k = 0; k < int(30.72 * fps); ++k) {
            wobble(obj, float(ld(0.2) * ld(float(double(k) / fps))));
            for (int axis = 0; axis < 3; ++axis) {
                // The common scaling: the geometric mean of the factors.
                double log_sum = 0.0, extent = 0.0;
                int n = 0;
                for (int v = 1; v <= 760; ++v) {
                    const float p = (&obj->vertices[v].pos.x)[axis],
                                p0 = (&start[size_t(v)].x)[axis];
                    if (!used[size_t(v)] || std::fabs(p0) < 1.0f) continue;
                    log_sum += std::log(double(p) / p0);
                    ++n;
                }
                ASSERT_GT(n, 0) << "no wobbled vertex on axis " << axis;
                const double m = std::exp(log_sum / n);
                double off = 0.0;
                for (int v = 1; v <= 760; ++v) {
                    if (!used[size_t(v)]) continue;
                    const double p = (&obj->vertices[v].pos.x)[axis],
                                 p0 = (&start[size_t(v)].x)[axis];
                    extent = std::max(extent, std::fabs(m * p0));
                    off = std::max(off, std::fabs(p - m * p0));
                }
                worst = std::max(worst, off / extent);
                widest = std::max({widest, m, 1.0 / m});
            }
        }
        // At 144 frames a second the factors compound so often that even
        // neighbouring phases part (the part ripples, by up to its extent).
        EXPECT_LT(worst, fps <= 60 ? 1.0 / 3.0 : 1.0) << "the wobbled part tears";
        EXPECT_GT(widest, 1.33) << "the wobble hardly shows";
        int moved = 0;
        for (int v = 0; v < obj->num_vertices; ++v)
            if (used[size_t(v)] && (v == 0 || v > 760))
                moved += std::memcmp(&obj->vertices[v].pos, &start[size_t(v)], 12) != 0;
        EXPECT_EQ(moved, 0);
    }
}

// Scene 4 multiplies the ball's vertices 1 to 760 once a frame by factors
// near 1 that swing with the scene time, so the shape grows and shrinks by
// the frame rate. Replayed at 60 frames a second over the scene's 30.72 s
// (the positions as the show leaves them), every vertex of the first object
// stays inside the picture and in front of the camera.
TEST(KitScenesDrawn, AddWobbleStaysInsideTheFrameAt60Fps) {
    auto scene = engine_scene("add.3ds");
    OBJECT *obj = scene->objects[0];
    ASSERT_GT(obj->num_vertices, 760);
    // Only the transform is wanted: draw nothing.
    for (int m = 0; m < scene->num_materials; ++m) scene->materials[m]->type = 0;
    bbox_test_off(obj);
    std::vector<RGBA> frame(static_cast<size_t>(SCREEN_PIXELS));
    const float persp = float(int(scene->camera->persp));
    using ld = long double;
    const int fps = 60, frames = int(30.72 * fps);
    int outside_frames = 0;
    for (int k = 0; k < frames; ++k) {
        const float t = float(ld(0.2) * ld(float(double(k) / fps)));
        wobble(obj, t);
        set_rotation(obj, float(ld(1.27) * t), float(ld(1.7) * t), float(ld(1.4) * t));
        render_scene(scene.get(), frame.data());
        bool outside = false;
        for (int v = 0; v < obj->num_vertices && !outside; ++v) {
            const VEC4 c = obj->vertices[v].cam;
            if (c.z < 10.0f) {
                outside = true;
                break;
            }
            const float x = c.x * persp / c.z + 200.0f, y = c.y * persp / c.z + 150.0f;
            outside = x < 0.0f || x >= 400.0f || y < 0.0f || y >= 300.0f;
        }
        outside_frames += outside;
    }
    EXPECT_EQ(outside_frames, 0);
}

// Scene 4's subject is the part the wobble leaves alone: replayed as the
// show plays it (the wobble once a frame, the tumble) at 30, 60 and 144
// frames a second, the object drawn over black fills most of the middle of
// the picture with colour at every second of the scene, however far the
// wobbled part has shrunk or swollen.
TEST(KitScenesDrawn, AddSubjectFillsTheMiddleAllScene) {
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        auto scene = engine_scene("add.3ds");
        OBJECT *obj = scene->objects[0];
        bbox_test_off(obj);
        scene->objects[1]->flags = 0; // the halo behind is not the subject
        std::vector<RGBA> frame(static_cast<size_t>(SCREEN_PIXELS));
        using ld = long double;
        const int frames = int(30.72 * fps);
        int worst = SCREEN_PIXELS;
        for (int k = 0; k < frames; ++k) {
            const float t = float(ld(0.2) * ld(float(double(k) / fps)));
            wobble(obj, t);
            if (k % fps != 0) continue;
            set_rotation(obj, float(ld(1.27) * t), float(ld(1.7) * t), float(ld(1.4) * t));
            std::fill(frame.begin(), frame.end(), RGBA{0, 0, 0, 0});
            fill_depth(0x7FFFFFFF);
            render_scene(scene.get(), frame.data());
            int middle = 0, lit = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    if ((x - 200) * (x - 200) + (y - 150) * (y - 150) > 70 * 70) continue;
                    const RGBA c = frame[size_t(y) * 400 + x];
                    ++middle;
                    lit += std::max({c.r, c.g, c.b}) >= 32;
                }
            worst = std::min(worst, lit * 100 / middle);
        }
        EXPECT_GE(worst, 70) << "the middle empties as the scene goes on";
    }
}

// The additive object over black, undeformed and at several turns: where its
// layers and the ring overlap the picture keeps its colour (the bright parts
// are not grey), nothing goes to white and hardly anything saturates a
// channel.
TEST(KitScenesDrawn, AddStaysColouredWhereLayersOverlap) {
    auto scene = engine_scene("add.3ds");
    bbox_test_off(scene->objects[0]);
    std::vector<RGBA> frame(static_cast<size_t>(SCREEN_PIXELS));
    for (float t = 0.0f; t < 6.0f; t += 0.75f) {
        set_rotation(scene->objects[0], 1.27f * t, 1.7f * t, 1.4f * t);
        std::fill(frame.begin(), frame.end(), RGBA{0, 0, 0, 0});
        fill_depth(0x7FFFFFFF);
        render_scene(scene.get(), frame.data());
        int drawn = 0, white = 0, saturated = 0, bright = 0, grey = 0;
        for (const RGBA &c : frame) {
            if (!(c.r | c.g | c.b)) continue;
            ++drawn;
            white += c.r >= 230 && c.g >= 230 && c.b >= 230;
            saturated += c.r == 255 || c.g == 255 || c.b == 255;
            const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            bright += hi >= 64;
            grey += hi >= 64 && hi - lo < 32;
        }
        SCOPED_TRACE(testing::Message() << "t " << t);
        ASSERT_GT(drawn, 5000);
        EXPECT_EQ(white, 0);
        EXPECT_LT(saturated, drawn / 100);
        EXPECT_LT(grey, bright / 10) << "colourless where bright";
    }
}

// Scene 5 stamps chairs into the frame at x 240 to 335, y 135 to 166 before
// it draws frukt, whose camera runs on its tracks (frames 0 to 360, looping):
// no frame of the path draws over the stamps, and the bowl's inside, which
// the camera looks into, is lit.
TEST(KitScenesDrawn, FruktCameraKeepsTheStampsClearAndLightsTheBowl) {
    auto scene = engine_scene("frukt.3ds");
    ASSERT_GT(scene->keyframer->end_frame, 0);
    std::vector<RGBA> frame;
    for (int f = 0; f <= scene->keyframer->end_frame; f += 3) {
        set_scene_frame(scene.get(), f);
        animate_camera(scene->camera, scene->current_frame);
        for (int k = 0; k < scene->num_objects; ++k) scene->objects[k]->flags = 1;
        frame.assign(size_t(SCREEN_PIXELS), RGBA{0, 0, 0, 0});
        fill_depth(0x7FFFFFFF);
        render_scene(scene.get(), frame.data());
        int over_stamps = 0;
        for (int y = 135; y < 167; ++y)
            for (int x = 240; x < 336; ++x) over_stamps += zbuffer[y * 400 + x] != 0x7FFFFFFF;
        EXPECT_EQ(over_stamps, 0) << "frame " << f;
        const std::vector<bool> bowl = footprint(scene.get(), 0, frame);
        int area = 0, black = 0;
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            if (bowl[size_t(i)]) {
                ++area;
                const RGBA c = frame[size_t(i)];
                black += c.r < 8 && c.g < 8 && c.b < 8;
            }
        ASSERT_GT(area, 3000) << "frame " << f;
        EXPECT_LT(black, area / 200) << "frame " << f << ": unlit bowl";
    }
}

// The fruit of scene 5 lies in the bowl: no vertex of any fruit pokes out
// through the bowl's outer wall or past its rim. The outer wall is the
// bowl's lathe profile (its vertices on the +x half-plane, in order) from
// the foot up to the widest point.
TEST(KitScenesDrawn, FruktFruitStaysInsideTheBowl) {
    const TdsScene &frukt = source("frukt.3ds");
    ASSERT_GE(frukt.meshes.size(), 2u);
    std::vector<std::pair<float, float>> outer; // (radius, height), outward
    for (const Vec3f &p : frukt.meshes[0].vertices)
        if (p.y == 0.0f && p.x > 0.0f) outer.push_back({p.x, p.z});
    ASSERT_GE(outer.size(), 3u);
    const size_t widest =
        size_t(std::max_element(outer.begin(), outer.end(),
                                [](auto a, auto b) { return a.first < b.first; }) -
               outer.begin());
    outer.resize(widest + 1);
    auto wall = [&](float r) { // height of the outer wall at radius r
        if (r <= outer.front().first) return outer.front().second;
        for (size_t i = 0; i + 1 < outer.size(); ++i)
            if (r <= outer[i + 1].first)
                return outer[i].second + (outer[i + 1].second - outer[i].second) *
                                             (r - outer[i].first) /
                                             (outer[i + 1].first - outer[i].first);
        return INFINITY;
    };
    for (size_t m = 1; m < frukt.meshes.size(); ++m) {
        int out = 0;
        for (const Vec3f &p : frukt.meshes[m].vertices) out += p.z < wall(std::hypot(p.x, p.y));
        EXPECT_EQ(out, 0) << frukt.meshes[m].name << ": vertices outside the bowl";
    }
}

} // namespace

// Scene 10 plays ting's camera track at 75 frames a second while the drawing
// slides left by 45 pixels a second until its right half fills the frame;
// the last object grows twenty times in the first 1.3 s and turns. Along the
// scene no object is drawn over the drawing's title block (where it sits on
// the screen at that moment), and the
// globe keeps growing in the frame as the camera comes in, to well over
// twice its width of the first seconds.
TEST(KitScenesDrawn, TingComesInClearOfTheTitleBlock) {
    auto scene = engine_scene("ting.3ds");
    ASSERT_GE(scene->num_objects, 3);
    OBJECT *last = scene->objects[scene->num_objects - 1];
    std::vector<int> widths;
    for (int k = 0; k <= 61; ++k) {
        const float T = float(0.25 * k) * 15.0f; // every 0.25 s of the 15.4 s scene
        set_scene_frame(scene.get(), int(5 * T));
        animate_camera(scene->camera, scene->current_frame);
        const float g = std::min(T + 1.0f, 20.0f);
        set_rotation(last, 0.0f, 0.1f * T, 0.0f);
        set_scale(last, g, g, g);
        const int x0 = std::min(int(3 * T), 400);
        const std::vector<RGBA> frame = draw_over_black(scene.get());
        const DrawingRect &b = kRitningTitleBlock;
        int over_block = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = std::max(0, b.x0 - x0); x <= std::min(399, b.x1 - x0); ++x) {
                const RGBA p = frame[size_t(y * 400 + x)];
                over_block += p.r + p.g + p.b > 0;
            }
        EXPECT_EQ(over_block, 0) << "at " << 0.25 * k << " s into the scene";
        for (int o = 1; o < scene->num_objects; ++o) scene->objects[o]->flags = 0;
        widths.push_back(drawn(draw_over_black(scene.get())).width());
        for (int o = 1; o < scene->num_objects; ++o) scene->objects[o]->flags = 1;
    }
    // The globe's width each second grows; at the end it is well over twice
    // what it was 1 s in.
    for (size_t k = 8; k < widths.size(); k += 4)
        EXPECT_GT(widths[k], widths[k - 4]) << "the globe stops growing " << k / 4 << " s in";
    EXPECT_GT(widths.back(), 2 * widths[4])
        << "globe widths " << widths[4] << " and " << widths.back();
}
