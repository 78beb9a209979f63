// The kit's 3DS writer and the demo's nine scenes, read back by an
// independent reader (lib3ds) and checked for well-formed closed meshes.
#include "kit/assets.h"
#include "kit/mesh_build.h"
#include "kit/scenes.h"
#include "tests/support/process.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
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
    // The scene-4 wobble indexes vertex 40 i + d + 1 as ring i, segment d.
    const TdsMesh &ball = by["add.3ds"]->meshes[0];
    EXPECT_FLOAT_EQ(ball.vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(ball.vertices[1].z, ball.vertices[40].z);
    EXPECT_GT(ball.vertices[1].z, ball.vertices[41].z);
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

} // namespace
