// The 3DS reader on small hand-made files: the chunk walk, meshes,
// materials, cameras, lights, the keyframer, and damaged files.
#include "engine/3dsload.h"

#include "engine/library.h"
#include "kit/libwrite.h"
#include "tests/support/json.h"
#include "tests/support/process.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A chunk: id, its own data, then its sub-chunks. `length` overrides the
// computed length field to make damaged files.
struct Chunk {
    // The two-byte id opens the six-byte header that serialise writes. The reader picks its
    // handling by this id and passes over ids it does not know.
    uint16_t id;
    Bytes data;
    std::vector<Chunk> kids;
    // A negative value means "compute it". Zero or more goes into the length field as given, so 0
    // is a usable damaged length and not a sign for the default.
    long length = -1;
    // The id is taken as unsigned and narrowed here, so braced lists can use plain hex literals.
    // Data and sub-chunks have empty defaults, which lets a bare marker be written as an id with
    // an empty list.
    Chunk(unsigned id_, Bytes data_ = {}, std::vector<Chunk> kids_ = {})
        : id(uint16_t(id_)), data(std::move(data_)), kids(std::move(kids_)) {}
};

// Low byte first, the byte order of .3ds files: 0x4D4D looks the same either way, but 0x3D00 would
// come out as 00 3D.
void put_u16(Bytes &b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies the bit pattern of the float instead of converting its value, so infinities, NaN and
// negative zero reach the file unchanged.
void put_f32(Bytes &b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put_u32(b, u);
}
// The closing zero byte is what ends a name in the file. There is no length in front, so data
// written after a name starts right behind that zero.
void put_name(Bytes &b, const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

Bytes floats(std::initializer_list<float> fs) {
    Bytes b;
    for (float f : fs) put_f32(b, f);
    return b;
}
Bytes u16s(std::initializer_list<unsigned> vs) {
    Bytes b;
    for (unsigned v : vs) put_u16(b, v);
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
Bytes name(const std::string &s) {
    Bytes b;
    put_name(b, s);
    return b;
}

// Writes a chunk depth first: own data, then each sub-chunk in order, and in front the id and
// length. The length counts the six header bytes too, so an empty chunk has length 6 and one with
// a two-byte count has 8.
Bytes serialise(const Chunk &c) {
    Bytes body = c.data;
    for (const Chunk &k : c.kids) {
        const Bytes kb = serialise(k);
        body.insert(body.end(), kb.begin(), kb.end());
    }
    Bytes out;
    put_u16(out, c.id);
    // An override changes just this field. The body is still written in full, so the chunk's real
    // bytes and its claimed length disagree, which is the damage wanted. Parents compute their own
    // lengths from the real bytes.
    put_u32(out, c.length >= 0 ? uint32_t(c.length) : uint32_t(body.size() + 6));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A whole file: the main chunk around mesh data and an optional keyframer.
Bytes file_of(std::vector<Chunk> mesh_data, std::vector<Chunk> keyframer = {}) {
    // The mesh data comes before the keyframer, as a sibling inside the main chunk. Animation
    // nodes refer to objects and cameras by name, so their owners have to be read first.
    Chunk main{0x4D4D, {}, {{0x0002, u16s({3, 0})}, {0x3D3D, {}, std::move(mesh_data)}}};
    if (!keyframer.empty()) main.kids.push_back({0xB000, {}, std::move(keyframer)});
    return serialise(main);
}

// A 16-bit count followed by twelve bytes per vertex, in the file's own axes. Three vertices give
// 2 + 36 data bytes and a chunk of 44 bytes.
Chunk vertex_list(const std::vector<std::array<float, 3>> &vs) {
    Chunk c{0x4110, u16s({unsigned(vs.size())})};
    for (const auto &v : vs) {
        const Bytes f = floats({v[0], v[1], v[2]});
        c.data.insert(c.data.end(), f.begin(), f.end());
    }
    return c;
}

// Each face is four 16-bit words: three vertex indices and the edge flags. Material groups go in
// as sub-chunks after the face data, since serialise writes data before kids.
Chunk face_list(const std::vector<std::array<unsigned, 4>> &fs, std::vector<Chunk> kids = {}) {
    Chunk c{0x4120, u16s({unsigned(fs.size())}), std::move(kids)};
    for (const auto &f : fs) {
        const Bytes b = u16s({f[0], f[1], f[2], f[3]});
        c.data.insert(c.data.end(), b.begin(), b.end());
    }
    return c;
}

// Ties faces to a material by name: the zero-terminated name, a 16-bit count, then the face
// indices. The indices are not checked here, so a test can pass one beyond the face list.
Chunk group(const std::string &material, std::initializer_list<unsigned> faces) {
    Chunk c{0x4130, name(material)};
    put_u16(c.data, unsigned(faces.size()));
    for (unsigned f : faces) put_u16(c.data, f);
    return c;
}

Chunk named(const std::string &n, std::vector<Chunk> kids) {
    return Chunk{0x4000, name(n), std::move(kids)};
}

// A named triangle mesh of one triangle.
Chunk triangle(const std::string &n) {
    // Tests reach into this layout by index: kids[0] is the mesh chunk, its kids[0] the vertex
    // list and its kids[1] the face list. Changing the order here would make them damage or extend
    // the wrong chunk.
    return named(n,
                 {{0x4100,
                   {},
                   {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{0, 1, 2, 7}})}}});
}

// Eight floats: position, target, a zero, then the lens. The sub-chunk with two more floats
// follows them, so the reader has to get past it to stay in place.
Chunk camera(const std::string &n, std::array<float, 3> pos, std::array<float, 3> target,
             float lens) {
    return named(n, {{0x4700,
                      floats({pos[0], pos[1], pos[2], target[0], target[1], target[2], 0.0f, lens}),
                      {{0x4720, floats({1.0f, 1000.0f})}}}});
}

// One position key. Each of the low five bits in flags adds one float to the stored key, so the
// flags decide its size as well as its content.
struct KeySpec {
    uint32_t frame;
    unsigned flags;
    std::array<float, 3> pos;
};

// Builds a track chunk of two flag bytes, eight zero bytes, a 32-bit key count at byte 10 and the
// keys from byte 14. A key is 18 bytes without extras. With flags 0x0003 it has two extra floats
// and takes 26.
Chunk track(std::initializer_list<KeySpec> keys, unsigned id = 0xB020) {
    Chunk c{uint16_t(id), u16s({0x40})};
    for (int i = 0; i < 8; ++i) c.data.push_back(0);
    put_u32(c.data, uint32_t(keys.size()));
    for (const KeySpec &k : keys) {
        put_u32(c.data, k.frame);
        put_u16(c.data, k.flags);
        // The extras stand between the flags and the position. They are 0.75, a value the tests
        // can tell from the zero they expect in the loaded key.
        for (int bit = 0; bit < 5; ++bit)
            if (k.flags & (1u << bit)) put_f32(c.data, 0.75f);
        for (float f : k.pos) put_f32(c.data, f);
    }
    return c;
}

// Puts the header with the owner's name ahead of the tracks. The reader needs that order, because
// a track read before the header has no owner to go to.
Chunk node(unsigned id, const std::string &n, std::vector<Chunk> tracks) {
    Chunk header{0xB010, cat({name(n), u16s({0, 0, 0xFFFF})})};
    Chunk c{uint16_t(id), {}, {{0xB030, u16s({1})}, header}};
    for (Chunk &t : tracks) c.kids.push_back(std::move(t));
    return c;
}

// First and last frame of the animation as two 32-bit values, which the reader stores in the
// scene's keyframer.
Chunk segment(uint32_t start, uint32_t end) {
    Bytes b;
    put_u32(b, start);
    put_u32(b, end);
    return Chunk{0xB008, b};
}

// Loads bytes written to a temporary file.
struct Loaded {
    // The load runs in the test process itself, and a refused file ends the process. Use this for
    // files that should load, and load_in_child for damaged ones.
    SCENE scene;
    explicit Loaded(const Bytes &bytes) {
        const std::string path = temp_dir() + "/scene.3ds";
        write_file(path, std::string(bytes.begin(), bytes.end()));
        load_scene_file(&scene, path.c_str());
    }
};

// The engine puts this banner before its message on standard output. Tests compare the whole
// output with the result, so any extra text would fail them.
std::string engine_message(const char *text) {
    return std::string("[RUVOZA ENGINE ERROR]:\n") + text;
}

// Loads the bytes in a child process and returns how it ended.
ProcessResult load_in_child(const Bytes &bytes) {
    // The loader reports a bad file by ending the process with status 1. Running it in a child
    // keeps the test program alive and captures the status and the output.
    const std::string path = temp_dir() + "/bad.3ds";
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return run_in_child([&] {
        SCENE s;
        load_scene_file(&s, path.c_str());
    });
}

const char *const kBadLength = "A .3ds chunk has a bad length.\n";
const char *const kBadRead = "Could not read from file.\n";

} // namespace

TEST(Load3ds, VerticesChangeAxes) {
    Loaded l(file_of({named("m", {{0x4100,
                                   {},
                                   {vertex_list({{1, 2, 3}, {-4, 0.5f, 0}, {0, 0, 9}}),
                                    face_list({{0, 1, 2, 0}})}}})}));
    ASSERT_EQ(l.scene.num_objects, 1);
    const OBJECT *o = l.scene.objects[0];
    EXPECT_STREQ(o->name, "m");
    ASSERT_EQ(o->num_vertices, 3);
    // File axes (x, y, z) become (x, -z, -y), so (1, 2, 3) is loaded as (1, -3, -2).
    EXPECT_EQ(o->vertices[0].pos.x, 1.0f);
    EXPECT_EQ(o->vertices[0].pos.y, -3.0f);
    EXPECT_EQ(o->vertices[0].pos.z, -2.0f);
    // Negative and positive zero compare equal, so this checks the value and not the sign.
    EXPECT_EQ(o->vertices[1].pos.y, -0.0f);
    EXPECT_EQ(o->vertices[1].pos.z, -0.5f);
    EXPECT_EQ(o->vertices[2].pos.y, -9.0f);
    // Prepared after reading.
    EXPECT_EQ(o->faces[0].vb, &o->vertices[1]);
    // The pivot is the mean of the converted vertices: x is (1 - 4 + 0) / 3 = -1 and y is (-3 + 0
    // - 9) / 3 = -4.
    EXPECT_FLOAT_EQ(o->pivot.x, -1.0f);
    EXPECT_FLOAT_EQ(o->pivot.y, -4.0f);
    ASSERT_NE(o->bbox, nullptr);
    // The lowest y among the vertices is -9, and the box corner is expected 0.2 beyond it.
    EXPECT_FLOAT_EQ(o->bbox->vertices[0].pos.y, -9.2f);
}

// Faces 0 and 3 go to "red" and face 1 to "blue". Index 40 in the "blue" group is past the four
// faces and has to be dropped without stopping the load. Face 2 is in no group, so it keeps an
// empty name and a null material. The sub-chunk after the groups is passed over.
TEST(Load3ds, FacesAndMaterialGroups) {
    Loaded l(
        file_of({{0xAFFF, {}, {{0xA000, name("red")}}},
                 {0xAFFF, {}, {{0xA000, name("blue")}}},
                 named("m", {{0x4100,
                              {},
                              {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
                               face_list({{0, 1, 2, 4}, {0, 2, 3, 2}, {1, 2, 3, 1}, {0, 1, 3, 7}},
                                         {group("red", {0, 3}), group("blue", {1, 40}),
                                          Chunk{0x4150, u16s({1, 1, 1, 1, 0, 0, 0, 0})}})}}})}));
    const OBJECT *o = l.scene.objects[0];
    ASSERT_EQ(o->num_faces, 4);
    EXPECT_EQ(o->faces[1].a, 0);
    EXPECT_EQ(o->faces[1].b, 2);
    EXPECT_EQ(o->faces[1].c, 3);
    EXPECT_EQ(o->faces[0].edge_flags, 4);
    EXPECT_EQ(o->faces[3].edge_flags, 7);
    EXPECT_STREQ(o->faces[0].material_name, "red");
    EXPECT_STREQ(o->faces[1].material_name, "blue");
    EXPECT_STREQ(o->faces[2].material_name, "");
    EXPECT_STREQ(o->faces[3].material_name, "red");
    // The names in the groups are resolved to pointers into the scene's own material list, in the
    // order the materials were read.
    EXPECT_EQ(o->faces[0].material, l.scene.materials[0]);
    EXPECT_EQ(o->faces[1].material, l.scene.materials[1]);
    EXPECT_EQ(o->faces[2].material, nullptr);
}

TEST(Load3ds, LongNamesAreCutToFifteenCharacters) {
    // Names are cut the same way wherever they are read, so groups still
    // find their material and nodes their object.
    const std::string mat = "a material name of 30 bytes..";
    const std::string obj = "an object with a long name";
    Chunk mesh = triangle(obj);
    // The group is added to the face list, which is the second sub-chunk of the mesh.
    mesh.kids[0].kids[1].kids.push_back(group(mat, {0}));
    Loaded l(file_of({{0xAFFF, {}, {{0xA000, name(mat)}, {0xA100, u16s({1})}}}, mesh},
                     {node(0xB002, obj, {track({{0, 0, {1, 2, 3}}})})}));
    ASSERT_EQ(l.scene.num_materials, 1);
    EXPECT_STREQ(l.scene.materials[0]->name, mat.substr(0, 15).c_str());
    EXPECT_EQ(l.scene.materials[0]->type, 3);
    const OBJECT *o = l.scene.objects[0];
    EXPECT_STREQ(o->name, obj.substr(0, 15).c_str());
    EXPECT_EQ(o->faces[0].material, l.scene.materials[0]);
    EXPECT_EQ(o->pos_track->num_keys, 1);
}

TEST(Load3ds, TextureCoordinates) {
    // The count says four pairs although the mesh has three vertices. The reader must store no
    // more than the vertices it has, yet step over the rest.
    Chunk uv{0x4140, u16s({4})};
    const Bytes pairs = floats({0.5f, 1.0f, -0.25f, 0.0f, 2.75f, 1.5f, 0.9f, 0.9f});
    uv.data.insert(uv.data.end(), pairs.begin(), pairs.end());
    // Four pairs for three vertices: the fourth is passed over, and the
    // chunk after it is still read.
    Loaded l(file_of({named("m", {{0x4100,
                                   {},
                                   {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), uv,
                                    face_list({{0, 1, 2, 0}})}}})}));
    const OBJECT *o = l.scene.objects[0];
    EXPECT_EQ(o->has_uv, 1);
    EXPECT_EQ(o->num_faces, 1);
    struct Case {
        int vertex;
        int u, v;
    };
    // Coordinates keep their fraction and are scaled by 256. So 0.5 gives 128, 2.75 gives 0.75 *
    // 256 = 192, and -0.25 wraps up to 0.75 and gives 192 as well. A whole 1.0 wraps to 0.
    const Case cases[] = {{0, 128, 0}, {1, 192, 0}, {2, 192, 128}};
    for (const Case &c : cases) {
        EXPECT_EQ(o->vertices[c.vertex].u, c.u) << c.vertex;
        EXPECT_EQ(o->vertices[c.vertex].v, c.v) << c.vertex;
    }
}

