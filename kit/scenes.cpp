// The demo's nine 3D scenes, built by code and written as 3DS files. All
// coordinates are file axes (z up, the camera mostly on the -y side); the
// engine's world is (x, -z, -y) of them, so the timeline's world-space
// camera paths and rotations are converted in the comments where it matters.
#include "kit/scenes.h"
#include "kit/assets.h"
#include "kit/kmath.h"
#include "kit/mesh_build.h"

#include <cstdio>

#include <cmath>

namespace {

constexpr float kPi = float(M_PI);

TdsMaterial metal(const char *name, uint8_t r, uint8_t g, uint8_t b, bool two_sided = false) {
    TdsMaterial m;
    m.name = name;
    m.r = r, m.g = g, m.b = b;
    m.shading = TDS_METAL;
    m.two_sided = two_sided;
    return m;
}

TdsMaterial flat(const char *name, uint8_t r, uint8_t g, uint8_t b) {
    TdsMaterial m = metal(name, r, g, b);
    m.shading = TDS_FLAT;
    return m;
}

TdsMaterial wire(const char *name, uint8_t r, uint8_t g, uint8_t b) {
    TdsMaterial m = metal(name, r, g, b);
    m.wireframe = true;
    m.shading = TDS_WIRE;
    return m;
}

TdsLight omni(const char *name, Vec3f p, float r, float g, float b) {
    TdsLight l;
    l.name = name;
    l.position = p;
    l.r = r, l.g = g, l.b = b;
    return l;
}

TdsCamera camera(Vec3f position, Vec3f target, float lens) {
    TdsCamera c;
    c.name = "camera";
    c.position = position;
    c.target = target;
    c.lens = lens;
    return c;
}

// A wavy ring: a tube whose centre line swings in and out `waves` times.
void wave_ring(MeshBuilder &m, float radius, float swing, int waves, float tube, int segs,
               int sides = 10) {
    std::vector<Vec3f> path;
    for (int i = 0; i < segs; ++i) {
        const float th = 2 * kPi * float(i) / float(segs);
        const float r = radius + swing * kmath::sin(float(waves) * th);
        path.push_back({r * kmath::cos(th), r * kmath::sin(th),
                        0.35f * swing * kmath::cos(float(waves) * th)});
    }
    loop_tube(m, path, tube, sides);
}

// A (p, q) torus knot as a tube.
void torus_knot(MeshBuilder &m, int p, int q, float scale, float tube, int segs, int sides) {
    std::vector<Vec3f> path;
    for (int i = 0; i < segs; ++i) {
        const float t = 2 * kPi * float(i) / float(segs);
        const float r = 2.0f + kmath::cos(float(q) * t);
        path.push_back(Vec3f{r * kmath::cos(float(p) * t), r * kmath::sin(float(p) * t),
                             -kmath::sin(float(q) * t)} *
                       scale);
    }
    m.tube(path, tube, sides, true);
}

// Moves an object's pivot (the mean of all its vertices) to `pivot` by
// adding, for every vertex, its mirror image through that point, used by no
// face. The timeline's turn of the object then carries it round the pivot.
void pivot_on(TdsMesh &m, Vec3f pivot) {
    const size_t n = m.vertices.size();
    for (size_t i = 0; i < n; ++i) m.vertices.push_back(pivot * 2.0f - m.vertices[i]);
}

// A spinner of three arms curving the same way out from a hub, each ending
// in a ball, in the xy plane: its turn reads at a glance.
void spinner(MeshBuilder &m, float reach, float tube, float ball) {
    m.lathe({{0, -18}, {30, -14}, {36, -4}, {36, 4}, {30, 14}, {0, 18}}, 28);
    for (int k = 0; k < 3; ++k) {
        const float a0 = 2 * kPi * float(k) / 3;
        std::vector<Vec3f> arm;
        for (int i = 0; i <= 12; ++i) {
            const float u = float(i) / 12;
            const float r = 22 + (reach - 22) * u, a = a0 + 1.1f * u * u;
            arm.push_back({r * kmath::cos(a), r * kmath::sin(a), 0});
        }
        m.tube(arm, tube, 10, false);
        m.sphere(ball, 16, 8);
        const Vec3f tip = arm.back();
        m.transform([tip](Vec3f p) { return p + tip; });
    }
}

// Scene 2: a wavy ring and a three-armed spinner standing upright in front
// of the camera, so that the timeline's turn about the world z axis (the
// view axis) turns them in the picture plane. Both turn about one pivot
// between them, left of the trunk under the crown, so they circle each
// other round it, a full turn over the scene: each passes in turn through
// the open sky on the left, behind the low bough's foliage, under the crown
// and across the trunk, where the tree's mask cuts them. The camera sees
// file x mirrored (x grows to the left of the picture), about 0.5 pixel a
// unit at their depth. A warm key from the upper right and a pink light
// from low on the left, the colour of the sky at the horizon.
TdsScene make_vag() {
    TdsScene s;
    s.materials = {metal("vagblue", 84, 156, 246), metal("vaggold", 230, 162, 62)};
    // The pivot (x 160, y 150 in the picture) and the two objects' starting
    // places, in file x and z: the ring in the sky above the bough's tip,
    // the spinner among the bough's leaves near the trunk.
    const Vec3f pivot{80, 0, 0}, ring_at = pivot + Vec3f{175, 0, 70},
                                 spinner_at = pivot - Vec3f{175, 0, 70};
    MeshBuilder a("vag1");
    a.material("vagblue");
    // The centre line bends with a radius of about 35 at the crests and 49
    // in the troughs, well over the tube's 18, so the tube never folds into
    // itself on the inside of a bend.
    wave_ring(a, 125, 10.4f, 6, 18, 192, 18);
    a.transform([&](Vec3f p) { return rotate_x(p, kPi / 2) + ring_at; });
    MeshBuilder b("vag2");
    b.material("vaggold");
    spinner(b, 175, 15, 28);
    s.meshes = {a.finish(), b.finish()};
    for (Vec3f &p : s.meshes[1].vertices) p = rotate_x(p, kPi / 2) + spinner_at;
    pivot_on(s.meshes[0], pivot);
    pivot_on(s.meshes[1], pivot);
    s.lights = {omni("key", {-420, -520, 380}, 1.0f, 0.95f, 0.9f),
                omni("rim", {450, -150, -350}, 1.0f, 0.5f, 0.7f)};
    s.cameras = {camera({0, -420, 20}, {0, 0, 0}, 50)};
    return s;
}

// Scene 3: a ring of eight pawns and a fountain standing on the street of
// the car picture. The timeline orbits the camera at radius 700 and height
// 250; the ground lies at kDooleysGround, 78 below the eye, and the camera
// looks a little upwards, as the picture's low viewpoint does: the near
// pawns (kDooleysRing out, so they pass close to the camera and sweep across
// the picture) have their feet on the road in front of the car, within
// depth 440 and drawn over it, near the bottom edge, and the far ones' at
// the kerb behind it, where the car hides them; the fountain's basins and
// water rise over the roof. Each pawn stands on a low stone plinth with a
// dark shadow round its foot. The
// materials are lit metals (each light adds the material's colour, weaker
// with distance): two key lights on opposite sides and four dim fills around
// the ring, so that no side the orbit shows is unlit, and every sum stays
// below saturation.
constexpr float kDooleysGround = 172.0f;

// A flat disc facing up (+z), lying on the plane z = height.
void ground_disc(MeshBuilder &m, float radius, float height, int segments) {
    m.mark();
    const uint16_t centre = m.vertex({0, 0, height});
    std::vector<uint16_t> rim;
    for (int j = 0; j < segments; ++j) {
        const float th = 2 * kPi * float(j) / float(segments);
        rim.push_back(m.vertex({radius * kmath::cos(th), radius * kmath::sin(th), height}));
    }
    for (int j = 0; j < segments; ++j)
        m.tri(centre, rim[size_t(j)], rim[size_t((j + 1) % segments)], 2);
}

// A turned pawn, `h` tall on a foot `base` wide, its profile from the foot
// up: a stepped foot, a waisted body, a collar and a round head.
std::vector<std::pair<float, float>> pawn_profile(float h, float base) {
    const float b = base;
    return {{0, 0},
            {b, 0},
            {b, 0.04f * h},
            {0.9f * b, 0.07f * h},
            {0.92f * b, 0.1f * h},
            {0.7f * b, 0.14f * h},
            {0.56f * b, 0.24f * h},
            {0.46f * b, 0.42f * h},
            {0.38f * b, 0.6f * h},
            {0.36f * b, 0.7f * h},
            {0.68f * b, 0.73f * h},
            {0.7f * b, 0.76f * h},
            {0.34f * b, 0.79f * h},
            {0.5f * b, 0.83f * h},
            {0.64f * b, 0.88f * h},
            {0.64f * b, 0.93f * h},
            {0.52f * b, 0.98f * h},
            {0.28f * b, 1.01f * h},
            {0, 1.02f * h}};
}

// Water falling from a jet: an arc of `n` points from `from` out along the
// direction `th`, rising by `lift` and dropping to `to_r` from the axis at
// height `to_z`.
std::vector<Vec3f> water_arc(float from_r, float from_z, float to_r, float to_z, float lift,
                             float th, int n) {
    std::vector<Vec3f> arc;
    for (int i = 0; i <= n; ++i) {
        const float u = float(i) / float(n);
        const float r = from_r + (to_r - from_r) * u;
        const float z = from_z + (to_z - from_z) * u * u + lift * 4 * u * (1 - u);
        arc.push_back({r * kmath::cos(th), r * kmath::sin(th), z});
    }
    return arc;
}

TdsScene make_dooleys() {
    TdsScene s;
    s.materials = {metal("dstone", 150, 146, 160), metal("dcopper", 176, 102, 62),
                   metal("dteal", 58, 158, 170),   metal("dshadow", 10, 8, 16),
                   metal("dwater", 96, 150, 184),  metal("dplinth", 120, 112, 132)};
    const float g = kDooleysGround;
    // The plinth's radius, and how far the shadow on it lies off the pawn.
    const float kPlinth = 40.0f;
    const Vec3f kShadowOff{2.5f, 3.5f, 0};
    MeshBuilder ring("dooleys");
    for (int i = 0; i < 8; ++i) {
        const float th = 2 * kPi * float(i) / 8;
        const float h = 124 + 22 * float(i % 3);
        const Vec3f at{kDooleysRing * kmath::cos(th), kDooleysRing * kmath::sin(th), g};
        // A low round plinth of pale stone, lit from above, that the pawn
        // stands on, and a dark shadow on it round the pawn's foot, thrown a
        // little away from the key light (high on the -x -y side): the pawn
        // stands on the ground instead of floating. (Anything on the street
        // wider than the plinth would cross the car's plane inside its
        // outline on the orbit.)
        ring.material("dplinth");
        ring.lathe({{0, 0}, {kPlinth, 0}, {kPlinth, 7}, {kPlinth - 4, 10}, {0, 10}}, 36);
        ring.transform([&](Vec3f p) { return p + at; });
        ring.material("dshadow");
        ground_disc(ring, kPlinth - 8, 10.5f, 28);
        ring.transform([&](Vec3f p) { return p + at + kShadowOff; });
        ring.material(i % 2 ? "dcopper" : "dteal");
        ring.lathe(pawn_profile(h, 26), 36);
        ring.transform([&](Vec3f p) { return p + at + Vec3f{0, 0, 10}; });
    }
    s.meshes.push_back(ring.finish());
    // The fountain: a wide basin on the ground, a tall column and two basins
    // over it, the upper one small, with a jet on top. The basins stand high
    // enough to rise well over the car's roof; the eye is below them, so
    // their walls and undersides face the camera. Pale water arcs from the
    // jet into the middle basin and from the middle basin's rim down behind
    // the car, which hides it below the roof.
    MeshBuilder centre("fountain");
    centre.material("dstone");
    centre.lathe({{0, 0},    {130, 0},  {130, 34}, {118, 38}, {40, 30},  {30, 60},  {22, 110},
                  {26, 200}, {20, 330}, {60, 336}, {82, 346}, {86, 352}, {88, 384}, {96, 390},
                  {84, 394}, {26, 388}, {14, 410}, {12, 440}, {38, 444}, {46, 452}, {48, 468},
                  {40, 470}, {10, 466}, {6, 480},  {0, 490}},
                 36);
    centre.transform([&](Vec3f p) { return p + Vec3f{0, 0, g}; });
    centre.material("dcopper");
    centre.torus(92, 6, 48, 8);
    centre.transform([&](Vec3f p) { return p + Vec3f{0, 0, g + 390}; });
    centre.material("dwater");
    centre.tube({{0, 0, g + 480}, {0, 0, g + 540}}, 5, 8, false);
    for (int k = 0; k < 8; ++k) {
        const float th = 2 * kPi * float(k) / 8;
        centre.tube(water_arc(4, g + 540, 70, g + 378, 24, th, 10), 3, 6, false);
    }
    for (int k = 0; k < 10; ++k) {
        const float th = 2 * kPi * (float(k) + 0.5f) / 10;
        centre.tube(water_arc(96, g + 392, 150, g + 40, 24, th, 12), 3.5f, 6, false);
    }
    s.meshes.push_back(centre.finish());
    // The key light high on the camera's starting side and a second, weaker
    // one opposite (the far street lamp), so that the figures facing the
    // camera are modelled all round the orbit; four fills around the ring; a
    // dim glow from below, the wet street's reflection, for the undersides
    // that the low eye sees.
    s.lights = {omni("key", {-700, -950, g + 1000}, 1.0f, 0.85f, 0.65f),
                omni("lamp", {800, 1000, g + 900}, 1.0f, 0.8f, 0.5f),
                omni("fill1", {1550, -1550, g + 700}, 0.5f, 0.55f, 0.8f),
                omni("fill2", {1550, 1550, g + 700}, 0.5f, 0.55f, 0.8f),
                omni("fill3", {-1550, 1550, g + 700}, 0.5f, 0.55f, 0.8f),
                omni("fill4", {-1550, -1550, g + 700}, 0.5f, 0.55f, 0.8f),
                omni("street", {0, 0, g - 1500}, 0.6f, 0.4f, 0.5f)};
    s.cameras = {camera({0, -700, 250}, {0, 0, 440}, 80)};
    return s;
}

// A UV sphere in the vertex order of MeshBuilder::sphere (vertex 0 the top
// pole, then `rings` rings of `segments` from the top, then the bottom pole),
// its faces in bands of `band` rings alternating between two materials.
void banded_sphere(MeshBuilder &m, float radius, int segments, int rings, int band,
                   const char *first, const char *second) {
    m.mark();
    const uint16_t top = m.vertex({0, 0, radius});
    std::vector<std::vector<uint16_t>> ids;
    for (int i = 1; i <= rings; ++i) {
        const float ph = float(M_PI * i / (rings + 1));
        std::vector<uint16_t> ring;
        for (int j = 0; j < segments; ++j) {
            const float th = float(2 * M_PI * j / segments);
            ring.push_back(
                m.vertex({radius * kmath::sin(ph) * kmath::cos(th),
                          radius * kmath::sin(ph) * kmath::sin(th), radius * kmath::cos(ph)}));
        }
        ids.push_back(ring);
    }
    const uint16_t bottom = m.vertex({0, 0, -radius});
    auto pick = [&](int ring) { m.material((ring / band) % 2 ? second : first); };
    for (int j = 0; j < segments; ++j) {
        const size_t a = size_t(j), b = size_t((j + 1) % segments);
        pick(0);
        m.tri(top, ids[0][a], ids[0][b]);
        for (int i = 0; i + 1 < rings; ++i) {
            pick(i + 1);
            m.quad(ids[size_t(i + 1)][a], ids[size_t(i + 1)][b], ids[size_t(i)][b],
                   ids[size_t(i)][a]);
        }
        pick(rings);
        m.tri(bottom, ids[size_t(rings - 1)][b], ids[size_t(rings - 1)][a]);
    }
}

// The timeline wobbles vertices 1 to 760 of add's first object: once a
// frame it multiplies vertex g's x, y and z by factors whose phase is
// 0.02 g, so over a run of frames each vertex is scaled by an amount that
// depends on where 0.02 g lies round the circle. Vertices whose phase is
// near pi/2 (mod 2 pi) all move alike, and at that phase z only ever
// shrinks while x and y swing between about half and twice (at 60 frames a
// second; less at 30, more at 144), the largest growth of any phase: a
// shape built only of such vertices
// squashes and stretches as one piece of jelly instead of tearing. These
// are the slots of the three bands of 21 vertices round g = 78.5, 392.7 and
// 706.9, the middle one backwards, so that the phase runs on without a jump
// from each band into the next.
std::vector<uint16_t> jelly_slots() {
    std::vector<uint16_t> slots;
    for (int band = 0; band < 3; ++band) {
        const int centre = int(std::lround((M_PI / 2 + 2 * M_PI * band) / 0.02));
        for (int k = -10; k <= 10; ++k) slots.push_back(uint16_t(centre + (band == 1 ? -k : k)));
    }
    return slots;
}
constexpr int kWobbled = 760; // vertices 1 to 760 are wobbled

// One mesh of the jelly (its vertices into `slots`, in order) and the parts
// that keep their shape (vertex 0 and from 761 on). The other wobbled slots
// are left at the origin, where the wobble cannot move them, used by no
// face.
TdsMesh wobbled_mesh(const std::string &name, const TdsMesh &jelly, const TdsMesh &firm,
                     const std::vector<uint16_t> &slots) {
    TdsMesh m;
    m.name = name;
    m.vertices.assign(size_t(kWobbled) + firm.vertices.size(), Vec3f{0, 0, 0});
    std::vector<uint16_t> jelly_at(jelly.vertices.size()), firm_at(firm.vertices.size());
    for (size_t i = 0; i < jelly.vertices.size(); ++i) jelly_at[i] = slots.at(i);
    for (size_t i = 0; i < firm.vertices.size(); ++i)
        firm_at[i] = uint16_t(i == 0 ? 0 : size_t(kWobbled) + i);
    const TdsMesh *parts[2] = {&jelly, &firm};
    const std::vector<uint16_t> *maps[2] = {&jelly_at, &firm_at};
    for (int p = 0; p < 2; ++p) {
        const TdsMesh &part = *parts[p];
        const size_t face0 = m.num_faces();
        for (size_t v = 0; v < part.vertices.size(); ++v)
            m.vertices[(*maps[p])[v]] = part.vertices[v];
        for (uint16_t f : part.faces) m.faces.push_back((*maps[p])[f]);
        m.edge_flags.insert(m.edge_flags.end(), part.edge_flags.begin(), part.edge_flags.end());
        for (const TdsFaceGroup &g : part.groups) {
            TdsFaceGroup out{g.material, {}};
            for (uint16_t f : g.faces) out.faces.push_back(uint16_t(face0 + f));
            m.groups.push_back(out);
        }
    }
    return m;
}

// Scene 4: a large glass planet in bands of coral and teal, round a warm core
// and inside the two rings of a gyroscope, is the subject: it keeps its
// shape and turns as the timeline tumbles it, filling the middle of the
// picture for the whole scene. A ball of additive jelly in bands of blue and
// violet swells out of it and sinks back as the wobble squashes and
// stretches it (over the scene the jelly shrinks towards the core, as the
// wobble's factors multiply to less than one on the whole); the second
// object is a soft halo of stacked discs behind them, facing the camera.
// Each layer adds little colour and every material keeps one channel low,
// so that where the layers overlap the picture stays coloured instead of
// saturating to white.
TdsScene make_add() {
    TdsScene s;
    TdsMaterial glow = metal("addglow", 4, 34, 70, true);
    glow.additive = true;
    TdsMaterial violet = metal("addviolet", 30, 4, 62, true);
    violet.additive = true;
    TdsMaterial ember = metal("addember", 84, 42, 6, true);
    ember.additive = true;
    TdsMaterial rose = metal("addrose", 90, 18, 36, true);
    rose.additive = true;
    TdsMaterial halo = metal("addhalo", 5, 2, 8);
    halo.additive = true;
    TdsMaterial shell = metal("addshell", 94, 18, 8);
    shell.additive = true;
    TdsMaterial teal = metal("addteal", 6, 56, 42);
    teal.additive = true;
    TdsMaterial core = metal("addcore", 56, 34, 6);
    core.additive = true;
    s.materials = {glow, violet, ember, rose, halo, shell, teal, core};
    const std::vector<uint16_t> slots = jelly_slots();
    MeshBuilder jelly("addjelly");
    // Six rings of ten and the two poles: a vertex for all but one slot.
    banded_sphere(jelly, 140, 10, 6, 2, "addglow", "addviolet");
    // Deeper along file y (the engine's z), the axis that the wobble only
    // ever shrinks: it flattens towards a round shape as the scene goes on.
    jelly.transform([](Vec3f p) { return Vec3f{p.x, 1.8f * p.y, p.z}; });
    MeshBuilder firm("addfirm");
    firm.material("addcore");
    firm.sphere(52, 20, 10);
    // The planet: broad bands that show its tumble at a glance, the jelly
    // swelling out of it and sinking back in.
    banded_sphere(firm, 200, 32, 15, 2, "addshell", "addteal");
    // Two rings of a gyroscope round the ball, wider than it.
    firm.material("addember");
    firm.torus(232, 7, 72, 8);
    firm.transform([](Vec3f p) { return rotate_x(p, 1.1f); });
    firm.material("addrose");
    firm.torus(268, 5, 80, 6);
    firm.transform([](Vec3f p) { return rotate_y(p, 1.2f); });
    MeshBuilder back("addhalo");
    back.material("addhalo");
    for (int k = 0; k < 8; ++k) {
        // Discs in the plane y = 260 + 4 k facing the camera (-y).
        back.mark();
        const float r = 150 + 45 * float(k);
        const uint16_t centre = back.vertex({0, 260 + 4 * float(k), 0});
        std::vector<uint16_t> rim;
        for (int j = 0; j < 48; ++j) {
            const float th = 2 * kPi * float(j) / 48;
            rim.push_back(
                back.vertex({r * kmath::cos(th), 260 + 4 * float(k), r * kmath::sin(th)}));
        }
        for (int j = 0; j < 48; ++j) back.tri(centre, rim[size_t(j)], rim[size_t((j + 1) % 48)], 2);
    }
    s.meshes = {wobbled_mesh("addball", jelly.finish(), firm.finish(), slots), back.finish()};
    s.lights = {omni("l1", {-550, -850, 500}, 1.0f, 1.0f, 1.0f),
                omni("l2", {700, -500, -600}, 0.8f, 0.6f, 1.0f)};
    s.cameras = {camera({0, -600, 0}, {0, 0, 0}, 50)};
    return s;
}

// Scene 5: a fruit bowl; the camera circles it on its keyframer tracks
// (frames 0 to 360, the timeline plays 24 a second and loops). The timeline
// stamps chairs into the frame right of the centre (x 240 to 335, y 135 to
// 166) before it draws the bowl, so the camera keeps the bowl in the left
// and lower part of the picture: it looks at a point beside and above the
// bowl, on the camera's own side, and stays far enough that the rim ends
// short of the stamps.
constexpr float kFruktSide = 100.0f, kFruktRise = 60.0f;

struct FruktView {
    Vec3f eye, look;
};
constexpr int kFruktKeys = 12;

FruktView frukt_view(int k) {
    const float a = -kPi / 2 + 2 * kPi * float(k) / float(kFruktKeys);
    const float dist = (k % 2) ? 350.0f : 385.0f, height = (k % 2) ? 170.0f : 205.0f;
    const Vec3f eye{dist * kmath::cos(a), dist * kmath::sin(a), height};
    // Horizontal unit vector across the view, pointing to the picture's
    // right (the reader's axis change mirrors file x).
    const Vec3f side{kmath::sin(a), -kmath::cos(a), 0};
    return {eye, side * kFruktSide + Vec3f{0, 0, kFruktRise}};
}

TdsScene make_frukt() {
    TdsScene s;
    // Lit metals: each light adds the material's colour, up to about 1.5
    // times it where the key and another light meet, so the colours stay
    // below two thirds of full.
    s.materials = {metal("bowl", 46, 84, 160, true), metal("apple", 172, 30, 26),
                   metal("pear", 130, 160, 44),      metal("orange", 200, 108, 22),
                   metal("banana", 196, 170, 52),    metal("cherry", 140, 8, 26),
                   metal("stem", 84, 62, 36),        metal("grape", 98, 50, 136)};
    // The bowl has a wall: the outer surface up to the rim, then the inner
    // one back down to the centre, facing up and in, so that the lights from
    // above reach the inside that the camera looks into.
    MeshBuilder bowl("bowl");
    bowl.material("bowl");
    bowl.lathe({{0, -40},
                {60, -40},
                {62, -34},
                {110, -10},
                {150, 40},
                {156, 44},
                {153, 48},
                {144, 43},
                {104, -2},
                {56, -26},
                {0, -28}},
               40);
    s.meshes.push_back(bowl.finish());

    MeshBuilder apple("apple");
    apple.material("apple");
    apple.lathe({{0, 8}, {20, -2}, {38, 10}, {46, 35}, {40, 62}, {24, 72}, {0, 64}}, 18);
    apple.material("stem");
    apple.tube({{0, 0, 62}, {2, 0, 74}, {6, 0, 84}}, 2.5f, 5, false);
    apple.transform([](Vec3f p) { return p + Vec3f{-55, -20, -20}; });
    s.meshes.push_back(apple.finish());

    MeshBuilder pear("pear");
    pear.material("pear");
    pear.lathe({{0, 0}, {26, 2}, {38, 20}, {34, 45}, {20, 70}, {16, 90}, {8, 100}, {0, 102}}, 16);
    pear.transform([](Vec3f p) { return rotate_y(p, 0.25f) + Vec3f{50, 35, -17}; });
    s.meshes.push_back(pear.finish());

    MeshBuilder orange("orange");
    orange.material("orange");
    orange.sphere(40, 16, 9);
    orange.transform([](Vec3f p) { return p + Vec3f{40, -60, 18}; });
    s.meshes.push_back(orange.finish());

    MeshBuilder banana("banana");
    banana.material("banana");
    std::vector<Vec3f> arc;
    for (int i = 0; i <= 16; ++i) {
        const float a = -1.0f + 2.0f * float(i) / 16;
        arc.push_back({85 * kmath::sin(a), -85 * kmath::cos(a) + 85, 10 * kmath::cos(a * 1.4f)});
    }
    banana.tube(arc, 14, 8, false);
    // Lying on the fruit, its ends at least 4 above the bowl's inside and
    // within 131 of the axis, short of the wall.
    banana.transform([](Vec3f p) { return rotate_z(p, 0.5f) + Vec3f{0, 40, 30}; });
    s.meshes.push_back(banana.finish());

    MeshBuilder cherries("cherries");
    for (int k = 0; k < 2; ++k) {
        cherries.material("cherry");
        cherries.sphere(14, 12, 7);
        cherries.transform([&](Vec3f p) {
            return p + Vec3f{float(k ? 18 : -14), float(k ? 6 : -4), 14};
        });
        cherries.material("stem");
        cherries.tube({{float(k ? 18 : -14), float(k ? 6 : -4), 26}, {2, 0, 60}, {6, 2, 76}}, 1.8f,
                      4, false);
    }
    MeshBuilder grapes("grapes");
    grapes.material("grape");
    for (int i = 0; i < 9; ++i) {
        const float a = float(i) * 2.3f;
        const float z = 40 - 9.0f * float(i);
        const float r = 6 + 2.0f * float(i % 3);
        grapes.sphere(11, 10, 5);
        grapes.transform([&](Vec3f p) {
            return p + Vec3f{r * kmath::cos(a), r * kmath::sin(a), z};
        });
    }
    TdsMesh ch = cherries.finish();
    for (Vec3f &p : ch.vertices) p = p + Vec3f{-90, 50, 10};
    TdsMesh gr = grapes.finish();
    for (Vec3f &p : gr.vertices) p = p + Vec3f{95, -10, 46};
    s.meshes.push_back(ch);
    s.meshes.push_back(gr);

    s.lights = {omni("key", {-390, -520, 650}, 1.0f, 0.95f, 0.85f),
                omni("fill", {1350, -600, 600}, 0.5f, 0.55f, 0.7f),
                omni("back", {0, 1100, 700}, 0.6f, 0.5f, 0.4f),
                omni("table", {200, -300, -1500}, 0.5f, 0.5f, 0.5f)};
    s.cameras = {camera(frukt_view(0).eye, frukt_view(0).look, 50)};
    s.start_frame = 0;
    s.end_frame = 360;
    TdsNode cam{TDS_CAMERA_NODE, "camera", {}};
    TdsNode target{TDS_TARGET_NODE, "camera", {}};
    for (int k = 0; k <= kFruktKeys; ++k) {
        const FruktView v = frukt_view(k);
        cam.position.push_back({uint32_t(360 * k / kFruktKeys), v.eye});
        target.position.push_back({uint32_t(360 * k / kFruktKeys), v.look});
    }
    s.nodes = {cam, target};
    return s;
}

// Scene 6: two meshing gears and a ring of sparks, under the credits that
// the timeline adds over the middle rows. The timeline turns the ring
// (second object) into particles, gives the third object a lit metal and
// sets the ranges of the eight omni lights to 100, 90 and 40. A light adds
// about range / distance of its colour (of the small gear's material, for
// that gear) to a face turned to it, so each light is placed to keep that
// ratio near 0.4 to 0.65 on the faces it reaches and no face comes near
// white. The sparks are few enough that their glows touch without piling up
// to white. The timeline moves the even-numbered sparks into a small cloud
// about the origin, inside the big gear's body; the odd ones stay on the
// ring.
TdsScene make_kugg() {
    TdsScene s;
    s.materials = {flat("gearflat", 200, 200, 200), flat("spark", 255, 180, 90),
                   metal("gearmetal", 140, 190, 240)};
    MeshBuilder big("kugg1");
    big.material("gearflat");
    // Thick and placed so that its body holds the cloud of sparks (within 20
    // units of the origin): a cloud of 60 glows in view would burn white.
    big.gear(78, 98, 14, 42, 24);
    big.transform([](Vec3f p) { return rotate_x(p, kPi / 2) + Vec3f{-50, 0, 5}; });
    MeshBuilder sparks("sparks");
    sparks.material("spark");
    // 120 vertices on a wavy ring; thin triangles join neighbours.
    const int n = 120;
    for (int i = 0; i < n; ++i) {
        const float th = 2 * kPi * float(i) / float(n);
        const float r = 150 + 12 * kmath::sin(7 * th);
        sparks.vertex({r * kmath::cos(th), r * kmath::sin(th), 20 * kmath::sin(5 * th)});
    }
    for (int i = 0; i < n; i += 2)
        sparks.tri(uint16_t(i), uint16_t((i + 1) % n), uint16_t((i + 2) % n));
    MeshBuilder small("kugg3");
    small.material("gearmetal");
    // Its axis lies across the big gear's (file x, tilted up, against file
    // y), and it stands behind and beside it: the camera's orbit shows one
    // of the two faces whenever the other is seen edge on, and neither hides
    // the other then; as the camera rises, the tilt opens its face.
    small.gear(48, 66, 10, 10, 16);
    small.transform([](Vec3f p) { return rotate_y(p, kPi / 2 - 0.6f) + Vec3f{92, 100, 30}; });
    s.meshes = {big.finish(), sparks.finish(), small.finish()};
    // The camera circles at about 255 units, rising from the gears' height
    // to 140 above; the big gear faces -y and +y, the small one -x and +x.
    // Each light adds 0.3 to 0.5 of its colour to the faces it reaches, so
    // that the faces stay in dark, saturated colours under the credits.
    s.lights = {
        omni("main", {-50, -250, 55}, 0.68f, 0.52f, 0.36f), // warm key on the big gear
        omni("side", {400, -80, 45}, 0.55f, 0.75f, 1.0f),   // cool key on the small gear
        omni("back", {-50, 110, 55}, 1.0f, 0.45f, 0.15f),   // big gear's back, orange
        omni("back2", {0, 200, 30}, 0.6f, 0.4f, 1.0f),      // small gear's inner face
        omni("top", {0, 0, 190}, 0.3f, 0.7f, 1.0f),         // teeth from above, cyan
        omni("under", {0, -30, -170}, 0.9f, 0.3f, 0.6f),    // teeth from below, magenta
        omni("left", {-215, 20, 15}, 1.0f, 0.55f, 0.15f),   // the big gear's rim
        omni("right", {230, 60, 10}, 0.4f, 0.9f, 0.7f),     // the small gear's outer face
    };
    s.cameras = {camera({0, -260, 0}, {0, 0, 0}, 35)};
    return s;
}

// Scene 8: a big crystal with a ring of shards at depth 40, above the thin
// logo that the timeline subtracts from rows 100 to 199 (its letters fill
// rows 166 to 196), and a cluster of loose crystals floating between it and
// the eye. The timeline sways the camera within about 5 units of the origin
// and keeps the first light there with range 4; the camera looks level
// along file +y (lens 400, about 250 pixels per unit at depth 1), so that
// sway moves the crystal some 30 pixels and the near crystals, 8 to 16
// units away, three to five times as far: the depth reads from the
// parallax. The near ones pass through the moving light's reach, which
// flickers on them. Lights of the reader's range of 1000 light everything
// from far away: a strong white key from above, a violet rim from behind and
// a faint blue light from below in front for the pointed lower facets, so the
// saturated crystals show bright faces beside deep ones.
constexpr float kYeahDepth = 40.0f;

// A crystal point: a hexagonal bipyramid `len` long along z, `r` wide.
void crystal_point(MeshBuilder &m, float len, float r) {
    m.lathe({{0, -0.5f * len}, {r, -0.1f * len}, {0.8f * r, 0.25f * len}, {0, 0.5f * len}}, 6);
}

TdsScene make_yeah() {
    TdsScene s;
    s.materials = {metal("crystal", 230, 60, 210), metal("shard", 255, 165, 30),
                   metal("float", 40, 200, 255)};
    const Vec3f centre{0, kYeahDepth, 11.5f};
    MeshBuilder gem("crystal");
    gem.material("crystal");
    // A brilliant: a pointed pavilion, a girdle, a crown and a flat table;
    // 18 across and 14.4 tall.
    gem.lathe({{0, -8.4f}, {7.2f, -1.0f}, {9.0f, 0.75f}, {6.45f, 4.65f}, {3.75f, 6.0f}, {0, 6.0f}},
              10);
    gem.transform([&](Vec3f p) { return rotate_z(p, 0.2f) + centre; });
    MeshBuilder shards("shards");
    shards.material("shard");
    for (int i = 0; i < 8; ++i) {
        const float th = 2 * kPi * float(i) / 8 + kPi / 8;
        shards.lathe({{0, -2.0f}, {1.1f, 0}, {0, 2.0f}}, 4);
        shards.transform([&](Vec3f p) {
            return rotate_x(p, th) + centre +
                   Vec3f{14.5f * kmath::cos(th), 5.0f * kmath::sin(th),
                         1.6f * kmath::sin(2 * th) - 1.0f};
        });
    }
    // The near cluster: (x, depth, z, length, width, tilt about y, tilt
    // about x). Kept off the middle of the picture, where the crystal is,
    // and off the bottom rows, where the tiles are.
    struct Near {
        float x, y, z, len, r, ay, ax;
    };
    const Near near[] = {
        {-6.4f, 10, 2.6f, 2.6f, 0.7f, 0.5f, 0.3f},    {5.8f, 9, 3.0f, 2.2f, 0.6f, -0.7f, 0.2f},
        {-4.2f, 13, -1.2f, 2.0f, 0.55f, 1.1f, -0.4f}, {6.6f, 14, -0.4f, 2.4f, 0.65f, -1.2f, 0.5f},
        {-8.5f, 16, 5.2f, 2.8f, 0.75f, 0.2f, 0.9f},   {9.0f, 17, 6.0f, 2.6f, 0.7f, -0.3f, -0.8f},
        {-2.6f, 8, 3.7f, 1.4f, 0.4f, 0.9f, 1.2f},     {3.0f, 11, 4.4f, 1.6f, 0.45f, -1.0f, -1.1f},
        {-12.0f, 22, 0.5f, 3.2f, 0.85f, 0.6f, 0.1f},  {12.5f, 23, 1.5f, 3.4f, 0.9f, -0.6f, -0.2f},
        {-5.0f, 25, 9.5f, 2.4f, 0.6f, 1.3f, 0.6f},    {6.0f, 26, 10.0f, 2.2f, 0.6f, -1.4f, 0.4f},
    };
    MeshBuilder cluster("near");
    cluster.material("float");
    for (const Near &n : near) {
        crystal_point(cluster, 1.3f * n.len, 1.3f * n.r);
        cluster.transform([&](Vec3f p) {
            return rotate_x(rotate_y(p, n.ay), n.ax) + Vec3f{n.x, n.y, n.z};
        });
    }
    s.meshes = {gem.finish(), shards.finish(), cluster.finish()};
    s.lights = {omni("light", {2, 0, 1}, 1.0f, 0.85f, 0.6f),
                omni("key", {-420, -560, 600}, 1.0f, 1.0f, 1.0f),
                omni("rim", {1000, 900, 300}, 0.7f, 0.3f, 0.9f),
                omni("under", {-600, -1400, -1000}, 0.15f, 0.2f, 0.5f)};
    s.cameras = {camera({4, -2, 2}, {0, kYeahDepth, 0}, 400)};
    return s;
}

// A torus about z whose faces run in bands round the ring: every `period`
// segments of the big circle, `stripe` of them take the second material.
void banded_torus(MeshBuilder &m, float major, float minor, int seg_major, int seg_minor,
                  int period, int stripe, const char *body, const char *band) {
    m.mark();
    std::vector<std::vector<uint16_t>> ids(static_cast<size_t>(seg_major));
    for (int i = 0; i < seg_major; ++i) {
        const float th = 2 * kPi * float(i) / float(seg_major);
        for (int j = 0; j < seg_minor; ++j) {
            const float ph = 2 * kPi * float(j) / float(seg_minor);
            const float r = major + minor * kmath::cos(ph);
            ids[size_t(i)].push_back(
                m.vertex({r * kmath::cos(th), r * kmath::sin(th), minor * kmath::sin(ph)}));
        }
    }
    for (int i = 0; i < seg_major; ++i) {
        m.material(i % period < stripe ? band : body);
        const size_t a = size_t(i), b = size_t((i + 1) % seg_major);
        for (int j = 0; j < seg_minor; ++j) {
            const size_t c = size_t(j), d = size_t((j + 1) % seg_minor);
            m.quad(ids[a][c], ids[b][c], ids[b][d], ids[a][d]);
        }
    }
    m.orient_outward();
}

// Scene 7: a torus knot that the demo chrome-maps, inside a finely divided
// ring that the warp point bulges as it passes through (a warp point leaves
// the object of its own index alone, so only the ring is warped). The knot
// is about 380 units across (up to 150 pixels from the camera); the ring is
// just wide enough that the two never meet as they tumble together (the knot
// lies within 189 of its centre, the ring's hole is 199) and small enough
// that the warp's bulge keeps it inside the frame. It is violet with gold
// bands, lit cool from one side and pink from the other.
TdsScene make_daddy() {
    TdsScene s;
    s.materials = {metal("chrome", 200, 210, 230), metal("ringmat", 150, 84, 224),
                   metal("ringgold", 220, 160, 70)};
    MeshBuilder knot("knot");
    knot.material("chrome");
    torus_knot(knot, 2, 3, 56, 21, 180, 12);
    MeshBuilder ring("ring");
    banded_torus(ring, 214, 15, 144, 16, 18, 3, "ringmat", "ringgold");
    ring.transform([](Vec3f p) { return rotate_x(p, kPi / 2); });
    s.meshes = {knot.finish(), ring.finish()};
    // The ring's metal takes about 1000 / distance of its colour from each
    // light: at these distances it stays below white beside the knot.
    s.lights = {omni("l1", {-500, -900, 500}, 0.6f, 0.8f, 1.0f),
                omni("l2", {900, -1100, -450}, 1.0f, 0.4f, 0.7f)};
    s.cameras = {camera({0, -470, 36}, {0, 0, 0}, 35)};
    return s;
}

// A faceted star about the origin facing -y: `points` ridges from `outer`
// to `inner` in the xz plane, raised to a point `depth` in front and behind,
// so every face leans its own way and takes its own share of the lights.
void faceted_star(MeshBuilder &m, int points, float outer, float inner, float depth) {
    m.mark();
    const uint16_t front = m.vertex({0, -depth, 0}), back = m.vertex({0, depth, 0});
    std::vector<uint16_t> rim;
    for (int i = 0; i < 2 * points; ++i) {
        const float th = kPi / 2 + kPi * float(i) / float(points);
        const float r = (i % 2) ? inner : outer;
        rim.push_back(m.vertex({r * kmath::cos(th), 0, r * kmath::sin(th)}));
    }
    for (size_t i = 0; i < rim.size(); ++i) {
        const uint16_t a = rim[i], b = rim[(i + 1) % rim.size()];
        m.tri(front, a, b);
        m.tri(back, b, a);
    }
    m.orient_outward();
}

// Scene 9: three rings of faceted stars at three depths, each ring turning
// its own way on its tracks, the camera swaying on its own; 1000 frames loop
// (100 a second). The near ring, some 230 units from the eye, reaches the
// frame's edges; the far one sits deep behind the middle. The timeline gives
// every star one dim blue-grey metal and cuts their silhouettes out of the
// streaked glow behind them, so the lights stand close: a light adds the
// metal's colour times about 1000 / distance, and near ones drive faces
// turned to them up to cyan-white while faces turned away stay deep blue.
struct StarRing {
    int count;
    float rx, rz, depth, outer, wobble, turns, tilt;
};
constexpr StarRing kFemkRings[] = {
    {6, 205, 128, -200, 44, 14, -1, 0.5f}, // near, across the frame's edges
    {7, 270, 190, 20, 50, 22, 1, 0.35f},   // middle, round the glow
    {5, 95, 70, 60, 40, 12, -2, 0.6f},     // inner, close round the centre
    {8, 520, 370, 420, 48, 30, 1, 0.25f},  // far, small behind the others
};

constexpr int kFemkKeys = 20;

Vec3f femk_position(const StarRing &ring, int i, int k) {
    const float base = 2 * kPi * float(i) / float(ring.count) + 0.4f * ring.depth / 100.0f;
    const float a = base + ring.turns * 2 * kPi * float(k) / float(kFemkKeys);
    const float r = 1.0f + (ring.wobble / ring.rx) * kmath::sin(2 * a + float(i));
    return {ring.rx * r * kmath::cos(a), ring.depth + ring.wobble * kmath::sin(3 * a),
            ring.rz * r * kmath::sin(a)};
}

TdsScene make_femk() {
    TdsScene s;
    s.materials = {metal("star", 120, 160, 200)};
    s.start_frame = 0;
    s.end_frame = 1000;
    int n = 0;
    for (const StarRing &ring : kFemkRings)
        for (int i = 0; i < ring.count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "star%d", ++n);
            MeshBuilder m(name);
            m.material("star");
            faceted_star(m, 5, ring.outer, 0.42f * ring.outer, 0.45f * ring.outer);
            // Each star spun in the picture plane and tilted its own way.
            const float spin = 0.9f * float(n), tx = ring.tilt * kmath::sin(1.7f * float(n)),
                        tz = ring.tilt * kmath::cos(2.3f * float(n));
            const Vec3f at = femk_position(ring, i, 0);
            m.transform(
                [&](Vec3f p) { return rotate_z(rotate_x(rotate_y(p, spin), tx), tz) + at; });
            s.meshes.push_back(m.finish());
            TdsNode node{TDS_OBJECT_NODE, name, {}};
            for (int k = 0; k <= kFemkKeys; ++k)
                node.position.push_back(
                    {uint32_t(1000 * k / kFemkKeys), femk_position(ring, i, k)});
            s.nodes.push_back(node);
        }
    s.lights = {omni("key", {-300, -420, 260}, 1.0f, 1.0f, 1.0f),
                omni("cyan", {420, -450, -200}, 0.35f, 0.8f, 1.0f),
                omni("rose", {-380, -300, -200}, 1.0f, 0.4f, 0.85f),
                omni("deep", {0, 230, 0}, 0.8f, 0.6f, 1.0f),
                omni("rim", {420, 300, 260}, 0.5f, 0.8f, 1.0f)};
    s.cameras = {camera({0, -430, 0}, {0, 0, 0}, 35)};
    TdsNode cam{TDS_CAMERA_NODE, "camera", {}};
    const Vec3f sway[5] = {
        {0, -430, 0}, {90, -400, 50}, {0, -370, 0}, {-90, -400, -50}, {0, -430, 0}};
    for (int k = 0; k < 5; ++k) cam.position.push_back({uint32_t(250 * k), sway[k]});
    TdsNode target{TDS_TARGET_NODE, "camera", {{0, {0, 0, 0}}}};
    s.nodes.push_back(cam);
    s.nodes.push_back(target);
    return s;
}

