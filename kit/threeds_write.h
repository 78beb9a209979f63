// A 3D Studio (.3ds) writer for the kit's scenes: meshes with material groups
// and texture vertices, materials, cameras, omni lights and spots, and a
// keyframer with object, camera and target nodes carrying position tracks.
// Everything is given in file axes (z up); the engine's reader turns file
// (x, y, z) into its own world (x, -z, -y).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Vec3f {
    float x, y, z;
};

struct TdsFaceGroup {
    std::string material;
    std::vector<uint16_t> faces; // indices into the mesh's face list
};

struct TdsMesh {
    std::string name;
    std::vector<Vec3f> vertices;
    std::vector<uint16_t>
        faces; // three vertex indices per face, counter-clockwise seen from outside
    std::vector<uint16_t> edge_flags; // one per face: 4 a-b, 2 b-c, 1 c-a visible
    std::vector<TdsFaceGroup> groups;
    std::vector<float> uv; // empty, or two floats per vertex
    size_t num_faces() const { return faces.size() / 3; }
};

enum TdsShading : uint16_t {
    TDS_WIRE = 0,
    TDS_FLAT = 1,
    TDS_GOURAUD = 2,
    TDS_PHONG = 3,
    TDS_METAL = 4
};

struct TdsMaterial {
    std::string name;
    uint8_t r = 200, g = 200, b = 200;
    TdsShading shading = TDS_FLAT;
    bool two_sided = false;
    bool additive = false;
    bool wireframe = false;
    // A texture map's file name, or empty. A material with one is textured
    // (the engine draws it only where the show gives it a texture).
    std::string texture;
};

struct TdsCamera {
    std::string name;
    Vec3f position, target;
    float bank = 0.0f;
    float lens = 50.0f; // millimetres
};

struct TdsLight {
    std::string name;
    Vec3f position;
    float r = 1.0f, g = 1.0f, b = 1.0f; // 0..1
    bool spot = false;
    Vec3f target{0, 0, 0};
    float hotspot = 30.0f, falloff = 45.0f;
};

struct TdsKey {
    uint32_t frame;
    Vec3f value;
};

enum TdsNodeKind { TDS_OBJECT_NODE, TDS_CAMERA_NODE, TDS_TARGET_NODE };

struct TdsNode {
    TdsNodeKind kind;
    std::string name; // the mesh or camera it animates
    std::vector<TdsKey> position;
};

struct TdsScene {
    std::vector<TdsMaterial> materials;
    std::vector<TdsMesh> meshes;
    std::vector<TdsCamera> cameras;
    std::vector<TdsLight> lights;
    uint32_t start_frame = 0, end_frame = 100;
    std::vector<TdsNode> nodes; // written only when not empty
};

// Serialises a scene. Names longer than 10 characters are kept whole (the
// reader keeps 15); counts must fit 16 bits (checked, throws std::length_error).
std::vector<uint8_t> write_3ds(const TdsScene &scene);
