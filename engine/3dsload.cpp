#include "engine/3dsload.h"

#include "engine/anim.h"
#include "engine/error.h"
#include "engine/library.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

load_warning_hook g_warning_hook = nullptr;

// The reader's state for one file. `end` is the absolute stream position
// just past the file's last byte: no chunk may run beyond it.
struct LOADER {
    FILE *stream;
    SCENE *scene;
    long end;
};

struct CHUNK {
    unsigned id;
    long start;
    long end;
};

// ---------------------------------------------------------------------------
// Reading primitives; each is fatal on failure.

void read_bytes(LOADER &L, void *dst, size_t n) {
    if (n != 0 && std::fread(dst, 1, n, L.stream) != n) engine_error(0x102);
}

long tell(LOADER &L) {
    const long pos = std::ftell(L.stream);
    if (pos < 0) engine_error(0x102);
    return pos;
}

void seek(LOADER &L, long pos) {
    if (std::fseek(L.stream, pos, SEEK_SET) != 0) engine_error(0x104);
}

unsigned read_u8(LOADER &L) {
    uint8_t b;
    read_bytes(L, &b, 1);
    return b;
}

unsigned read_u16(LOADER &L) {
    uint8_t b[2];
    read_bytes(L, b, 2);
    return unsigned(b[0]) | unsigned(b[1]) << 8;
}

