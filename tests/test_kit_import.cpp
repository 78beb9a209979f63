// velmora-kit import, run as the program on small models written here in
// three of the formats it reads (OBJ with MTL, glTF with an animation, ASCII
// STL): what comes back through dump3ds, and an animated model drawn by
// render3ds at several frames.
#include "platform/png.h"
#include "tests/support/process.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ProcessResult kit(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {bin_path("velmora-kit")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

bool import_built() {
    const ProcessResult r = kit({"import", "/nonexistent.obj", "/nonexistent.3ds"});
    return r.err.find("built without libassimp") == std::string::npos;
}

std::string base64(const std::vector<uint8_t> &in) {
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < in.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}

void put_floats(std::vector<uint8_t> &b, std::initializer_list<float> fs) {
    for (float f : fs) {
        uint8_t raw[4];
        std::memcpy(raw, &f, 4);
        b.insert(b.end(), raw, raw + 4);
    }
}

// A triangle that moves 10 units along +x in one second, seen by a camera
// 30 units in front of it.
std::string moving_triangle_gltf() {
    std::vector<uint8_t> b;
    put_floats(b, {-3, -3, 0, 3, -3, 0, 0, 3, 0}); // positions, 36 bytes
    put_floats(b, {0, 1});                         // key times, 8 bytes
    put_floats(b, {0, 0, 0, 10, 0, 0});            // translations, 24 bytes
    return R"({"asset": {"version": "2.0"}, "scene": 0,
 "scenes": [{"nodes": [0, 1]}],
 "nodes": [{"name": "tri", "mesh": 0}, {"name": "eye", "camera": 0, "translation": [0, 0, 30]}],
 "cameras": [{"type": "perspective", "perspective": {"yfov": 0.8, "znear": 0.1, "aspectRatio": 1.33}}],
 "materials": [{"name": "green", "pbrMetallicRoughness": {"baseColorFactor": [0.1, 0.9, 0.2, 1]}}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
 "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
                 "samplers": [{"input": 1, "output": 2}]}],
 "buffers": [{"byteLength": 68, "uri": "data:application/octet-stream;base64,)" +
           base64(b) + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                 {"buffer": 0, "byteOffset": 36, "byteLength": 8},
                 {"buffer": 0, "byteOffset": 44, "byteLength": 24}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                "min": [-3, -3, 0], "max": [3, 3, 0]},
               {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR",
                "min": [0], "max": [1]},
               {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC3"}]})";
}

// The mean column of the pixels that are not black, or -1.
double lit_column(const std::string &png) {
    PngImage img;
    std::string error;
    EXPECT_TRUE(read_png_rgb(png, img, &error)) << error;
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t *p = &img.pixels[(size_t(y) * img.width + x) * 3];
            if (p[0] | p[1] | p[2]) {
                sum += x;
                ++n;
            }
        }
    return n ? sum / double(n) : -1.0;
}

TEST(KitImport, ObjWithMaterialComesBackAsAScene) {
    if (!import_built()) GTEST_SKIP() << "velmora-kit was built without libassimp";
    const std::string dir = temp_dir();
    write_file(dir + "/box.obj", "mtllib box.mtl\no box\n"
                                 "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                                 "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                                 "usemtl red\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\n"
                                 "f 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    write_file(dir + "/box.mtl", "newmtl red\nKd 1.0 0.2 0.1\nmap_Kd wood.png\n");
    const ProcessResult r = kit({"import", dir + "/box.obj", dir + "/box.3ds", "--size", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // What 3DS cannot hold here is said, not dropped silently.
    EXPECT_NE(r.err.find("texture map(s) left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no camera in the model"), std::string::npos) << r.err;
    const ProcessResult d = kit({"dump3ds", dir + "/box.3ds"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find(R"("name": "box", "vertices": 8, "faces": 12)"), std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find(R"({"name": "red", "type": 2, "colour": [255, 51, 26])"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find(R"("groups": [{"material": "red", "faces": 12}])"), std::string::npos);
    // The box stands up: the model's y (up) is the file's z, the engine's -y.
    EXPECT_NE(d.out.find(R"("first_vertices": [[1, 1, -1])"), std::string::npos) << d.out;
    // --keep-textures writes the map: the material becomes textured (type 4).
    ASSERT_EQ(kit({"import", dir + "/box.obj", dir + "/tex.3ds", "--keep-textures"}).status, 0);
    EXPECT_NE(kit({"dump3ds", dir + "/tex.3ds"}).out.find(R"("name": "red", "type": 4)"),
              std::string::npos);
}

TEST(KitImport, StlTriangleComesBack) {
    if (!import_built()) GTEST_SKIP() << "velmora-kit was built without libassimp";
    const std::string dir = temp_dir();
    write_file(dir + "/t.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                               "vertex 4 0 0\nvertex 0 4 0\nendloop\nendfacet\nendsolid t\n");
    const ProcessResult r = kit({"import", dir + "/t.stl", dir + "/t.3ds"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult d = kit({"dump3ds", dir + "/t.3ds"});
    EXPECT_NE(d.out.find(R"("vertices": 3, "faces": 1)"), std::string::npos) << d.out;
    // Scaled to the show's size: the 4-unit triangle is 300 units across.
    EXPECT_NE(d.out.find(R"([-300, -0, 0])"), std::string::npos) << d.out;
    EXPECT_EQ(kit({"import", dir + "/missing.stl", dir + "/m.3ds"}).status, 1);
}

TEST(KitImport, GltfAnimationMovesAlongItsKeys) {
    if (!import_built()) GTEST_SKIP() << "velmora-kit was built without libassimp";
    const std::string dir = temp_dir();
    write_file(dir + "/tri.gltf", moving_triangle_gltf());
    const ProcessResult r = kit({"import", dir + "/tri.gltf", dir + "/tri.3ds", "--fps", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult d = kit({"dump3ds", dir + "/tri.3ds"});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find(R"("keyframer": {"start": 0, "end": 30})"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find(R"("owner": "tri", "kind": "object", "keys": 2)"), std::string::npos)
        << d.out;
    // Drawn at frames 0, 10 and 20 the triangle moves to the right (as +x
    // does in the model's own viewer), by about as much each time.
    double at[3];
    for (int k = 0; k < 3; ++k) {
        const std::string png = dir + "/f" + std::to_string(k) + ".png";
        const ProcessResult p =
            kit({"render3ds", dir + "/tri.3ds", png, "--frame", std::to_string(10 * k)});
        ASSERT_EQ(p.status, 0) << p.err;
        at[k] = lit_column(png);
        ASSERT_GT(at[k], 0) << "nothing drawn at frame " << 10 * k;
    }
    EXPECT_NEAR(at[0], 200.0, 5.0) << "the camera looks at the triangle's start";
    EXPECT_GT(at[1] - at[0], 15.0);
    EXPECT_GT(at[2] - at[1], 15.0);
    EXPECT_NEAR(at[2] - at[1], at[1] - at[0], 0.3 * (at[2] - at[0]));
}

} // namespace
