// The 3DS reader and velmora-kit dump3ds on real files from other programs,
// checked against their reference dumps (the raw chunk walk for what the
// file stores, lib3ds for material colours and first keys).
#include "engine/3dsload.h"

#include "tests/support/json.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One mesh as the reference text describes it. first holds the few leading vertices that the dump
// prints, at most three, without the axis change the loader makes.
struct RefMesh {
    std::string name;
    int vertices = 0, faces = 0, texcoords = 0;
    std::vector<std::array<float, 3>> first; // as in the file
    std::map<std::string, int> groups;       // faces per material name
};

// Points are in the file's axes, and lens is the stored value, which persp_of turns into the
// factor the loaded camera should have.
struct RefCamera {
    std::string name;
    float pos[3], target[3], lens;
};

// One keyframer node. The kind is needed beside the name, because a camera and its target are two
// nodes that share a name.
struct RefNode {
    std::string kind; // object, camera, camera_target
    std::string name;
    int pos_keys;
};

// The first position key of a node, in the file's axes like the vertices.
struct RefKey {
    int frame;
    float value[3];
};

// One parsed reference text. The vectors keep the order of the raw chunk walk, which is compared
// index by index with the loaded scene. The two maps filled from lib3ds are looked up by name, so
// a later entry of the same name replaces an earlier one.
struct Reference {
    std::vector<RefMesh> meshes;
    std::vector<std::string> materials;
    std::map<std::string, std::array<float, 3>> diffuse; // lib3ds, 0..1
    std::vector<RefCamera> cameras;
    std::vector<RefNode> nodes;
    std::map<std::string, RefKey> first_object_key; // lib3ds, by node name
    bool has_segment = false;
    int seg_start = 0, seg_end = 0;
};

// Pieces of a reference line: the text between the first pair of quotes,
// the number after a key, the three numbers after a key.
std::string quoted_name(const std::string &line) {
    // With no quote at all, a + 1 wraps round to 0 and the second search is still valid; a missing
    // quote of either kind gives an empty name.
    const size_t a = line.find('"');
    const size_t b = line.find('"', a + 1);
    return a == std::string::npos || b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
}

// rfind limited to position 0 can match at the start alone, so the rest of the line is not
// searched.
bool starts(const std::string &line, const char *prefix) { return line.rfind(prefix, 0) == 0; }