TEST(Load3ds, CameraPerspectiveAndTruncation) {
    struct Case {
        float lens;
        int persp;
    };
    // The values follow 256 - 2400 / lens, kept within 50 and 512, with the fraction dropped. Lens
    // 50 gives 256 - 48 = 208. Lens 10 gives 16 and is raised to 50, as is lens 0. Lens -5 gives
    // 736 and is lowered to 512. At 1e9 the quotient is too small to change a float 256.
    const Case cases[] = {{50, 208},  {35, 187}, {10, 50}, {4.6f, 50}, {1e9f, 256},
                          {-10, 496}, {-5, 512}, {0, 50},  {2400, 255}};
    for (const Case &c : cases) {
        Loaded l(file_of({camera("cam", {10.7f, 0, -3.9f}, {-1.5f, 2.5f, 100.9f}, c.lens)}));
        ASSERT_EQ(l.scene.num_cameras, 1);
        const CAMERA *cam = l.scene.cameras[0];
        EXPECT_EQ(cam->persp, float(c.persp)) << c.lens;
        EXPECT_EQ(l.scene.camera, cam);
        // Positions lose their fraction toward zero and then change axes: (10.7, 0, -3.9) becomes
        // (10, 3, 0), and a target x of -1.5 becomes -1, not -2.
        EXPECT_EQ(cam->position.x, 10.0f);
        EXPECT_EQ(cam->position.y, 3.0f);
        EXPECT_EQ(cam->position.z, 0.0f);
        EXPECT_EQ(cam->target.x, -1.0f);
        EXPECT_EQ(cam->target.y, -100.0f);
        EXPECT_EQ(cam->target.z, -2.0f);
        // A frustum built from the expected perspective must match the scene's, which shows that
        // loading a camera also rebuilds the scene's view volume.
        FRUSTUM f;
        build_frustum(&f, float(c.persp));
        EXPECT_EQ(l.scene.frustum->planes[0].normal[0], f.planes[0].normal[0]) << c.lens;
    }
}