uint32_t read_u32(LOADER &L) {
    uint8_t b[4];
    read_bytes(L, b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float read_float(LOADER &L) {
    const uint32_t bits = read_u32(L);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A position from the file, with the axis change (x, y, z) -> (x, -z, -y).
VEC4 read_position(LOADER &L) {
    const float x = read_float(L);
    const float y = read_float(L);
    const float z = read_float(L);
    return VEC4{x, -z, -y, 0.0f};
}

// Bytes up to and including a NUL, one at a time; at most 15 are kept.
void read_name(LOADER &L, char *name) {
    int kept = 0;
    for (;;) {
        const unsigned c = read_u8(L);
        if (c == 0) break;
        if (kept < NAME_SIZE - 1) name[kept++] = char(c);
    }
    name[kept] = '\0';
}

// A chunk header at the current position. The chunk must hold at least its
// header and end inside its container (which itself ends inside the file).
CHUNK read_chunk(LOADER &L, long container_end) {
    CHUNK c;
    c.start = tell(L);
    c.id = read_u16(L);
    const uint32_t length = read_u32(L);
    if (length < 6 || long(length) > container_end - c.start) engine_error(0x203);
    c.end = c.start + long(length);
    return c;
}

void skip(LOADER &L, const CHUNK &c) { seek(L, c.end); }

// Walks the sub-chunks of a container from the current position to its end.
// Each header is handed to `handle`, which reads what it uses and returns
// true, or returns false to have the chunk skipped by its length.
template <class HANDLER> void walk(LOADER &L, const CHUNK &container, HANDLER &&handle) {
    while (tell(L) < container.end) {
        const CHUNK c = read_chunk(L, container.end);
        if (!handle(c)) skip(L, c);
    }
}

// Truncation toward zero; values outside int (and NaN) saturate instead of
// being undefined.
int trunc_to_int(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return int(f);
}

// The low 8 bits of trunc(f), for texture coordinates and float colours.
uint8_t low_byte_of_trunc(float f) {
    if (!(f == f) || std::fabs(f) >= 9.2e18f) return 0;
    return uint8_t(uint64_t(int64_t(f)) & 0xFF);
}

// A float colour component as a byte: times 255, rounded to the nearest,
// kept within 0..255 (NaN gives 0).
uint8_t colour_byte(float f) {
    const float v = f * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(std::lround(v));
}

// A colour chunk of a material: 24-bit (0x0011, 0x0012) or float (0x0010,
// 0x0013). False for any other chunk, or one too short for its colour.
bool read_colour(LOADER &L, const CHUNK &c, RGBA &colour) {
    const long data = c.end - c.start - 6;
    uint8_t r, g, b;
    if ((c.id == 0x0011 || c.id == 0x0012) && data >= 3) {
        r = uint8_t(read_u8(L));
        g = uint8_t(read_u8(L));
        b = uint8_t(read_u8(L));
    } else if ((c.id == 0x0010 || c.id == 0x0013) && data >= 12) {
        r = colour_byte(read_float(L));
        g = colour_byte(read_float(L));
        b = colour_byte(read_float(L));
    } else {
        return false;
    }
    colour = RGBA{b, g, r, 0};
    return true;
}

void warn(const std::string &message) {
    if (g_warning_hook) g_warning_hook(message.c_str());
}

// ---------------------------------------------------------------------------
// Meshes

void read_vertices(LOADER &L, OBJECT *o) {
    const unsigned count = read_u16(L);
    delete[] o->vertices;
    o->num_vertices = int(count);
    o->vertices = new VERTEX[count]();
    for (unsigned i = 0; i < count; ++i) o->vertices[i].pos = read_position(L);
}

// Only the fixed part; the sub-chunks (material groups, smoothing) are met at
// the mesh level.
void read_faces(LOADER &L, OBJECT *o) {
    const unsigned count = read_u16(L);
    delete[] o->faces;
    o->num_faces = int(count);
    o->faces = new FACE[count];
    for (unsigned i = 0; i < count; ++i) {
        FACE &f = o->faces[i];
        f.a = int(read_u16(L));
        f.b = int(read_u16(L));
        f.c = int(read_u16(L));
        f.edge_flags = uint16_t(read_u16(L));
    }
}

void read_material_group(LOADER &L, OBJECT *o) {
    char name[NAME_SIZE];
    read_name(L, name);
    const unsigned count = read_u16(L);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = read_u16(L);
        if (index < unsigned(o->num_faces)) copy_name(o->faces[index].material_name, name);
    }
}

void read_texture_vertices(LOADER &L, OBJECT *o) {
    const unsigned count = read_u16(L);
    const unsigned used = count < unsigned(o->num_vertices) ? count : unsigned(o->num_vertices);
    for (unsigned i = 0; i < used; ++i) {
        const float u = read_float(L);
        const float v = read_float(L);
        o->vertices[i].u = low_byte_of_trunc(u * 256.0f);
        o->vertices[i].v = low_byte_of_trunc(v * 256.0f);
    }
    if (count > used) seek(L, tell(L) + long(count - used) * 8);
    o->has_uv = 1;
}

void read_mesh(LOADER &L, const CHUNK &mesh, OBJECT *o) {
    walk(L, mesh, [&](const CHUNK &c) {
        switch (c.id) {
        case 0x4110:
            read_vertices(L, o);
            return true;
        case 0x4120:
            read_faces(L, o);
            return true;
        case 0x4130:
            read_material_group(L, o);
            return true;
        case 0x4140:
            read_texture_vertices(L, o);
            return true;
        default:
            return false;
        }
    });
}

// ---------------------------------------------------------------------------
// Cameras and lights

// Only the fixed part; the camera's sub-chunks are skipped by the named
// object's walk.
void read_camera(LOADER &L, const char *name) {
    VEC4 pos = read_position(L);
    VEC4 target = read_position(L);
    read_float(L); // bank angle, not used
    const float lens = read_float(L);
    int persp = trunc_to_int(256.0f - 2400.0f / lens);
    if (persp < 50) persp = 50;
    if (persp > 512) persp = 512;
    add_camera(L.scene, name, trunc_to_int(pos.x), trunc_to_int(pos.y), trunc_to_int(pos.z),
               trunc_to_int(target.x), trunc_to_int(target.y), trunc_to_int(target.z), persp);
}

void read_light(LOADER &L, const CHUNK &light, const char *name) {
    const VEC4 pos = read_position(L);
    unsigned r = 0, g = 0, b = 0;
    bool spot = false;
    VEC4 target{0.0f, 0.0f, 0.0f, 0.0f};
    float hotspot = 0.0f, falloff = 0.0f;
    walk(L, light, [&](const CHUNK &c) {
        switch (c.id) {
        case 0x0010:
            r = low_byte_of_trunc(read_float(L) * 255.0f);
            g = low_byte_of_trunc(read_float(L) * 255.0f);
            b = low_byte_of_trunc(read_float(L) * 255.0f);
            return true;
        case 0x0011:
            r = read_u8(L);
            g = read_u8(L);
            b = read_u8(L);
            return true;
        case 0x4610:
            // Only these 20 bytes; the spotlight's sub-chunks follow at this level.
            target = read_position(L);
            hotspot = read_float(L);
            falloff = read_float(L);
            spot = true;
            return true;
        default:
            return false;
        }
    });
    const int px = trunc_to_int(pos.x), py = trunc_to_int(pos.y), pz = trunc_to_int(pos.z);
    if (spot)
        add_spot(L.scene, name, px, py, pz, trunc_to_int(target.x), trunc_to_int(target.y),
                 trunc_to_int(target.z), int(r), int(g), int(b), hotspot, falloff);
    else
        add_omni(L.scene, name, px, py, pz, int(r), int(g), int(b), 1000.0f);
}

void read_named_object(LOADER &L, const CHUNK &named) {
    char name[NAME_SIZE];
    read_name(L, name);
    walk(L, named, [&](const CHUNK &c) {
        switch (c.id) {
        case 0x4100: {
            // Counted only once the mesh is complete. Held so that a fatal
            // hook that unwinds (a fuzzer's) does not leak it.
            std::unique_ptr<OBJECT> o(new OBJECT);
            read_mesh(L, c, o.get());
            copy_name(o->name, name);
            list_append(L.scene->objects, L.scene->num_objects, o.release());
            return true;
        }
        case 0x4600:
            read_light(L, c, name);
            return true;
        case 0x4700:
            read_camera(L, name);
            return true;
        default:
            return false;
        }
    });
}

// ---------------------------------------------------------------------------
// Materials

void read_material(LOADER &L, const CHUNK &entry) {
    SCENE *scene = L.scene;
    bool wireframe = false;
    walk(L, entry, [&](const CHUNK &c) {
        if (c.id == 0xA000) {
            char name[NAME_SIZE];
            read_name(L, name);
            add_material(scene, name);
            return true;
        }
        // Every other chunk changes the material added last; before the
        // scene has any material there is nothing to change.
        MATERIAL *m =
            scene->num_materials > 0 ? scene->materials[scene->num_materials - 1] : nullptr;
        switch (m ? c.id : 0u) {
        case 0xA020: {
            // Colour sub-chunks: writers give the colour and its gamma-
            // corrected form (the second is used), or only one.
            int colours = 0;
            walk(L, c, [&](const CHUNK &k) {
                RGBA colour;
                if (colours < 2 && read_colour(L, k, colour)) {
                    m->colour = colour;
                    ++colours;
                }
                return false; // whatever of it was not read
            });
            return true;
        }
        case 0xA081:
            m->two_sided = 1;
            return true;
        case 0xA083:
            if (m->type == MAT_METAL) m->type = MAT_ADDITIVE;
            return true;
        case 0xA085:
            m->type = MAT_WIREFRAME;
            wireframe = true;
            return true;
        case 0xA100: {
            const unsigned shading = read_u16(L);
            if (wireframe) return true;
            switch (shading) {
            case 1:
                m->type = MAT_FLAT;
                break;
            case 2:
                m->type = MAT_GOURAUD;
                break;
            case 3:
                m->type = MAT_ENVMAP;
                break;
            case 4:
                m->type = MAT_METAL;
                break;
            default:
                break;
            }
            return true;
        }
        case 0xA200:
            // The map's sub-chunks (its file name and the rest) are not read.
            m->type = MAT_TEXTURE;
            return false;
        default:
            return false;
        }
    });
}

void read_mesh_data(LOADER &L, const CHUNK &data) {
    walk(L, data, [&](const CHUNK &c) {
        switch (c.id) {
        case 0x3D3E:
            read_u32(L); // mesh version, not used
            return true;
        case 0x4000:
            read_named_object(L, c);
            return true;
        case 0xAFFF:
            read_material(L, c);
            return true;
        default:
            return false;
        }
    });
}

// ---------------------------------------------------------------------------
// Keyframer

enum NodeKind { OBJECT_NODE, CAMERA_NODE, TARGET_NODE };

// Frame, spline flags and position are 18 bytes: the least a key can take.
const long MIN_KEY_BYTES = 18;

void read_track(LOADER &L, const CHUNK &chunk, TRACK *track) {
    track->track_flags = uint16_t(read_u16(L));
    uint8_t reserved[8];
    read_bytes(L, reserved, 8);
    const uint32_t count = read_u32(L);
    // A key count that the chunk cannot hold is a damaged length.
    const long room = chunk.end - tell(L);
    if (room < 0 || count > uint64_t(room / MIN_KEY_BYTES)) engine_error(0x203);
    delete[] track->keys;
    track->num_keys = int(count);
    track->keys = new KEY[count]();
    for (uint32_t i = 0; i < count; ++i) {
        KEY &k = track->keys[i];
        k.frame = int32_t(read_u32(L));
        k.spline_flags = uint16_t(read_u16(L));
        for (int bit = 0; bit < 5; ++bit)
            if (k.spline_flags & (1u << bit)) read_float(L); // read, then discarded
        k.tension = k.continuity = k.bias = k.ease_to = k.ease_from = 0.0f;
        k.value = read_position(L);
    }
    prepare_track(track);
}

const char *node_kind_name(NodeKind kind) {
    return kind == OBJECT_NODE ? "object" : kind == CAMERA_NODE ? "camera" : "camera target";
}

void read_node(LOADER &L, const CHUNK &node, NodeKind kind) {
    SCENE *scene = L.scene;
    TRACK *track = nullptr; // the position track of the owner named by the header
    walk(L, node, [&](const CHUNK &c) {
        if (c.id == 0xB010) {
            char name[NAME_SIZE];
            read_name(L, name);
            uint8_t unused[6]; // two flag words and the parent index
            read_bytes(L, unused, 6);
            track = nullptr;
            if (kind == OBJECT_NODE) {
                for (int i = 0; i < scene->num_objects && !track; ++i)
                    if (std::strcmp(scene->objects[i]->name, name) == 0)
                        track = scene->objects[i]->pos_track;
            } else {
                for (int i = 0; i < scene->num_cameras && !track; ++i)
                    if (std::strcmp(scene->cameras[i]->name, name) == 0)
                        track = kind == CAMERA_NODE ? scene->cameras[i]->pos_track
                                                    : scene->cameras[i]->target_track;
            }
            // Nodes of dummy objects, lights and the rest own nothing here;
            // their tracks are passed over.
            if (!track)
                warn(std::string("skipped ") + node_kind_name(kind) + " node \"" + name +
                     "\": the scene has no " + (kind == OBJECT_NODE ? "object" : "camera") +
                     " of that name");
            return true;
        }
        if (c.id == 0xB020 && track) {
            read_track(L, c, track);
            return true;
        }
        return false;
    });
}

void read_keyframer(LOADER &L, const CHUNK &kf) {
    walk(L, kf, [&](const CHUNK &c) {
        switch (c.id) {
        case 0xB002:
            read_node(L, c, OBJECT_NODE);
            return true;
        case 0xB003:
            read_node(L, c, CAMERA_NODE);
            return true;
        case 0xB004:
            read_node(L, c, TARGET_NODE);
            return true;
        case 0xB008:
            L.scene->keyframer->start_frame = int(read_u32(L));
            L.scene->keyframer->end_frame = int(read_u32(L));
            return true;
        default:
            return false;
        }
    });
}

// The whole file from the stream's current position, `length` bytes long.
void read_3ds(SCENE *scene, FILE *stream, long length) {
    LOADER L{stream, scene, 0};
    L.end = tell(L) + length;
    const long start = tell(L);
    // The whole header is read before its id is judged: a file too short for
    // one is a short read, whatever its first bytes.
    if (length < 6) engine_error(0x102);
    const unsigned id = read_u16(L);
    read_u32(L);
    if (id != 0x4D4D) engine_error(0x201);
    seek(L, start);
    const CHUNK main = read_chunk(L, L.end);
    walk(L, main, [&](const CHUNK &c) {
        switch (c.id) {
        case 0x3D3D:
            read_mesh_data(L, c);
            return true;
        case 0xB000:
            read_keyframer(L, c);
            return true;
        default:
            return false;
        }
    });
}

} // namespace

void set_load_warning_hook(load_warning_hook hook) { g_warning_hook = hook; }

void load_scene_stream(SCENE *scene, FILE *stream, long length) {
    read_3ds(scene, stream, length);
    prepare_scene(scene);
}

void load_scene(SCENE *scene, const char *name, LIBRARY &library) {
    library_find(library, name);
    // The member is the file: its chunks may not run past its last byte.
    load_scene_stream(scene, library.file, long(library.member_length));
}

void load_scene_file(SCENE *scene, const char *path) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path, "rb"), std::fclose);
    if (!f) engine_error(0x101);
    if (std::fseek(f.get(), 0, SEEK_END) != 0) engine_error(0x104);
    const long length = std::ftell(f.get());
    if (length < 0) engine_error(0x104);
    if (std::fseek(f.get(), 0, SEEK_SET) != 0) engine_error(0x104);
    read_3ds(scene, f.get(), length);
    f.reset();
    prepare_scene(scene);
}