// The key must run right up to the digits, as " faces=" does, since atoi starts just behind it. An
// absent key gives -1, which no real count equals.
int int_after(const std::string &line, const std::string &key) {
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

// Numbers that sscanf does not find stay 0. This lets the single number of raw_lens be read here
// too, as element 0.
std::array<float, 3> floats_after(const std::string &line, const std::string &key) {
    std::array<float, 3> v{0, 0, 0};
    const size_t at = line.find(key);
    if (at != std::string::npos)
        std::sscanf(line.c_str() + at + key.size(), "%f %f %f", &v[0], &v[1], &v[2]);
    return v;
}

// Both headings must be present, since substr throws when given npos. The chunk walk is read from
// its heading to the end of the text, so a lib3ds section placed after it would add its material
// lines to the list as well.
Reference parse_reference(const std::string &text) {
    Reference ref;
    const size_t raw_at = text.find("== raw chunk walk");
    const size_t lib_at = text.find("== lib3ds");
    std::istringstream in(text.substr(raw_at));
    std::string line;
    while (std::getline(in, line)) {
        if (starts(line, "mesh \"")) {
            RefMesh mesh;
            mesh.name = quoted_name(line);
            mesh.vertices = int_after(line, "\" vertices=");
            mesh.faces = int_after(line, " faces=");
            mesh.texcoords = int_after(line, " texcoords=");
            ref.meshes.push_back(mesh);
        } else if (starts(line, "  v[") && !ref.meshes.empty()) {
            // Indented lines belong to the mesh line read last, hence back(); the check for an
            // empty list guards a stray one.
            ref.meshes.back().first.push_back(floats_after(line, "] = "));
        } else if (starts(line, "  msh_mat_group \"") && !ref.meshes.empty()) {
            // Added up rather than assigned, because one mesh may have several groups of the same
            // material.
            ref.meshes.back().groups[quoted_name(line)] += int_after(line, "\" faces=");
        } else if (starts(line, "material \"")) {
            ref.materials.push_back(quoted_name(line));
        } else if (starts(line, "camera \"")) {
            RefCamera c;
            c.name = quoted_name(line);
            const std::array<float, 3> p = floats_after(line, " position=(");
            const std::array<float, 3> t = floats_after(line, " target=(");
            for (int k = 0; k < 3; ++k) {
                c.pos[k] = p[size_t(k)];
                c.target[k] = t[size_t(k)];
            }
            c.lens = floats_after(line, " raw_lens=")[0];
            ref.cameras.push_back(c);
        } else if (starts(line, "kfseg ")) {
            ref.has_segment = true;
            ref.seg_start = int_after(line, "start=");
            ref.seg_end = int_after(line, "end=");
        } else if (starts(line, "node tag=")) {
            // The kind stands in the first pair of parentheses and the name in quotes:
            // (camera_target) "Cam" pos_keys=3 becomes the kind camera_target, the name Cam and 3
            // keys.
            const size_t open = line.find('('), close = line.find(')');
            ref.nodes.push_back({line.substr(open + 1, close - open - 1), quoted_name(line),
                                 int_after(line, " pos_keys=")});
        }
    }
    // The section ends at the assimp heading. Without that heading the length comes out far larger
    // than the text, and substr then takes all that is left.
    std::istringstream lib(text.substr(lib_at, text.find("== assimp") - lib_at));
    while (std::getline(lib, line)) {
        if (starts(line, "material \"") && line.find(" diffuse=(") != std::string::npos) {
            ref.diffuse[quoted_name(line)] = floats_after(line, " diffuse=(");
        } else if (starts(line, "node \"") && line.find(" type=object ") != std::string::npos &&
                   line.find("first_pos_key=(frame ") != std::string::npos) {
            RefKey k;
            k.frame = int_after(line, "first_pos_key=(frame ");
            // This matches the first colon and blank on the line, so nothing before the values may
            // contain that pair.
            const std::array<float, 3> v = floats_after(line, ": ");
            for (int i = 0; i < 3; ++i) k.value[i] = v[size_t(i)];
            ref.first_object_key[quoted_name(line)] = k;
        }
    }
    return ref;
}

// The reference prints 6 significant digits.
void expect_close(float ours, float theirs, const std::string &what) {
    // Rounding to 6 digits is off by at most 5e-6 of the value, and twice that is allowed, plus a
    // small fixed part for values near zero. For 250 the tolerance is 0.0025 + 0.000005 =
    // 0.002505.
    EXPECT_NEAR(ours, theirs, 1e-5f * std::max(1.0f, std::fabs(theirs)) + 5e-6f) << what;
}

// The perspective factor expected for a lens, cut towards zero and then held within 50 to 512. A
// lens of 50 gives 256 - 48 = 208; a lens of 10 gives 16, which is raised to 50.
int persp_of(float lens) {
    const float p = 256.0f - 2400.0f / lens;
    int v = int(p);
    return v < 50 ? 50 : v > 512 ? 512 : v;
}

const char *const kFiles[] = {
    "assimp-nonbsd_jeep1.3ds",
    "assimp-nonbsd_mar_rifle.3ds",
    "assimp_CameraRollAnim.3ds",
    "assimp_RotatingCube.3DS",
    "assimp_TargetCameraAnim.3ds",
    "assimp_UVTransform_Normal.3DS",
    "assimp_cube_with_diffuse_texture.3DS",
    "assimp_cubes_with_alpha.3DS",
    "assimp_fels.3ds",
    "assimp_test1.3ds",
    "irrlicht_room.3ds",
    "o3dv_cube_two_instances.3ds",
    "o3dv_cube_with_materials.3ds",
};

// Cuts at the last dot, so the case of the extension does not matter: assimp_RotatingCube.3DS has
// its reference in 3ds/assimp_RotatingCube.ref.txt.
std::string ref_path(const std::string &file) {
    return testdata_path("3ds/" + file.substr(0, file.rfind('.')) + ".ref.txt");
}

// The lambda used as the warning hook captures nothing, so the messages it receives are collected
// in this global.
std::vector<std::string> g_warnings;

} // namespace