// Each camera read becomes the active one, so the last in the file wins. The mesh between the two
// shows that the order of other objects does not matter.
TEST(Load3ds, TwoCamerasTheLastIsActive) {
    Loaded l(file_of({camera("one", {0, 0, 0}, {1, 0, 0}, 50), triangle("m"),
                      camera("two", {5, 5, 5}, {0, 0, 0}, 35)}));
    ASSERT_EQ(l.scene.num_cameras, 2);
    EXPECT_EQ(l.scene.camera_index, 1);
    EXPECT_STREQ(l.scene.camera->name, "two");
    EXPECT_EQ(l.scene.num_objects, 1);
}

TEST(Load3ds, LightsOmniAndSpot) {
    Loaded l(file_of(
        {named("lamp",
               {{0x4600, floats({1.9f, -2.9f, 3.5f}), {{0x0010, floats({1.0f, 0.5f, 0.0f})}}}}),
         named("bytes", {{0x4600,
                          floats({0, 0, 0}),
                          {{0x0011, {10, 20, 30}}, {0x0012, {1, 2, 3}}, {0x4650, floats({1})}}}}),
         named("later", {{0x4600,
                          floats({0, 0, 0}),
                          {{0x0011, {10, 20, 30}}, {0x0010, floats({0.2f, 0.4f, 0.6f})}}}}),
         named("spot", {{0x4600,
                         floats({1, 2, 3}),
                         {{0x0011, {200, 100, 50}},
                          {0x4610,
                           floats({4, 5, 6, 22.5f, 45.0f}),
                           {{0x4656, floats({0})}, {0x4651, {}}}}}}})}));
    // All four objects use the same light chunk. The 0x4610 sub-chunk is what turns the fourth
    // into a spot, so it must end up in the spot list and not also among the omnis.
    ASSERT_EQ(l.scene.num_omnis, 3);
    ASSERT_EQ(l.scene.num_spots, 1);
    const OMNI *o = l.scene.omnis[0];
    EXPECT_STREQ(o->name, "lamp");
    // No chunk of this lamp gives a range, so 1000 is the default.
    EXPECT_EQ(o->range, 1000.0f);
    EXPECT_EQ(o->colour.r, 255);
    // Light colours drop the fraction: 0.5 * 255 = 127.5 becomes 127. Diffuse material colours are
    // rounded instead, and the same 0.5 gives 128 there.
    EXPECT_EQ(o->colour.g, 127);
    EXPECT_EQ(o->colour.b, 0);
    EXPECT_EQ(o->position.x, 1.0f);
    EXPECT_EQ(o->position.y, -3.0f);
    EXPECT_EQ(o->position.z, 2.0f);
    // This light has a 0x0011 colour followed by a 0x0012 one, and the first stays. In the "later"
    // light a 0x0010 float colour does replace the earlier bytes.
    EXPECT_EQ(l.scene.omnis[1]->colour.r, 10);
    EXPECT_EQ(l.scene.omnis[1]->colour.b, 30);
    // 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153 (rounded down in floats).
    EXPECT_EQ(l.scene.omnis[2]->colour.r, uint8_t(int(0.2f * 255.0f)));
    EXPECT_EQ(l.scene.omnis[2]->colour.b, uint8_t(int(0.6f * 255.0f)));
    const SPOT *s = l.scene.spots[0];
    EXPECT_STREQ(s->name, "spot");
    EXPECT_EQ(s->position.y, -3.0f);
    EXPECT_EQ(s->target.x, 4.0f);
    EXPECT_EQ(s->target.y, -6.0f);
    EXPECT_EQ(s->target.z, -5.0f);
    EXPECT_EQ(s->hotspot, 22.5f);
    EXPECT_EQ(s->falloff, 45.0f);
    // The colour came before the chunk that makes the light a spot, so it has to be carried over
    // to the spot, together with name and position.
    EXPECT_EQ(s->colour.r, 200);
    EXPECT_EQ(s->colour.b, 50);
}