// Scene 10: a wire globe and ring drawn in chalk white and red over the
// paper drawing behind them (dark lines on slate), and a spiked core (the
// last object) that the timeline grows twenty times in its first 1.3 s and
// turns about the vertical; grown, its spikes reach out through the globe's
// wires. The camera comes in on its tracks (75 frames a second) the whole
// scene long, from some 720 units to 330 while it circles a third of the
// way round and sinks towards the ring's plane, so that everything keeps
// growing in the frame after the core has.
constexpr int kTingKeys = 8;

Vec3f ting_eye(int k) {
    const float u = float(k) / float(kTingKeys);
    const float a = -kPi / 2 + 2.1f * u, dist = 680.0f - 360.0f * u;
    return {dist * kmath::cos(a), dist * kmath::sin(a), 260.0f - 160.0f * u};
}

TdsScene make_ting() {
    TdsScene s;
    s.materials = {wire("ink", 225, 240, 255), wire("inkred", 235, 80, 60),
                   metal("core", 230, 150, 70)};
    MeshBuilder globe("globe");
    globe.material("ink");
    globe.sphere(150, 16, 7);
    MeshBuilder ring("ring");
    ring.material("inkred");
    // Fine enough round the ring that its wires draw as smooth curves.
    ring.torus(215, 2.5f, 128, 3);
    ring.transform([](Vec3f p) { return rotate_x(p, 0.35f); });
    MeshBuilder core("core");
    core.material("core");
    // A ball 5 units across with twelve spikes, about 18 across their tips:
    // grown twenty times, the ball fills a third of the globe and the tips
    // stand 30 beyond its wires.
    core.sphere(2.5f, 12, 7);
    for (int i = 0; i < 12; ++i) {
        const float th = 2 * kPi * float(i % 6) / 6 + (i < 6 ? 0 : kPi / 6);
        const float ph = i < 6 ? 0.6f : -0.6f;
        core.lathe({{0, 0}, {0.9f, 0}, {0, 7.0f}}, 5);
        core.transform([&](Vec3f p) {
            Vec3f q = rotate_y(p, kPi / 2 - ph);
            return rotate_z(q, th) + Vec3f{2.0f * kmath::cos(th) * kmath::cos(ph),
                                           2.0f * kmath::sin(th) * kmath::cos(ph),
                                           2.0f * kmath::sin(ph)};
        });
    }
    s.meshes = {globe.finish(), ring.finish(), core.finish()};
    s.lights = {omni("l1", {-400, -500, 400}, 1.0f, 0.95f, 0.85f),
                omni("l2", {500, -300, -100}, 0.5f, 0.6f, 0.9f)};
    s.cameras = {camera(ting_eye(0), {0, 0, 0}, 35)};
    s.start_frame = 0;
    s.end_frame = 1200;
    TdsNode cam{TDS_CAMERA_NODE, "camera", {}};
    for (int k = 0; k <= kTingKeys; ++k)
        cam.position.push_back({uint32_t(1200 * k / kTingKeys), ting_eye(k)});
    TdsNode target{TDS_TARGET_NODE, "camera", {{0, {0, 0, 0}}, {1200, {0, 0, 20}}}};
    s.nodes = {cam, target};
    return s;
}

} // namespace

std::vector<TdsScene> make_scene_sources() {
    return {make_femk(), make_vag(),  make_dooleys(), make_add(), make_frukt(),
            make_kugg(), make_yeah(), make_daddy(),   make_ting()};
}

std::vector<KitMember> make_scenes() {
    std::vector<KitMember> members;
    std::vector<TdsScene> sources = make_scene_sources();
    for (size_t i = 0; i < sources.size(); ++i)
        members.push_back({kSceneMembers[i], write_3ds(sources[i])});
    return members;
}