// Loads each file in this process and compares the scene with its reference part by part. The
// counts are checked with ASSERT before the loops that index both sides, so a wrong count ends the
// test instead of reading past the end of a list.
TEST(Files3ds, AgreeWithTheReferenceDumps) {
    NEED_TESTDATA();
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        const Reference ref = parse_reference(read_file(ref_path(file)));
        // A reference whose mesh lines were not recognised would leave little to compare, so it
        // counts as a failure.
        ASSERT_FALSE(ref.meshes.empty());
        g_warnings.clear();
        // Set just before the load and removed straight after it, with the list cleared first, so
        // the warnings found belong to this file alone.
        set_load_warning_hook([](const char *m) { g_warnings.push_back(m); });
        SCENE s;
        load_scene_file(&s, testdata_path(std::string("3ds/") + file).c_str());
        set_load_warning_hook(nullptr);
        EXPECT_TRUE(g_warnings.empty());

        ASSERT_EQ(s.num_objects, int(ref.meshes.size()));
        for (int i = 0; i < s.num_objects; ++i) {
            const OBJECT *o = s.objects[i];
            const RefMesh &r = ref.meshes[size_t(i)];
            EXPECT_EQ(o->name, r.name);
            EXPECT_EQ(o->num_vertices, r.vertices) << r.name;
            EXPECT_EQ(o->num_faces, r.faces) << r.name;
            EXPECT_EQ(o->has_uv != 0, r.texcoords > 0) << r.name;
            ASSERT_EQ(r.first.size(), size_t(std::min(3, r.vertices)));
            for (size_t k = 0; k < r.first.size(); ++k) {
                // The engine's axes are the file's with y and z exchanged and both negated: the
                // file's point (1, 2, 3) is loaded as (1, -3, -2). Cameras and keys below follow
                // the same rule.
                const VEC4 &p = o->vertices[k].pos;
                expect_close(p.x, r.first[k][0], r.name + " x");
                expect_close(p.y, -r.first[k][2], r.name + " y");
                expect_close(p.z, -r.first[k][1], r.name + " z");
            }
            // Counts faces by material name in the same form as the reference. Faces with an empty
            // name belong to no group and are left out. Comparing whole maps also catches a group
            // that just one side has.
            std::map<std::string, int> groups;
            for (int f = 0; f < o->num_faces; ++f)
                if (o->faces[f].material_name[0]) ++groups[o->faces[f].material_name];
            EXPECT_EQ(groups, r.groups) << r.name;
            // Grouped faces are bound to the material of their name.
            for (int f = 0; f < o->num_faces; ++f)
                if (o->faces[f].material) {
                    EXPECT_STREQ(o->faces[f].material->name, o->faces[f].material_name);
                }
        }

        ASSERT_EQ(s.num_materials, int(ref.materials.size()));
        for (int i = 0; i < s.num_materials; ++i) {
            const MATERIAL *m = s.materials[i];
            EXPECT_EQ(m->name, ref.materials[size_t(i)]);
            auto it = ref.diffuse.find(m->name);
            // Must stop the test, since the lines below dereference the iterator.
            ASSERT_NE(it, ref.diffuse.end()) << m->name;
            // lib3ds gives 0 to 1 and the scene 0 to 255. A tolerance of one step accepts both
            // rounding and truncation: 0.5 becomes 127.5, which 127 and 128 both match.
            EXPECT_NEAR(m->colour.r, it->second[0] * 255.0f, 1.0f) << m->name;
            EXPECT_NEAR(m->colour.g, it->second[1] * 255.0f, 1.0f) << m->name;
            EXPECT_NEAR(m->colour.b, it->second[2] * 255.0f, 1.0f) << m->name;
        }

        ASSERT_EQ(s.num_cameras, int(ref.cameras.size()));
        for (int i = 0; i < s.num_cameras; ++i) {
            const CAMERA *c = s.cameras[i];
            const RefCamera &r = ref.cameras[size_t(i)];
            EXPECT_EQ(c->name, r.name);
            // The dump rounds the lens to 6 digits, and a lens near 53.3333
            // sits on a boundary of the truncation: accept the factors of
            // the lenses that round to the printed one.
            const float lo = float(persp_of(r.lens * (1.0f - 1e-5f)));
            // For a printed lens of 53.3333 the lower bound gives 210 and the upper one 211, and
            // either is accepted. Away from such a boundary both bounds are equal and the check is
            // exact.
            const float hi = float(persp_of(r.lens * (1.0f + 1e-5f)));
            EXPECT_GE(c->persp, lo);
            EXPECT_LE(c->persp, hi);
            // Camera points lose their fraction towards zero, unlike vertices: a z of 12.7 in the
            // file is expected as a y of -12. What remains is a whole number, so it is compared
            // exactly.
            EXPECT_EQ(c->position.x, std::trunc(r.pos[0]));
            EXPECT_EQ(c->position.y, std::trunc(-r.pos[2]));
            EXPECT_EQ(c->position.z, std::trunc(-r.pos[1]));
            EXPECT_EQ(c->target.x, std::trunc(r.target[0]));
            EXPECT_EQ(c->target.y, std::trunc(-r.target[2]));
            EXPECT_EQ(c->target.z, std::trunc(-r.target[1]));
        }

        // Without a segment chunk the range stays 0 to 0.
        EXPECT_EQ(s.keyframer->start_frame, ref.has_segment ? ref.seg_start : 0);
        EXPECT_EQ(s.keyframer->end_frame, ref.has_segment ? ref.seg_end : 0);

        // The last node of a name fills its owner's track.
        std::map<std::string, int> want_keys;
        // Kind and name together form the key, which keeps an object apart from a camera of the
        // same name.
        for (const RefNode &n : ref.nodes) want_keys[n.kind + ":" + n.name] = n.pos_keys;
        for (int i = 0; i < s.num_objects; ++i) {
            const OBJECT *o = s.objects[i];
            auto it = want_keys.find(std::string("object:") + o->name);
            // An object with no node must still own a track, just one with no keys; pos_track is
            // dereferenced here without a check.
            EXPECT_EQ(o->pos_track->num_keys, it == want_keys.end() ? 0 : it->second) << o->name;
            auto key = ref.first_object_key.find(o->name);
            // The reference may lack a first key for this name, and an empty track has no keys[0]
            // to read. The number of keys has been checked above in either case.
            if (key != ref.first_object_key.end() && o->pos_track->num_keys > 0) {
                const KEY &k = o->pos_track->keys[0];
                EXPECT_EQ(k.frame, key->second.frame);
                expect_close(k.value.x, key->second.value[0], "key x");
                expect_close(k.value.y, -key->second.value[2], "key y");
                expect_close(k.value.z, -key->second.value[1], "key z");
            }
        }
        for (int i = 0; i < s.num_cameras; ++i) {
            const CAMERA *c = s.cameras[i];
            // The position and the target of a camera come from separate nodes, and each fills a
            // track of its own.
            auto pos = want_keys.find(std::string("camera:") + c->name);
            auto tgt = want_keys.find(std::string("camera_target:") + c->name);
            EXPECT_EQ(c->pos_track->num_keys, pos == want_keys.end() ? 0 : pos->second);
            EXPECT_EQ(c->target_track->num_keys, tgt == want_keys.end() ? 0 : tgt->second);
        }
    }
}