// The chunks of a material are applied one by one to a single type field, so the same chunks in
// another order can give another type. Each case lists the chunks in file order with the type left
// at the end.
TEST(Load3ds, MaterialTypeFollowsChunkOrder) {
    const Chunk wire{0xA085, {}};
    const Chunk additive{0xA083, {}};
    const Chunk texmap{0xA200, {}, {{0xA300, name("wood.png")}}};
    auto shading = [](unsigned v) { return Chunk{0xA100, u16s({v})}; };
    struct Case {
        std::vector<Chunk> chunks;
        int type;
    };
    // Shading 7 leaves the type alone. Wire gives type 1, which a later shading value does not
    // undo but a texture map does. A texture map sets 4, yet shading after it overwrites that. The
    // additive chunk turns type 2 into 17 and leaves type 3 as it is, so it has to come after
    // shading 4 to count.
    const Case cases[] = {
        {{shading(1)}, 3},
        {{shading(2)}, 8},
        {{shading(3)}, 5},
        {{shading(4)}, 2},
        {{shading(0)}, 0},
        {{shading(4), shading(7)}, 2},
        {{wire, shading(3)}, 1},
        {{shading(3), wire}, 1},
        {{shading(1), texmap}, 4},
        {{texmap, shading(1)}, 3},
        {{shading(4), additive}, 17},
        {{additive, shading(4)}, 2},
        {{shading(1), additive}, 3},
        {{wire, texmap}, 4},
    };
    for (const Case &c : cases) {
        Chunk entry{0xAFFF, {}, {{0xA000, name("m")}, {0xA010, {}}}};
        for (const Chunk &k : c.chunks) entry.kids.push_back(k);
        Loaded l(file_of({entry}));
        ASSERT_EQ(l.scene.num_materials, 1);
        // The pointer difference is the index of the case, printed when the check fails.
        EXPECT_EQ(l.scene.materials[0]->type, c.type) << &c - cases;
    }
}

