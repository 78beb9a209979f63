/*
 * Turns a TdsScene into the bytes of a .3ds file, which is a tree of chunks nested inside one
 * another. The write_* helpers each append one branch to a shared ChunkWriter, and write_3ds calls
 * them in file order. A chunk's length is known only once its contents are out, so every begin
 * needs a matching end, and whatever is written between the two becomes part of that chunk. A
 * count that does not fit its 16-bit field throws std::length_error, and the caller then gets no
 * bytes at all.
 */
#include "kit/threeds_write.h"

#include <cstring>
#include <stdexcept>

namespace {

// Appends little-endian values and keeps a stack of open chunks whose
// lengths are patched when they close.
class ChunkWriter {
  public:
    std::vector<uint8_t> out;

    void u8(uint8_t v) { out.push_back(v); }
    // Low byte first whatever the host's byte order: 0xB010 goes out as 10 B0. The wider writers
    // are built on this one.
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void f32(float f) {
        uint32_t v;
        // Copies the bit pattern rather than converting the value, so 1.0f is stored as 00 00 80
        // 3F.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void vec(const Vec3f &p) {
        f32(p.x);
        f32(p.y);
        f32(p.z);
    }
    // The closing zero is the only mark of where the string ends; no length is written.
    void str(const std::string &s) {
        out.insert(out.end(), s.begin(), s.end());
        u8(0);
    }
    // Writes a six-byte header, the id and then a zero length that holds the place until end()
    // fills it in.
    void begin(uint16_t id) {
        open_.push_back(out.size());
        u16(id);
        u32(0);
    }
    // Closes the innermost open chunk, so one must be open. The length runs from the id and so
    // includes the header and all nested chunks: in percentage() the inner chunk is 6 + 2 = 8
    // bytes and the outer one 6 + 8 = 14.
    void end() {
        size_t start = open_.back();
        open_.pop_back();
        uint32_t len = uint32_t(out.size() - start);
        for (int i = 0; i < 4; ++i) out[start + 2 + i] = uint8_t(len >> (8 * i));
    }

  private:
    // Offsets into out rather than pointers, because out reallocates as it grows.
    std::vector<size_t> open_;
};

uint16_t count16(size_t n, const char *what) {
    // Tested before the cast, which would otherwise wrap: 65535 passes, while 65536 would be
    // written as 0.
    if (n > 0xFFFF) throw std::length_error(std::string("3ds: too many ") + what);
    return uint16_t(n);
}

void colour_bytes(ChunkWriter &w, uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    w.begin(id);
    w.u8(r);
    w.u8(g);
    w.u8(b);
    w.end();
}

// A material colour chunk: the colour as 24-bit bytes, then its gamma-corrected
// twin (the same bytes here), as 3D Studio writes them.
void material_colour(ChunkWriter &w, uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    w.begin(id);
    colour_bytes(w, 0x0011, r, g, b);
    colour_bytes(w, 0x0012, r, g, b);
    w.end();
}

void percentage(ChunkWriter &w, uint16_t id, uint16_t percent) {
    w.begin(id);
    w.begin(0x0030);
    w.u16(percent);
    w.end();
    w.end();
}

void write_material(ChunkWriter &w, const TdsMaterial &m) {
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str(m.name);
    w.end();
    // A quarter of the main colour, rounded down: the default 200 gives 50.
    material_colour(w, 0xA010, uint8_t(m.r / 4), uint8_t(m.g / 4), uint8_t(m.b / 4));
    material_colour(w, 0xA020, m.r, m.g, m.b);
    material_colour(w, 0xA030, 230, 230, 230);
    percentage(w, 0xA040, 30); // shininess
    percentage(w, 0xA050, 0);  // transparency
    // Flag chunks have no contents; being present is what sets them, so an unset flag writes
    // nothing.
    if (m.two_sided) {
        w.begin(0xA081);
        w.end();
    }
    if (m.wireframe) {
        w.begin(0xA085);
        w.end();
    }
    w.begin(0xA100);
    // Wireframe overrides whatever shading the material asks for.
    w.u16(m.wireframe ? uint16_t(TDS_WIRE) : uint16_t(m.shading));
    w.end();
    if (!m.texture.empty()) {
        w.begin(0xA200);
        w.begin(0x0030); // strength
        w.u16(100);
        w.end();
        w.begin(0xA300);
        w.str(m.texture);
        w.end();
        w.end();
    }
    // The additive flag comes after the shading, so that a reader acting on
    // chunks in order sees a metal material turn additive.
    if (m.additive) {
        w.begin(0xA083);
        w.end();
    }
    w.end();
}

void write_mesh(ChunkWriter &w, const TdsMesh &m) {
    w.begin(0x4000);
    w.str(m.name);
    w.begin(0x4100);

    w.begin(0x4110);
    w.u16(count16(m.vertices.size(), "vertices"));
    for (const Vec3f &p : m.vertices) w.vec(p);
    w.end();

    if (!m.uv.empty()) {
        w.begin(0x4140);
        w.u16(count16(m.uv.size() / 2, "texture vertices"));
        for (float f : m.uv) w.f32(f);
        w.end();
    }

    // Local axes: identity at the origin.
    w.begin(0x4160);
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : axes) w.f32(f);
    w.end();