// The loader ends the process on such a file, so it runs in a child, where the status and the text
// on standard output can be checked. The kit gives the same sentence on standard error instead,
// behind its own name and the path, and leaves standard output empty.
TEST(Files3ds, NotA3dsFileIsRefused) {
    NEED_TESTDATA();
    const ProcessResult r = run_in_child([] {
        SCENE s;
        load_scene_file(&s, testdata_path("3ds/o3dv_wrong.3ds").c_str());
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[RUVOZA ENGINE ERROR]:\nThis doesn't seems to be a .3ds file.\n");

    const ProcessResult d =
        run_program({bin_path("velmora-kit"), "dump3ds", testdata_path("3ds/o3dv_wrong.3ds")});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.err, "velmora-kit dump3ds: " + testdata_path("3ds/o3dv_wrong.3ds") +
                         ": This doesn't seems to be a .3ds file.\n");
}

namespace {

// The parser keeps numbers as double. Narrowing gives back the loaded float when the dump prints
// enough digits, and the exact comparisons in expect_point depend on that.
float as_float(const JsonValue &v) { return float(v.number); }

// Both sides are in the engine's axes, so nothing is exchanged or negated here. A failed ASSERT
// leaves this helper alone; the calling test goes on.
void expect_point(const JsonValue &v, const VEC4 &p, const std::string &what) {
    ASSERT_EQ(v.kind, JsonValue::Array) << what;
    ASSERT_EQ(v.items.size(), 3u) << what;
    EXPECT_EQ(as_float(v[0]), p.x) << what;
    EXPECT_EQ(as_float(v[1]), p.y) << what;
    EXPECT_EQ(as_float(v[2]), p.z) << what;
}

// Compares the names in document order, so an added, a missing and a moved member all fail.
void expect_keys(const JsonValue &v, const std::vector<std::string> &keys,
                 const std::string &what) {
    ASSERT_EQ(v.kind, JsonValue::Object) << what;
    EXPECT_EQ(v.keys, keys) << what;
}

} // namespace

// Loads each file twice, through the kit in a process of its own and directly here, and compares
// the printed JSON with the scene in memory. It checks the dump against the loader; whether the
// loader itself is right is the business of the test against the references.
TEST(Files3ds, DumpPrintsTheLoadedScene) {
    NEED_TESTDATA();
    for (const char *file :
         {"assimp_TargetCameraAnim.3ds", "o3dv_cube_with_materials.3ds", "assimp_test1.3ds"}) {
        SCOPED_TRACE(file);
        const std::string path = testdata_path(std::string("3ds/") + file);
        const ProcessResult r = run_program({bin_path("velmora-kit"), "dump3ds", path});
        // Without a successful run there is no document to parse, so the test stops here and shows
        // what the kit wrote to standard error.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        JsonValue doc;
        std::string error;
        ASSERT_TRUE(json_parse(r.out, doc, &error)) << error;
        expect_keys(doc,
                    {"objects", "materials", "cameras", "omnis", "spots", "keyframer", "tracks"},
                    "top");
        SCENE s;
        load_scene_file(&s, path.c_str());

        // A missing member reads as a Null value with no items, so it fails this count when the
        // scene has objects, before anything is indexed.
        ASSERT_EQ(doc["objects"].items.size(), size_t(s.num_objects));
        for (int i = 0; i < s.num_objects; ++i) {
            const OBJECT *o = s.objects[i];
            const JsonValue &j = doc["objects"][size_t(i)];
            expect_keys(j,
                        {"name", "vertices", "faces", "first_vertices", "pivot", "bbox", "groups",
                         "has_uv"},
                        o->name);
            EXPECT_EQ(j["name"].text, o->name);
            EXPECT_EQ(j["vertices"].number, o->num_vertices);
            EXPECT_EQ(j["faces"].number, o->num_faces);
            ASSERT_EQ(j["first_vertices"].items.size(), size_t(std::min(3, o->num_vertices)));
            for (size_t k = 0; k < j["first_vertices"].items.size(); ++k)
                expect_point(j["first_vertices"][k], o->vertices[k].pos, "vertex");
            expect_point(j["pivot"], o->pivot, "pivot");
            // The printed box is two corners, and these are held against vertices 0 and 6 of the
            // object's own box.
            expect_point(j["bbox"][0], o->bbox->vertices[0].pos, "bbox min");
            expect_point(j["bbox"][1], o->bbox->vertices[6].pos, "bbox max");
            // Each printed group must count the faces that carry its name, and the counts must add
            // up to all the faces. A forgotten group makes the sum too small and a repeated one
            // too large. Faces without a material name therefore need a group too, with an empty
            // name.
            int grouped = 0;
            for (const JsonValue &g : j["groups"].items) {
                expect_keys(g, {"material", "faces"}, "group");
                int count = 0;
                for (int f = 0; f < o->num_faces; ++f)
                    if (g["material"].text == o->faces[f].material_name) ++count;
                EXPECT_EQ(g["faces"].number, count) << g["material"].text;
                grouped += count;
            }
            EXPECT_EQ(grouped, o->num_faces);
            // The kind is checked by itself because a missing member would also read as false.
            EXPECT_EQ(j["has_uv"].kind, JsonValue::Bool);
            EXPECT_EQ(j["has_uv"].boolean, o->has_uv != 0);
        }
        ASSERT_EQ(doc["materials"].items.size(), size_t(s.num_materials));
        for (int i = 0; i < s.num_materials; ++i) {
            const MATERIAL *m = s.materials[i];
            const JsonValue &j = doc["materials"][size_t(i)];
            expect_keys(j, {"name", "type", "colour", "two_sided"}, m->name);
            EXPECT_EQ(j["name"].text, m->name);
            EXPECT_EQ(j["type"].number, m->type);
            EXPECT_EQ(j["colour"][0].number, m->colour.r);
            EXPECT_EQ(j["colour"][1].number, m->colour.g);
            EXPECT_EQ(j["colour"][2].number, m->colour.b);
            EXPECT_EQ(j["two_sided"].boolean, m->two_sided != 0);
        }
        ASSERT_EQ(doc["cameras"].items.size(), size_t(s.num_cameras));
        for (int i = 0; i < s.num_cameras; ++i) {
            const CAMERA *c = s.cameras[i];
            const JsonValue &j = doc["cameras"][size_t(i)];
            expect_keys(j, {"name", "position", "target", "persp"}, c->name);
            expect_point(j["position"], c->position, "camera position");
            expect_point(j["target"], c->target, "camera target");
            EXPECT_EQ(j["persp"].number, c->persp);
        }
        expect_keys(doc["keyframer"], {"start", "end"}, "keyframer");
        EXPECT_EQ(doc["keyframer"]["start"].number, s.keyframer->start_frame);
        EXPECT_EQ(doc["keyframer"]["end"].number, s.keyframer->end_frame);

        // Tracks: every object's, then every camera's position and target.
        std::vector<std::pair<std::string, const TRACK *>> tracks;
        for (int i = 0; i < s.num_objects; ++i)
            tracks.push_back(
                {std::string("object ") + s.objects[i]->name, s.objects[i]->pos_track});
        for (int i = 0; i < s.num_cameras; ++i) {
            tracks.push_back(
                {std::string("camera ") + s.cameras[i]->name, s.cameras[i]->pos_track});
            tracks.push_back(
                {std::string("target ") + s.cameras[i]->name, s.cameras[i]->target_track});
        }
        // Index into the printed tracks. It advances just for tracks that have keys, since empty
        // ones are not printed: if the second of three is empty, the third is compared with entry
        // 1.
        size_t at = 0;
        for (const auto &[who, t] : tracks) {
            if (t->num_keys == 0) continue;
            const JsonValue &j = doc["tracks"][at++];
            expect_keys(j, {"owner", "kind", "keys", "first", "last"}, who);
            // The labels built above start with the kind, so joining kind and owner checks both at
            // once.
            EXPECT_EQ(j["kind"].text + " " + j["owner"].text, who);
            EXPECT_EQ(j["keys"].number, t->num_keys);
            expect_keys(j["first"], {"frame", "value"}, who);
            EXPECT_EQ(j["first"]["frame"].number, t->keys[0].frame);
            expect_point(j["first"]["value"], t->keys[0].value, who);
            EXPECT_EQ(j["last"]["frame"].number, t->keys[t->num_keys - 1].frame);
            expect_point(j["last"]["value"], t->keys[t->num_keys - 1].value, who);
        }
        // Catches tracks printed beyond the expected ones; one that is missing reads as Null and
        // has already failed in the loop.
        EXPECT_EQ(doc["tracks"].items.size(), at);
    }
}

TEST(Files3ds, DamagedCopiesEndCleanly) {
    NEED_TESTDATA();
    // Copies of real files with a few bytes changed, and cut short: each
    // either loads or ends with an engine error, and nothing else is
    // reported (a sanitizer's report would go to standard error).
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed start, so each run makes the same copies and a
    // failing copy number can be found again. The arithmetic wraps at 32 bits, and the lowest 8
    // bits are dropped because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char *file : {"o3dv_cube_with_materials.3ds", "assimp_TargetCameraAnim.3ds"}) {
        const std::string original = read_file(testdata_path(std::string("3ds/") + file));
        std::vector<std::string> copies;
        for (int i = 0; i < 60; ++i) {
            std::string bytes = original;
            const int changes = 1 + int(next() % 4);
            // The right side of an assignment is evaluated first since C++17, so the new value is
            // drawn before its position. A drawn value may equal the old byte, and a position may
            // come up twice, so a copy can have fewer changes than drawn.
            for (int k = 0; k < changes; ++k) bytes[next() % bytes.size()] = char(next() & 0xFF);
            copies.push_back(bytes);
        }
        // Cuts at steps of a tenth, beginning with an empty file: 1005 bytes give a step of 100
        // and eleven copies, of 0 to 1000 bytes. The file must have at least 10 bytes, or the step
        // would be 0 and the loop would not end.
        for (size_t cut = 0; cut < original.size(); cut += original.size() / 10)
            copies.push_back(original.substr(0, cut));
        for (size_t i = 0; i < copies.size(); ++i) {
            const std::string path = temp_dir() + "/damaged.3ds";
            write_file(path, copies[i]);
            // A child for each copy, because an engine error ends the process and the remaining
            // copies must still run.
            const ProcessResult r = run_in_child([&] {
                SCENE s;
                load_scene_file(&s, path.c_str());
            });
            // A crash shows up here as 128 plus the signal, for example 139 for a segmentation
            // fault, signal 11.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << file << " copy " << i;
            EXPECT_EQ(r.err, "") << file << " copy " << i;
            // Status 1 alone could have another cause, so the output must also begin with the
            // engine's error heading.
            if (r.status == 1) {
                EXPECT_EQ(r.out.rfind("[RUVOZA ENGINE ERROR]:\n", 0), 0u) << file << " copy " << i;
            }
        }
    }
}