TEST(Load3ds, MaterialColourAndTwoSided) {
    // With two colours in the diffuse chunk the second is used, so material "a" ends with 40, 50,
    // 60.
    Chunk diffuse2{0xA020, {}, {{0x0011, {10, 20, 30}}, {0x0012, {40, 50, 60}}}};
    Chunk diffuse1{0xA020, {}, {{0x0011, {70, 80, 90}}}};
    Loaded l(file_of({{0xAFFF, {}, {{0xA000, name("a")}, diffuse2, {0xA081, {}}}},
                      {0xAFFF, {}, {{0xA000, name("b")}, diffuse1, {0xA100, u16s({1})}}},
                      // Chunks before any material name change the last material.
                      {0xAFFF, {}, {{0xA081, {}}}}}));
    ASSERT_EQ(l.scene.num_materials, 2);
    const MATERIAL *a = l.scene.materials[0];
    EXPECT_EQ(a->colour.r, 40);
    EXPECT_EQ(a->colour.g, 50);
    EXPECT_EQ(a->colour.b, 60);
    EXPECT_EQ(a->two_sided, 1);
    const MATERIAL *b = l.scene.materials[1];
    EXPECT_EQ(b->colour.r, 70);
    EXPECT_EQ(b->colour.b, 90);
    EXPECT_EQ(b->type, 3); // the chunk after the short diffuse is read in place
    // Material "b" has no two-sided chunk of its own. The flag comes from the third entry, which
    // has no name and therefore starts no new material.
    EXPECT_EQ(b->two_sided, 1);
}

// The diffuse chunk's colour sub-chunks are walked: the second of two, the
// only one otherwise, float colours as their values times 255 (rounded, kept
// within 0..255), other sub-chunks passed over.
TEST(Load3ds, DiffuseColourForms) {
    struct Case {
        const char *what;
        std::vector<Chunk> kids;
        uint8_t r, g, b;
    };
    // Floats are rounded: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives 64. Values
    // outside the range are clamped, and NaN must give 0, since converting it straight to an
    // integer is undefined in C++. With three colours the second stays, so the rule is not "the
    // last one wins". The 0x0030 chunk does not count as a colour.
    const Case cases[] = {
        {"two 24-bit colours", {{0x0011, {10, 20, 30}}, {0x0012, {40, 50, 60}}}, 40, 50, 60},
        {"one 24-bit colour", {{0x0011, {70, 80, 90}}}, 70, 80, 90},
        {"one float colour", {{0x0010, floats({1.0f, 0.5f, 0.25f})}}, 255, 128, 64},
        {"float, then its linear form",
         {{0x0010, floats({0.2f, 0.4f, 0.6f})}, {0x0013, floats({0.1f, 0.3f, 0.9f})}},
         26,
         77,
         230},
        {"24-bit, then float",
         {{0x0011, {1, 2, 3}}, {0x0013, floats({0.0f, 1.0f, 0.5f})}},
         0,
         255,
         128},
        {"floats out of range", {{0x0010, floats({2.0f, -1.0f, NAN})}}, 255, 0, 0},
        {"another chunk first", {{0x0030, u16s({75})}, {0x0011, {7, 8, 9}}}, 7, 8, 9},
        {"three colours: the second",
         {{0x0011, {1, 1, 1}}, {0x0011, {2, 3, 4}}, {0x0011, {5, 5, 5}}},
         2,
         3,
         4},
    };
    for (const Case &c : cases) {
        // The chunk after the diffuse one is still read in place.
        Loaded l(file_of(
            {{0xAFFF, {}, {{0xA000, name("m")}, Chunk{0xA020, {}, c.kids}, {0xA081, {}}}}}));
        ASSERT_EQ(l.scene.num_materials, 1) << c.what;
        const MATERIAL *m = l.scene.materials[0];
        EXPECT_EQ(m->colour.r, c.r) << c.what;
        EXPECT_EQ(m->colour.g, c.g) << c.what;
        EXPECT_EQ(m->colour.b, c.b) << c.what;
        EXPECT_EQ(m->two_sided, 1) << c.what;
    }
}

// Material settings go to the last material read. Here there is none yet, so they have to be
// dropped without creating one, and the walk must go on to reach the mesh.
TEST(Load3ds, MaterialChunksBeforeAnyMaterialAreIgnored) {
    Loaded l(file_of(
        {{0xAFFF, {}, {{0xA081, {}}, {0xA100, u16s({1})}, {0xA020, {}, {{0x0011, {1, 2, 3}}}}}},
         triangle("m")}));
    EXPECT_EQ(l.scene.num_materials, 0);
    EXPECT_EQ(l.scene.num_objects, 1);
}