    w.begin(0x4120);
    // Whole triples only: 8 indices make 2 faces and the last two are not written.
    const size_t nf = m.num_faces();
    w.u16(count16(nf, "faces"));
    for (size_t i = 0; i < nf; ++i) {
        for (int k = 0; k < 3; ++k) w.u16(m.faces[3 * i + k]);
        // A face without an entry in edge_flags gets 7 = 4 + 2 + 1, all three edges visible.
        w.u16(i < m.edge_flags.size() ? m.edge_flags[i] : 7);
    }
    // Groups and smoothing are chunks inside the face list, so the list stays open until both are
    // written.
    for (const TdsFaceGroup &g : m.groups) {
        w.begin(0x4130);
        w.str(g.material);
        w.u16(count16(g.faces.size(), "group faces"));
        for (uint16_t f : g.faces) w.u16(f);
        w.end();
    }
    // One smoothing group for every face.
    w.begin(0x4150);
    for (size_t i = 0; i < nf; ++i) w.u32(1);
    w.end();
    w.end(); // face list

    w.end(); // triangle mesh
    w.end(); // named object
}

void write_camera(ChunkWriter &w, const TdsCamera &c) {
    w.begin(0x4000);
    w.str(c.name);
    w.begin(0x4700);
    w.vec(c.position);
    w.vec(c.target);
    w.f32(c.bank);
    w.f32(c.lens);
    w.begin(0x4720); // camera ranges
    w.f32(1.0f);
    w.f32(10000.0f);
    w.end();
    w.end();
    w.end();
}

void write_light(ChunkWriter &w, const TdsLight &l) {
    w.begin(0x4000);
    w.str(l.name);
    w.begin(0x4600);
    w.vec(l.position);
    w.begin(0x0010);
    w.f32(l.r);
    w.f32(l.g);
    w.f32(l.b);
    w.end();
    // An omni light leaves this chunk out, and with it the target, hotspot and falloff.
    if (l.spot) {
        w.begin(0x4610);
        w.vec(l.target);
        w.f32(l.hotspot);
        w.f32(l.falloff);
        w.end();
    }
    w.end();
    w.end();
}

// Track header: flags, eight reserved bytes, key count.
void track_header(ChunkWriter &w, size_t keys) {
    w.u16(0);
    w.u32(0);
    w.u32(0);
    // The caller must follow this with exactly as many keys.
    w.u32(uint32_t(keys));
}

void write_node(ChunkWriter &w, const TdsNode &n, uint16_t id) {
    // Indexed by TdsNodeKind, so the order here must match the enum's.
    static const uint16_t kind_ids[] = {0xB002, 0xB003, 0xB004};
    w.begin(kind_ids[n.kind]);
    w.begin(0xB030);
    w.u16(id);
    w.end();
    w.begin(0xB010);
    w.str(n.name);
    w.u16(0);
    w.u16(0);
    w.u16(0xFFFF); // no parent
    w.end();
    if (n.kind == TDS_OBJECT_NODE) {
        w.begin(0xB013); // pivot
        w.vec(Vec3f{0, 0, 0});
        w.end();
    }
    w.begin(0xB020);
    track_header(w, n.position.size());
    for (const TdsKey &k : n.position) {
        w.u32(k.frame);
        w.u16(0);
        w.vec(k.value);
    }
    w.end();
    // Target nodes get neither branch and carry a position track alone.
    if (n.kind == TDS_OBJECT_NODE) {
        w.begin(0xB021); // rotation: one key, no turn
        track_header(w, 1);
        w.u32(0);
        w.u16(0);
        w.f32(0.0f);
        w.vec(Vec3f{0, 0, 1});
        w.end();
        w.begin(0xB022); // scale: one key, unit
        track_header(w, 1);
        w.u32(0);
        w.u16(0);
        w.vec(Vec3f{1, 1, 1});
        w.end();
    } else if (n.kind == TDS_CAMERA_NODE) {
        w.begin(0xB024); // roll: one key, none
        track_header(w, 1);
        w.u32(0);
        w.u16(0);
        w.f32(0.0f);
        w.end();
    }
    w.end();
}

void write_keyframer(ChunkWriter &w, const TdsScene &s) {
    w.begin(0xB000);
    w.begin(0xB00A); // header: revision, scene name, animation length
    w.u16(5);
    w.str("velmora");
    w.u32(s.end_frame);
    w.end();
    w.begin(0xB008);
    w.u32(s.start_frame);
    w.u32(s.end_frame);
    w.end();
    w.begin(0xB009); // current frame
    w.u32(s.start_frame);
    w.end();
    // Ids count up from 0 in the order of s.nodes.
    uint16_t id = 0;
    for (const TdsNode &n : s.nodes) write_node(w, n, id++);
    w.end();
}

} // namespace

std::vector<uint8_t> write_3ds(const TdsScene &s) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x0002); // file version
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0x3D3E);
    w.u32(3);
    w.end();
    for (const TdsMaterial &m : s.materials) write_material(w, m);
    w.begin(0x0100); // master scale
    w.f32(1.0f);
    w.end();
    for (const TdsMesh &m : s.meshes) write_mesh(w, m);
    for (const TdsLight &l : s.lights) write_light(w, l);
    for (const TdsCamera &c : s.cameras) write_camera(w, c);
    w.end();
    // The frame range is written only by the keyframer, so a scene without nodes loses start_frame
    // and end_frame too.
    if (!s.nodes.empty()) write_keyframer(w, s);
    w.end();
    return w.out;
}
