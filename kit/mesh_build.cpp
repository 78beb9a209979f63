/*
 * Builds triangle meshes out of simple solids and a height surface. A shape method calls mark() to
 * note where its part begins, adds points through vertex() and joins them through tri() and
 * quad(). transform() and orient_outward() then work on what was added since that mark, so a part
 * has to be placed before the next shape is started. tube, prism, gear and box end by turning
 * their faces outward, while lathe, sphere and grid rely on the order in which they join points.
 * finish() sorts the faces into material groups and returns the mesh.
 */
#include "kit/mesh_build.h"
#include "kit/kmath.h"

#include <cmath>
#include <map>
#include <stdexcept>

Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f operator*(Vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by its zero length.
Vec3f normalised(Vec3f a) {
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}

// A positive angle turns +y towards +z; rotate_y turns +z towards +x, and rotate_z +x towards +y.
Vec3f rotate_x(Vec3f p, float a) {
    const float c = kmath::cos(a), s = kmath::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
Vec3f rotate_y(Vec3f p, float a) {
    const float c = kmath::cos(a), s = kmath::sin(a);
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
Vec3f rotate_z(Vec3f p, float a) {
    const float c = kmath::cos(a), s = kmath::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

MeshBuilder::MeshBuilder(std::string name) { mesh_.name = std::move(name); }

// Indices are 16-bit. The highest one given out is 0xFFFE, and the throw comes before the mesh is
// changed.
uint16_t MeshBuilder::vertex(Vec3f p) {
    if (mesh_.vertices.size() >= 0xFFFF) throw std::length_error("mesh: too many vertices");
    mesh_.vertices.push_back(p);
    return uint16_t(mesh_.vertices.size() - 1);
}

// In `edges`, 4 stands for side a-b, 2 for b-c and 1 for c-a. The flags and the material list get
// one item per face kept, so both stay in step with the faces. The test compares indices, so
// separate vertices at one position still make a face.
void MeshBuilder::tri(uint16_t a, uint16_t b, uint16_t c, uint16_t edges) {
    if (a == b || b == c || c == a) return; // degenerate at a pole
    mesh_.faces.insert(mesh_.faces.end(), {a, b, c});
    mesh_.edge_flags.push_back(edges);
    face_material_.push_back(material_);
}

// Splits along a-c and leaves that diagonal unflagged in both halves. If a and b are the same
// vertex, as at a lathe's pole, the first half is dropped and the second still fills the gap.
void MeshBuilder::quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    tri(a, b, c, 4 | 2);
    tri(a, c, d, 2 | 1);
}

void MeshBuilder::mark() {
    part_vertex_ = mesh_.vertices.size();
    part_face_ = mesh_.num_faces();
}

// Only positions change. A mirroring `f` therefore reverses which way the faces look, and
// orient_outward() has to follow it for a closed part.
void MeshBuilder::transform(const std::function<Vec3f(Vec3f)> &f) {
    for (size_t i = part_vertex_; i < mesh_.vertices.size(); ++i)
        mesh_.vertices[i] = f(mesh_.vertices[i]);
}

// Sums six times the signed volume of the tetrahedra between the origin and the faces. For a
// closed part the sum is positive when faces run counter-clockwise seen from outside: (1,0,0),
// (0,1,0), (0,0,1) adds +1. The part is flipped as a whole or not at all, so its faces must
// already agree with one another.
void MeshBuilder::orient_outward() {
    double volume = 0;
    const size_t nf = mesh_.num_faces();
    for (size_t i = part_face_; i < nf; ++i) {
        const Vec3f a = mesh_.vertices[mesh_.faces[3 * i]];
        const Vec3f b = mesh_.vertices[mesh_.faces[3 * i + 1]];
        const Vec3f c = mesh_.vertices[mesh_.faces[3 * i + 2]];
        volume += double(dot(a, cross(b, c)));
    }
    if (volume >= 0) return;
    for (size_t i = part_face_; i < nf; ++i) {
        std::swap(mesh_.faces[3 * i + 1], mesh_.faces[3 * i + 2]);
        // a-b <-> a-c and b-c stays: swap the a-b and c-a bits.
        uint16_t e = mesh_.edge_flags[i];
        // For example 6 (a-b and b-c) becomes 3: after the swap those sides are the third and the
        // second.
        mesh_.edge_flags[i] = uint16_t((e & 2) | ((e & 4) >> 2) | ((e & 1) << 2));
    }
}

// Turns a profile of (radius, z) points about the z axis. There is no orient_outward() call, so
// the profile's order decides the facing: with z rising the wall looks outward, with z falling it
// looks at the axis. `radial` may be empty; otherwise it scales the radius by angle.
void MeshBuilder::lathe(const std::vector<std::pair<float, float>> &profile, int segments,
                        const std::function<float(float)> &radial) {
    mark();
    std::vector<std::vector<uint16_t>> rings;
    for (const auto &[r, z] : profile) {
        std::vector<uint16_t> ring;
        // A point on the axis is one vertex repeated round the ring, so quad() yields single
        // triangles there.
        if (r == 0.0f) {
            ring.assign(size_t(segments), vertex({0, 0, z}));
        } else {
            for (int j = 0; j < segments; ++j) {
                const float th = float(2 * M_PI * j / segments);
                const float k = radial ? radial(th) : 1.0f;
                ring.push_back(vertex({r * k * kmath::cos(th), r * k * kmath::sin(th), z}));
            }
        }
        rings.push_back(ring);
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < segments; ++j) {
            const int jn = (j + 1) % segments;
            quad(rings[i][j], rings[i][jn], rings[i + 1][jn], rings[i + 1][j]);
        }
}

// `rings` counts the circles between the poles and must be at least 1, since ring_ids[0] is read
// below. With 3 rings they lie at 45, 90 and 135 degrees from +z.
void MeshBuilder::sphere(float radius, int segments, int rings) {
    mark();
    const uint16_t top = vertex({0, 0, radius});
    std::vector<std::vector<uint16_t>> ring_ids;
    for (int i = 1; i <= rings; ++i) {
        const float ph = float(M_PI * i / (rings + 1));
        std::vector<uint16_t> ring;
        for (int j = 0; j < segments; ++j) {
            const float th = float(2 * M_PI * j / segments);
            ring.push_back(
                vertex({radius * kmath::sin(ph) * kmath::cos(th),
                        radius * kmath::sin(ph) * kmath::sin(th), radius * kmath::cos(ph)}));
        }
        ring_ids.push_back(ring);
    }
    const uint16_t bottom = vertex({0, 0, -radius});
    for (int j = 0; j < segments; ++j) {
        const int jn = (j + 1) % segments;
        tri(top, ring_ids[0][j], ring_ids[0][jn]);
        // The rings run downward from the top, so the lower one goes first to make the quad look
        // outward.
        for (int i = 0; i + 1 < rings; ++i)
            quad(ring_ids[i + 1][j], ring_ids[i + 1][jn], ring_ids[i][jn], ring_ids[i][j]);
        tri(bottom, ring_ids[size_t(rings - 1)][jn], ring_ids[size_t(rings - 1)][j]);
    }
}

// Sweeps a circle along the path. The points on either side of a path point must differ: a zero
// tangent gives a zero normal, and that would carry on to the later rings.
void MeshBuilder::tube(const std::vector<Vec3f> &path, float radius, int sides, bool closed_path) {
    const size_t n = path.size();
    mark();
    // Frames by parallel transport of a first normal along the path.
    std::vector<Vec3f> tangent(n), normal(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3f prev = closed_path ? path[(i + n - 1) % n] : path[i == 0 ? 0 : i - 1];
        const Vec3f next = closed_path ? path[(i + 1) % n] : path[i + 1 < n ? i + 1 : n - 1];
        tangent[i] = normalised(next - prev);
    }
    // A tangent close to the z axis would make the cross product with z almost vanish, so x is
    // used there.
    Vec3f up = std::fabs(tangent[0].z) < 0.9f ? Vec3f{0, 0, 1} : Vec3f{1, 0, 0};
    // The double cross product removes from `up` its part along the tangent. The loop below does
    // the same to the previous normal, which keeps the rings from spinning about the path.
    normal[0] = normalised(cross(cross(tangent[0], up), tangent[0]));
    for (size_t i = 1; i < n; ++i) {
        Vec3f b = cross(tangent[i], normal[i - 1]);
        normal[i] = normalised(cross(b, tangent[i]));
    }
    std::vector<std::vector<uint16_t>> rings(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3f b = cross(tangent[i], normal[i]);
        for (int j = 0; j < sides; ++j) {
            const float th = float(2 * M_PI * j / sides);
            rings[i].push_back(vertex(path[i] + normal[i] * (radius * kmath::cos(th)) +
                                      b * (radius * kmath::sin(th))));
        }
    }
    // A closed path has one more segment, joining the last ring to the first, and needs no caps.
    const size_t segs = closed_path ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const size_t in = (i + 1) % n;
        for (int j = 0; j < sides; ++j) {
            const int jn = (j + 1) % sides;
            quad(rings[i][j], rings[i][jn], rings[in][jn], rings[in][j]);
        }
    }
    if (!closed_path) {
        const uint16_t c0 = vertex(path[0]), c1 = vertex(path[n - 1]);
        for (int j = 0; j < sides; ++j) {
            const int jn = (j + 1) % sides;
            tri(c0, rings[0][jn], rings[0][j]);
            tri(c1, rings[n - 1][j], rings[n - 1][jn]);
        }
    }
    orient_outward();
}

// The path lies in the xy plane, so the carried normal stays at +z and the last ring meets the
// first without a twist. seg_major must be at least 3, or the tangents are zero.
void MeshBuilder::torus(float major, float minor, int seg_major, int seg_minor) {
    std::vector<Vec3f> path;
    for (int i = 0; i < seg_major; ++i) {
        const float th = float(2 * M_PI * i / seg_major);
        path.push_back({major * kmath::cos(th), major * kmath::sin(th), 0});
    }
    tube(path, minor, seg_minor, true);
}

// The caps are fans around (0, 0, -h) and (0, 0, h), so the whole outline must be visible from the
// origin. It may run either way round, as orient_outward() settles the facing.
void MeshBuilder::prism(const std::vector<std::pair<float, float>> &outline, float height) {
    mark();
    const float h = height * 0.5f;
    const size_t n = outline.size();
    std::vector<uint16_t> bottom, top;
    for (const auto &[x, y] : outline) bottom.push_back(vertex({x, y, -h}));
    for (const auto &[x, y] : outline) top.push_back(vertex({x, y, h}));
    const uint16_t cb = vertex({0, 0, -h}), ct = vertex({0, 0, h});
    for (size_t i = 0; i < n; ++i) {
        const size_t in = (i + 1) % n;
        quad(bottom[i], bottom[in], top[in], top[i]);
        // Flag 2 marks only the rim side, not the spokes of the fan.
        tri(ct, top[i], top[in], 2);
        tri(cb, bottom[in], bottom[i], 2);
    }
    orient_outward();
}

void MeshBuilder::gear(float root_radius, float tip_radius, int teeth, float thickness,
                       float hole_radius) {
    // Each tooth: root, rising flank, flat tip, falling flank.
    std::vector<std::pair<float, float>> rim;
    // With 10 teeth a step is 36 degrees, so the first tooth has points at 0, 10.8, 16.2 and 27
    // degrees; from 27 to 36 is the gap before the next.
    for (int t = 0; t < teeth; ++t) {
        const float base = float(2 * M_PI * t / teeth), step = float(2 * M_PI / teeth);
        const float fr[4] = {0.0f, 0.3f, 0.45f, 0.75f};
        const float rr[4] = {root_radius, tip_radius, tip_radius, root_radius};
        for (int k = 0; k < 4; ++k)
            rim.push_back(
                {rr[k] * kmath::cos(base + fr[k] * step), rr[k] * kmath::sin(base + fr[k] * step)});
    }
    mark();
    const float h = thickness * 0.5f;
    const size_t n = rim.size();
    std::vector<uint16_t> ob, ot, ib, it;
    for (const auto &[x, y] : rim) ob.push_back(vertex({x, y, -h}));
    for (const auto &[x, y] : rim) ot.push_back(vertex({x, y, h}));
    for (size_t i = 0; i < n; ++i) {
        // Taking the angle from the rim point gives every rim vertex a hole vertex on the same
        // ray, so the flat faces are a plain strip of quads.
        const float th = kmath::atan2(rim[i].second, rim[i].first);
        ib.push_back(vertex({hole_radius * kmath::cos(th), hole_radius * kmath::sin(th), -h}));
        it.push_back(vertex({hole_radius * kmath::cos(th), hole_radius * kmath::sin(th), h}));
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t in = (i + 1) % n;
        quad(ob[i], ob[in], ot[in], ot[i]); // outer rim, facing out
        quad(it[i], it[in], ib[in], ib[i]); // hole wall, facing the axis
        quad(it[i], ot[i], ot[in], it[in]); // top face
        quad(ib[in], ob[in], ob[i], ib[i]); // bottom face
    }
    orient_outward();
}

// `s` holds full side lengths, and the box is centred on the origin.
void MeshBuilder::box(Vec3f s) {
    mark();
    std::vector<std::pair<float, float>> outline = {
        {-s.x / 2, -s.y / 2}, {s.x / 2, -s.y / 2}, {s.x / 2, s.y / 2}, {-s.x / 2, s.y / 2}};
    // Sides and fanned caps.
    const float h = s.z / 2;
    uint16_t b[4], t[4];
    for (int i = 0; i < 4; ++i)
        b[i] = vertex({outline[size_t(i)].first, outline[size_t(i)].second, -h});
    for (int i = 0; i < 4; ++i)
        t[i] = vertex({outline[size_t(i)].first, outline[size_t(i)].second, h});
    for (int i = 0; i < 4; ++i) quad(b[i], b[(i + 1) % 4], t[(i + 1) % 4], t[i]);
    quad(t[0], t[1], t[2], t[3]);
    // Listed backwards so that it looks down while the top looks up; orient_outward() could not
    // mend a single cap that disagreed.
    quad(b[3], b[2], b[1], b[0]);
    orient_outward();
}

// Makes (nx + 1) * (nz + 1) vertices, so 255 by 255 cells, with 65536 vertices, already throws in
// vertex(). nx and nz are divisors and must be at least 1. The sheet is open and has no inside,
// hence no orient_outward().
void MeshBuilder::grid(float width, float depth, int nx, int nz,
                       const std::function<float(float, float)> &height) {
    mark();
    std::vector<std::vector<uint16_t>> ids(size_t(nz + 1));
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i) {
            const float x = -width / 2 + width * float(i) / float(nx);
            const float z = -depth / 2 + depth * float(k) / float(nz);
            ids[size_t(k)].push_back(vertex({x, height ? height(x, z) : 0.0f, z}));
        }
    // Faces look towards -y: counter-clockwise seen from there.
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
            quad(ids[size_t(k)][size_t(i)], ids[size_t(k)][size_t(i + 1)],
                 ids[size_t(k + 1)][size_t(i + 1)], ids[size_t(k + 1)][size_t(i)]);
}

// Groups come in the order their materials first appear, and faces with an empty material join
// none. The groups are rebuilt on every call and a copy is returned, so building can go on
// afterwards.
TdsMesh MeshBuilder::finish() {
    std::map<std::string, size_t> index;
    mesh_.groups.clear();
    for (size_t f = 0; f < face_material_.size(); ++f) {
        const std::string &m = face_material_[f];
        if (m.empty()) continue;
        auto it = index.find(m);
        if (it == index.end()) {
            // The size before the push is the index the new group is about to get.
            it = index.emplace(m, mesh_.groups.size()).first;
            mesh_.groups.push_back({m, {}});
        }
        mesh_.groups[it->second].faces.push_back(uint16_t(f));
    }
    return mesh_;
}

// Closes a tube whose path may leave its plane. A normal carried round such a loop can come back
// turned, so the difference is measured and spread over the rings. Like tube(), it needs differing
// neighbours round each point, so at least three points.
void loop_tube(MeshBuilder &m, const std::vector<Vec3f> &path, float radius, int sides) {
    const size_t n = path.size();
    m.mark();
    std::vector<Vec3f> tangent(n), normal(n);
    for (size_t i = 0; i < n; ++i)
        tangent[i] = normalised(path[(i + 1) % n] - path[(i + n - 1) % n]);
    const Vec3f up = std::fabs(tangent[0].z) < 0.9f ? Vec3f{0, 0, 1} : Vec3f{1, 0, 0};
    normal[0] = normalised(cross(cross(tangent[0], up), tangent[0]));
    for (size_t i = 1; i < n; ++i)
        normal[i] = normalised(cross(cross(tangent[i], normal[i - 1]), tangent[i]));
    // The frame carried once round, against the one it started from.
    const Vec3f back = normalised(cross(cross(tangent[0], normal[n - 1]), tangent[0]));
    // Signed angle from the first normal to the returned one, about the first tangent.
    const float twist = kmath::atan2(dot(cross(normal[0], back), tangent[0]), dot(normal[0], back));
    std::vector<std::vector<uint16_t>> rings(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3f b = cross(tangent[i], normal[i]);
        // With n = 4 and a twist of 0.4 the rings turn by 0, -0.1, -0.2 and -0.3, and the join
        // back to ring 0 takes the last -0.1. Without this the whole twist would fall on that one
        // join.
        const float turn = -twist * float(i) / float(n);
        for (int j = 0; j < sides; ++j) {
            const float th = float(2 * M_PI * j / sides) + turn;
            rings[i].push_back(m.vertex(path[i] + normal[i] * (radius * kmath::cos(th)) +
                                        b * (radius * kmath::sin(th))));
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t in = (i + 1) % n;
        for (int j = 0; j < sides; ++j) {
            const int jn = (j + 1) % sides;
            m.quad(rings[i][size_t(j)], rings[i][size_t(jn)], rings[in][size_t(jn)],
                   rings[in][size_t(j)]);
        }
    }
    m.orient_outward();
}