TEST(Load3ds, UnknownChunksAreSkippedEverywhere) {
    // Nine data bytes, an odd number, so a reader that skipped by a wrong amount would land in the
    // middle of the next header.
    const Chunk junk{0x7777, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Chunk mat{0xAFFF, {}, {junk, {0xA000, name("m")}, junk, {0xA100, u16s({1})}}};
    Chunk mesh = triangle("obj");
    mesh.kids.insert(mesh.kids.begin(), junk);
    // After the insert above, kids[0] is the unknown chunk and the mesh chunk is the last one,
    // hence back(). This puts a second unknown chunk ahead of the vertex list.
    mesh.kids.back().kids.insert(mesh.kids.back().kids.begin(), junk);
    Bytes bytes =
        file_of({junk, mat, mesh, junk},
                {junk, segment(5, 50), node(0xB002, "obj", {junk, track({{5, 0, {1, 2, 3}}})})});
    Loaded l(bytes);
    ASSERT_EQ(l.scene.num_materials, 1);
    EXPECT_EQ(l.scene.materials[0]->type, 3);
    ASSERT_EQ(l.scene.num_objects, 1);
    EXPECT_EQ(l.scene.objects[0]->num_faces, 1);
    EXPECT_EQ(l.scene.keyframer->start_frame, 5);
    EXPECT_EQ(l.scene.keyframer->end_frame, 50);
    EXPECT_EQ(l.scene.objects[0]->pos_track->num_keys, 1);
}

TEST(Load3ds, KeyframerTracks) {
    Loaded l(file_of(
        {triangle("box"), camera("cam", {0, 0, 0}, {0, 10, 0}, 50)},
        {segment(0, 100),
         node(0xB002, "box",
              {track({{0, 0x0003, {0, 10, 20}}, {10, 0x001F, {10, 10, 20}}, {20, 0, {20, 10, 20}}}),
               track({{0, 0, {9, 9, 9}}}, 0xB021)}),
         node(0xB003, "cam", {track({{0, 0, {1, 2, 3}}})}),
         node(0xB004, "cam", {track({{0, 0, {4, 5, 6}}, {30, 0x0008, {7, 8, 9}}})})}));
    // The three keys carry two, five and no extra floats. Reading the wrong number of extras for
    // one key would shift the frame and position of the next, so the later keys check the sizes of
    // the earlier ones.
    const TRACK *t = l.scene.objects[0]->pos_track;
    ASSERT_EQ(t->num_keys, 3);
    EXPECT_EQ(t->track_flags, 0x40);
    EXPECT_EQ(t->keys[0].spline_flags, 3);
    EXPECT_EQ(t->keys[1].spline_flags, 0x1F);
    for (int i = 0; i < 3; ++i) {
        // The file holds 0.75 for the extras that are present. They are read past and not kept, so
        // every key shows zero whatever its flags say.
        EXPECT_EQ(t->keys[i].tension, 0.0f);
        EXPECT_EQ(t->keys[i].continuity, 0.0f);
        EXPECT_EQ(t->keys[i].ease_from, 0.0f);
    }
    EXPECT_EQ(t->keys[0].value.x, 0.0f);
    EXPECT_EQ(t->keys[0].value.y, -20.0f);
    EXPECT_EQ(t->keys[0].value.z, -10.0f);
    EXPECT_EQ(t->keys[2].frame, 20);
    // Tangents are worked out after loading. The x values are 0, 10, 20, so the middle key gets
    // (20 - 0) / 2 = 10, and the first key leaves with the step to the next, 10 - 0 = 10.
    EXPECT_FLOAT_EQ(t->keys[1].in_tangent[0], 10.0f); // prepared
    EXPECT_FLOAT_EQ(t->keys[0].out_tangent[0], 10.0f);
    // The rotation track is not read into any track of the object.
    EXPECT_EQ(l.scene.objects[0]->rot_track->num_keys, 0);
    const CAMERA *c = l.scene.cameras[0];
    // Two nodes share the name "cam". The chunk id tells them apart: 0xB003 fills the position
    // track and 0xB004 the target track of the same camera.
    ASSERT_EQ(c->pos_track->num_keys, 1);
    EXPECT_EQ(c->pos_track->keys[0].value.y, -3.0f);
    ASSERT_EQ(c->target_track->num_keys, 2);
    EXPECT_EQ(c->target_track->keys[1].frame, 30);
    EXPECT_EQ(c->target_track->keys[1].value.z, -8.0f);
    EXPECT_EQ(l.scene.keyframer->end_frame, 100);
    EXPECT_EQ(l.scene.keyframer->loop, 1);
}

TEST(Load3ds, TrackBeforeNodeHeaderIsSkipped) {
    Chunk n = node(0xB002, "box", {});
    // Puts the track at the very front of the node, ahead of the header. No owner is known at that
    // point, so its key must not reach the box, even though the header names it later.
    n.kids.insert(n.kids.begin(), track({{0, 0, {1, 1, 1}}}));
    Loaded l(file_of({triangle("box")}, {n}));
    EXPECT_EQ(l.scene.objects[0]->pos_track->num_keys, 0);
}

TEST(Load3ds, NodesWithoutAnOwnerAreSkippedWithAWarning) {
    const std::string path = temp_dir() + "/dummy.3ds";
    const Bytes bytes =
        file_of({triangle("box"), camera("cam", {0, 0, 0}, {0, 10, 0}, 50)},
                {node(0xB002, "$$$DUMMY", {track({{0, 0, {1, 1, 1}}})}),
                 node(0xB002, "cam", {track({{0, 0, {1, 1, 1}}})}), // a camera is no object
                 node(0xB004, "box", {track({{0, 0, {1, 1, 1}}})}), // an object is no camera
                 node(0xB002, "box", {track({{0, 0, {5, 6, 7}}})})});
    write_file(path, std::string(bytes.begin(), bytes.end()));
    // The hook lambda captures nothing, so the list it fills needs static storage. A static list
    // outlives one run of the test, which is why it is cleared before use.
    static std::vector<std::string> warnings;
    warnings.clear();
    set_load_warning_hook([](const char *m) { warnings.push_back(m); });
    SCENE s;
    load_scene_file(&s, path.c_str());
    // Takes the hook out again, so that later loads in this process do not add to the list.
    set_load_warning_hook(nullptr);
    // Three of the four nodes have no owner of the right kind, and each gives one warning in file
    // order. A name is looked up among objects or among cameras depending on the node id, not in
    // both.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("$$$DUMMY"), std::string::npos);
    EXPECT_NE(warnings[1].find("cam"), std::string::npos);
    EXPECT_NE(warnings[2].find("box"), std::string::npos);
    // The skipped nodes do not stop the walk: the last node still finds its box, and (5, 6, 7)
    // gives y = -7.
    ASSERT_EQ(s.objects[0]->pos_track->num_keys, 1);
    EXPECT_EQ(s.objects[0]->pos_track->keys[0].value.y, -7.0f);
    EXPECT_EQ(s.cameras[0]->pos_track->num_keys, 0);
    EXPECT_EQ(s.cameras[0]->target_track->num_keys, 0);
}

TEST(Load3ds, RefusedFiles) {
    // Serialised without the main chunk around it. The chunk is well formed, so the refusal rests
    // on the first id alone.
    Bytes not3ds = serialise(Chunk{0x3D3D, {}, {triangle("m")}});
    Bytes text = {'n', 'o', 't', ' ', 'a', ' ', '3', 'd', 's', ' ', 'f', 'i', 'l', 'e', '\n'};
    Bytes tiny = {0x4D, 0x4D, 6, 0};
    Bytes empty;
    struct Case {
        const char *what;
        Bytes bytes;
        const char *message;
    };
    const Case cases[] = {
        {"starts with mesh data", not3ds, "This doesn't seems to be a .3ds file.\n"},
        {"text", text, "This doesn't seems to be a .3ds file.\n"},
        {"header cut short", tiny, kBadRead},
        {"empty", empty, kBadRead},
        // Too short for a whole header: a short read before any judgement
        // of the id.
        {"two bytes of mesh data", Bytes{0x3D, 0x3D}, kBadRead},
        {"five bytes of text", Bytes{'n', 'o', 't', ' ', 'a'}, kBadRead},
        {"five bytes with the main id", Bytes{0x4D, 0x4D, 6, 0, 0}, kBadRead},
    };
    for (const Case &c : cases) {
        const ProcessResult r = load_in_child(c.bytes);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, engine_message(c.message)) << c.what;
    }
    const ProcessResult r = run_in_child([] {
        SCENE s;
        load_scene_file(&s, (temp_dir() + "/no such file.3ds").c_str());
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, engine_message("Could not open file.\n"));
}

TEST(Load3ds, DamagedFilesEndWithAClearError) {
    // Takes the chunk by value, so the shared good chunks stay undamaged for the other cases.
    auto with_length = [](Chunk c, long length) {
        c.length = length;
        return c;
    };
    const Chunk mesh_ok = triangle("m");
    const Bytes good = file_of({mesh_ok});
    Bytes main_too_long = good;
    // Byte 2 is the low byte of the main chunk's length, right after the id. The file is 96 bytes
    // long, so the field now says 97, one byte past the end.
    main_too_long[2] = uint8_t(main_too_long[2] + 1);
    Bytes cut = good;
    // Drops the last five bytes while the main length still claims the full size.
    cut.resize(cut.size() - 5);
    // The vertex list claims more vertices than the file holds.
    Chunk short_vertices =
        named("m", {{0x4100, {}, {with_length(vertex_list({{0, 0, 0}}), 6 + 2 + 12)}}});
    // Changes the low byte of the vertex count from 1 to 200. That asks for 2400 bytes, and the
    // file ends long before, so this shows up as a failed read and not as a bad chunk length.
    short_vertices.kids[0].kids[0].data[0] = 200;
    // With three vertices the valid indices are 0 to 2, so 3 is the first bad one.
    Chunk bad_face =
        named("m", {{0x4100,
                     {},
                     {vertex_list({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), face_list({{0, 1, 3, 0}})}}});
    // The track is the node's last sub-chunk. Its key count sits in data bytes 10 to 13, low byte
    // first, so byte 13 is the top one. The count must be refused before space for that many keys
    // is set aside.
    Chunk keys_too_many = node(0xB002, "m", {track({{0, 0, {1, 1, 1}}})});
    // Key count 0x10000000 in a chunk that holds one key.
    keys_too_many.kids.back().data[10 + 3] = 0x10;
    struct Case {
        const char *what;
        Bytes bytes;
        const char *message;
    };
    // A length below six cannot even cover the chunk's own header. Zero would leave a reader at
    // the same place for good, and 5 is the largest such value, so both ends of that range are
    // tried.
    const Case cases[] = {
        {"zero length", file_of({with_length(Chunk{0x7777, {}}, 0), mesh_ok}), kBadLength},
        {"length 5", file_of({mesh_ok, with_length(Chunk{0x7777, {}}, 5)}), kBadLength},
        {"past its container",
         file_of({named("m", {with_length(Chunk{0x4100, {}, {}}, 100)}), mesh_ok}), kBadLength},
        {"main chunk past the file", main_too_long, kBadLength},
        {"file cut short", cut, kBadLength},
        {"vertices beyond the file", file_of({short_vertices}), kBadRead},
        {"face index past the vertices", file_of({bad_face}),
         "A 3d object has a face with a bad vertex index.\n"},
        {"key count the chunk cannot hold", file_of({mesh_ok}, {keys_too_many}), kBadLength},
        {"keyframer chunk past mesh data", file_of({mesh_ok}, {with_length(segment(0, 1), 1000)}),
         kBadLength},
    };
    for (const Case &c : cases) {
        const ProcessResult r = load_in_child(c.bytes);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, engine_message(c.message)) << c.what;
    }
}

TEST(Load3ds, FromALibraryMember) {
    struct Member {
        std::string name;
        Bytes bytes;
    };
    // The member's chunks may not reach into the next member, even though
    // the library file goes on.
    Bytes long_main = file_of({triangle("x")});
    // Stretches the main chunk four bytes past its member. The "tail" member supplies real bytes
    // there, so a plain read would succeed, and the error has to come from checking against the
    // member's size.
    long_main[2] = uint8_t(long_main[2] + 4);
    const std::vector<Member> members = {
        {"first.3ds", file_of({triangle("a"), triangle("b")})},
        {"second.3ds", file_of({camera("c", {1, 2, 3}, {0, 0, 0}, 50)}, {segment(3, 30)})},
        {"long.3ds", long_main},
        {"tail", Bytes(16, 0)},
    };
    Bytes lib;
    std::string error;
    ASSERT_TRUE(library_build(members, lib, &error)) << error;
    // The library keeps its path in 20 characters: open it by a short
    // relative path from its own folder.
    const std::string dir = temp_dir();
    write_file(dir + "/lib.sex", std::string(lib.begin(), lib.end()));
    // The working folder belongs to the whole process, so the old one is saved here and put back
    // at the end for the tests that follow.
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const char *path = "lib.sex";

    LIBRARY library;
    library_open(library, path);
    SCENE one, two;
    // The second member is loaded before the first, so each load has to find its own member and
    // cannot count on where the previous one stopped.
    load_scene(&two, "second.3ds", library);
    load_scene(&one, "first.3ds", library);
    library_close(library);
    // These checks run after the library is closed, so the scenes may not depend on it any more.
    // Each scene holds just its own member's content: no camera in one, no object in the other.
    ASSERT_EQ(one.num_objects, 2);
    EXPECT_STREQ(one.objects[1]->name, "b");
    EXPECT_EQ(one.num_cameras, 0);
    ASSERT_EQ(two.num_cameras, 1);
    EXPECT_EQ(two.cameras[0]->position.y, -3.0f);
    EXPECT_EQ(two.keyframer->start_frame, 3);
    EXPECT_EQ(two.num_objects, 0);

    // The child opens the library for itself, as the one above is closed. It uses the same
    // relative path, so the folder may not be changed back until it has run.
    const ProcessResult r = run_in_child([&] {
        LIBRARY lib2;
        library_open(lib2, path);
        SCENE s;
        load_scene(&s, "long.3ds", lib2);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, engine_message(kBadLength));
    ASSERT_EQ(chdir(old_cwd), 0);
}

TEST(Dump3ds, LightsWarningsAndNames) {
    // A quote, a backslash, a control character and a byte above 127: each needs care in JSON
    // text. The name is under fifteen characters, so it is not cut and must come back byte for
    // byte.
    const std::string odd = "q\"b\\s\x01\xE9";
    const Bytes bytes = file_of(
        {triangle(odd), named("lamp", {{0x4600, floats({1, 2, 3}), {{0x0011, {10, 20, 30}}}}}),
         named("spot", {{0x4600,
                         floats({1, 2, 3}),
                         {{0x0011, {200, 100, 50}}, {0x4610, floats({4, 5, 6, 22.5f, 45.0f})}}}})},
        {segment(2, 40), node(0xB002, "$$$DUMMY", {track({{0, 0, {1, 1, 1}}})}),
         node(0xB002, odd, {track({{0, 0, {1, 2, 3}}, {40, 0, {4, 5, 6}}})})});
    const std::string path = temp_dir() + "/lights.3ds";
    write_file(path, std::string(bytes.begin(), bytes.end()));
    const ProcessResult r = run_program({bin_path("velmora-kit"), "dump3ds", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // Warnings go to standard error. Standard output has to stay pure JSON, because the whole of
    // it is parsed below.
    EXPECT_NE(r.err.find("warning: "), std::string::npos);
    EXPECT_NE(r.err.find("$$$DUMMY"), std::string::npos);
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(json_parse(r.out, doc, &error)) << error << "\n" << r.out;
    EXPECT_EQ(doc["objects"][0]["name"].text, odd);
    // The triangle has no material group, so its one face is listed in a group with an empty
    // material name.
    EXPECT_EQ(doc["objects"][0]["groups"][0]["material"].text, "");
    EXPECT_EQ(doc["objects"][0]["groups"][0]["faces"].number, 1);
    EXPECT_FALSE(doc["objects"][0]["has_uv"].boolean);
    const JsonValue &omni = doc["omnis"][0];
    // The comparison covers the order of the keys as well as their names, so adding or moving a
    // field in the dump fails here.
    EXPECT_EQ(omni.keys, (std::vector<std::string>{"name", "position", "colour"}));
    EXPECT_EQ(omni["name"].text, "lamp");
    EXPECT_EQ(omni["position"][1].number, -3.0);
    EXPECT_EQ(omni["colour"][0].number, 10);
    EXPECT_EQ(omni["colour"][2].number, 30);
    const JsonValue &spot = doc["spots"][0];
    EXPECT_EQ(spot.keys, (std::vector<std::string>{"name", "position", "target", "colour",
                                                   "hotspot", "falloff"}));
    EXPECT_EQ(spot["target"][1].number, -6.0);
    EXPECT_EQ(spot["colour"][0].number, 200);
    EXPECT_EQ(spot["hotspot"].number, 22.5);
    EXPECT_EQ(spot["falloff"].number, 45.0);
    EXPECT_EQ(doc["keyframer"]["start"].number, 2);
    EXPECT_EQ(doc["keyframer"]["end"].number, 40);
    // The node without an owner leaves no entry, so the single track belongs to the triangle.
    ASSERT_EQ(doc["tracks"].items.size(), 1u);
    const JsonValue &t = doc["tracks"][0];
    EXPECT_EQ(t["owner"].text, odd);
    EXPECT_EQ(t["kind"].text, "object");
    EXPECT_EQ(t["keys"].number, 2);
    EXPECT_EQ(t["last"]["frame"].number, 40);
    // Dumped values are in the engine's axes: the last key (4, 5, 6) appears as (4, -6, -5).
    EXPECT_EQ(t["last"]["value"][1].number, -6.0);
    EXPECT_EQ(t["last"]["value"][2].number, -5.0);
}

TEST(Dump3ds, RefusedFilesEndAsInTheDemo) {
    const std::string missing_path = temp_dir() + "/none.3ds";
    const ProcessResult missing = run_program({bin_path("velmora-kit"), "dump3ds", missing_path});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    // The tool names itself and the path and writes to standard error, without the banner the
    // engine uses. Standard output stays empty, so a caller does not get half a document.
    EXPECT_EQ(missing.err, "velmora-kit dump3ds: " + missing_path + ": Could not open file.\n");
    Chunk bad = triangle("m");
    // In the face list, bytes 0 and 1 are the count and each index takes two bytes, so byte 6 is
    // the low byte of the third index.
    bad.kids[0].kids[1].data[6] = 9; // vertex index 9 of 3
    const std::string path = temp_dir() + "/bad.3ds";
    const Bytes bytes = file_of({bad});
    write_file(path, std::string(bytes.begin(), bytes.end()));
    const ProcessResult r = run_program({bin_path("velmora-kit"), "dump3ds", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-kit dump3ds: " + path +
                         ": A 3d object has a face with a bad vertex index.\n");
    // Without a path the tool ends with status 2, which sets wrong usage apart from status 1 for a
    // file it could not load.
    const ProcessResult usage = run_program({bin_path("velmora-kit"), "dump3ds"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
}
