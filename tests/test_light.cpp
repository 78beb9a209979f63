/*
 * Tests the colours that spotlights, omni lights and ambient light give to faces and vertices. The
 * early tests set light directions and camera-space positions by hand, so the expected colours
 * follow from a few numbers, including truncation, saturation and a distance of zero. One test
 * holds the omni factor bit for bit to a direction built by spot_direction. The last takes the
 * single calls' results as the reference and demands the same colours from the list, batch and
 * vertex loops, switching the globals vector_loops and use_avx2 as it goes.
 */
#include "engine/light.h"
#include "tests/support/mesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// One face whose three vertices lie around `centre` in camera space, with the
// given camera-space normal on the face and its vertices.
struct LitFace {
    VERTEX v[3]{};
    FACE face;
    MATERIAL material;
    LitFace(VEC4 centre, VEC4 normal) {
        // The offsets add up to zero on both axes (-1 + 2 - 1 and -1 + 0 + 1), so the centroid is
        // exactly the given centre.
        const float off[3][2] = {{-1, -1}, {2, 0}, {-1, 1}};
        for (int k = 0; k < 3; ++k) {
            v[k].cam = pt(centre.x + off[k][0], centre.y + off[k][1], centre.z);
            v[k].cam_normal = normal;
        }
        // The face points into this same object, so a copied LitFace would still refer to the
        // first one's vertices and material.
        face.va = &v[0], face.vb = &v[1], face.vc = &v[2];
        face.cam_normal = normal;
        face.material = &material;
        face.colour = RGBA{1, 2, 3, 99};
    }
};

// Overwrites the direction after add_spot, so a test chooses the angle to the normal itself,
// whatever positions were passed.
SPOT *spot(SCENE &s, VEC4 direction, float hotspot, float falloff, int r, int g, int b) {
    SPOT *sp = add_spot(&s, "s", 0, 0, 0, 0, 0, 1, r, g, b, hotspot, falloff);
    sp->direction[0] = direction.x, sp->direction[1] = direction.y, sp->direction[2] = direction.z;
    return sp;
}

// Sets the camera-space position directly, as no camera transform runs in these tests. With the
// default range of 1000, a light at distance 1000 that faces the surface squarely has factor 1.
OMNI *omni(SCENE &s, VEC4 cam, int r, int g, int b, float range = 1000.0f) {
    OMNI *o = add_omni(&s, "o", 0, 0, 0, r, g, b, range);
    o->cam = cam;
    return o;
}

struct SpotCase {
    const char *name;
    float g; // cosine between normal and direction
    float hotspot, falloff;
    float want;
};

TEST(Light, SpotFactorFollowsTheAngleRule) {
    // The wanted values fit an angle a = 90 g, held at 0 for negative g, with full light up to the
    // hotspot, none from the falloff on and a straight ramp between. For g = 0.5, a is 45, so 30
    // and 60 give (60 - 45) / (60 - 30) = 0.5. With both limits at 45 the ramp has no width, and
    // the falloff wins with 0.
    const SpotCase cases[] = {
        {"perpendicular, full", 0.0f, 0.0f, 10.0f, 1.0f},
        {"along the normal, falloff 90", 1.0f, 30.0f, 90.0f, 0.0f},
        {"halfway between hotspot and falloff", 0.5f, 30.0f, 60.0f, 0.5f},
        {"inside the hotspot", 0.2f, 30.0f, 60.0f, 1.0f},
        {"beyond the falloff", 0.9f, 30.0f, 60.0f, 0.0f},
        {"facing away counts as a = 0", -0.7f, 5.0f, 60.0f, 1.0f},
        {"falloff below hotspot", 0.5f, 60.0f, 30.0f, 0.0f},
        {"equal hotspot and falloff", 0.5f, 45.0f, 45.0f, 0.0f},
    };
    for (const SpotCase &sc : cases) {
        SCENE s;
        const float sn = std::sqrt(1.0f - sc.g * sc.g);
        SPOT *sp = spot(s, pt(sn, 0.0f, sc.g), sc.hotspot, sc.falloff, 0, 0, 0);
        const float n[3] = {0, 0, 1};
        EXPECT_NEAR(spot_factor(n, sp), sc.want, 1e-5f) << sc.name;
    }
}

TEST(Light, NoLightsGiveTheAmbientColour) {
    SCENE s;
    s.ambient = COLOUR{10, 20, 30};
    LitFace lf(pt(0, 0, 50), pt(0, 0, -1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.b, 10);
    EXPECT_EQ(lf.face.colour.g, 20);
    EXPECT_EQ(lf.face.colour.r, 30);
    EXPECT_EQ(lf.face.colour.a, 99); // the fourth byte is left as it was
    // The material form must give the same ambient colour: the material's colour replaces that of
    // the lights, not the ambient.
    lf.face.colour = RGBA{0, 0, 0, 7};
    light_face_material(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.a, 7);
    EXPECT_EQ(lf.face.colour.r, 30);
    light_vertex(&s, &lf.v[0]);
    EXPECT_EQ(lf.v[0].lit.b, 10);
    EXPECT_EQ(lf.v[0].lit.g, 20);
    EXPECT_EQ(lf.v[0].lit.r, 30);
}

TEST(Light, SpotAddsHalfItsColourHalfwayThroughTheFalloff) {
    SCENE s;
    // The cosine to the normal is 0.5, which the ramp from 30 to 60 turns into a factor of 0.5;
    // sqrt(0.75) keeps the direction at unit length.
    spot(s, pt(std::sqrt(0.75f), 0.0f, 0.5f), 30.0f, 60.0f, 200, 100, 51);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 100);
    EXPECT_EQ(lf.face.colour.g, 50);
    EXPECT_EQ(lf.face.colour.b, 25); // 25.5 truncated
}

struct OmniCase {
    float distance; // along -n from the centroid
    int colour;
    int want;
};

TEST(Light, OmniScalesWithRangeOverDistance) {
    // For a light square on, the factor is range / distance with a range of 1000: at 500 it is 2,
    // so 100 becomes 200 and 128 would be 256 but stops at 255; at 2000 it is 0.5.
    const OmniCase cases[] = {
        {500.0f, 100, 200},
        {500.0f, 128, 255},
        {2000.0f, 100, 50},
        {1000.0f, 77, 77},
    };
    for (const OmniCase &oc : cases) {
        SCENE s;
        // Normal (0, 0, 1) at the centroid (0, 0, 50); the light at z - d.
        omni(s, pt(0, 0, 50.0f - oc.distance), oc.colour, oc.colour, oc.colour);
        LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
        light_face(&s, &lf.face);
        EXPECT_EQ(lf.face.colour.r, oc.want) << oc.distance << " " << oc.colour;
        light_vertex(&s, &lf.v[0]); // a vertex one unit off the centroid
        // The vertex sits at (-1, -1), so the cosine and the distance both take off a little: at
        // 500 the factor is about 1.99998, and 100 times that truncates to 199.
        EXPECT_NEAR(lf.v[0].lit.g, oc.want, 1) << oc.distance;
    }
}

TEST(Light, OmniBehindTheSurfaceAddsNothing) {
    SCENE s;
    // The light lies 500 along the normal, and light counts from the opposite side: the direction
    // towards it gives a cosine of -1, held at 0. Normals thus point away from the lit side.
    omni(s, pt(0, 0, 550), 200, 200, 200);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 0);
}

TEST(Light, OmniOnTheSurfacePointAddsNothing) {
    SCENE s;
    s.ambient = COLOUR{5, 5, 5};
    spot(s, pt(1, 0, 0), 10.0f, 20.0f, 40, 40, 40);
    // The light sits exactly on the vertex, where range / distance has no value. Its share must be
    // 0 while the full spotlight still counts: 5 + 40 = 45.
    omni(s, pt(3, 4, 50), 200, 200, 200);
    VERTEX v{};
    v.cam = pt(3, 4, 50);
    v.cam_normal = pt(0, 0, 1);
    light_vertex(&s, &v);
    EXPECT_EQ(v.lit.r, 45);
}

TEST(Light, AmbientAndContributionsSaturate) {
    SCENE s;
    s.ambient = COLOUR{250, 250, 250};
    spot(s, pt(1, 0, 0), 10.0f, 20.0f, 10, 10, 10);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 255);
    light_face_material(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.g, 250); // the material colour is black
    light_vertex(&s, &lf.v[1]);
    EXPECT_EQ(lf.v[1].lit.b, 255);
}

TEST(Light, FaceMaterialColourReplacesEveryLightsColour) {
    SCENE s;
    // The spotlight's direction is at right angles to the normal, factor 1, and the omni is at
    // twice its range, factor 0.5.
    spot(s, pt(1, 0, 0), 10.0f, 20.0f, 255, 255, 255);
    omni(s, pt(0, 0, 50.0f - 2000.0f), 255, 0, 0);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    lf.material.colour = RGBA{60, 40, 20, 0}; // blue 60, green 40, red 20
    light_face_material(&s, &lf.face);
    // Full spot plus half an omni, both in the material colour.
    EXPECT_EQ(lf.face.colour.r, 20 + 10);
    EXPECT_EQ(lf.face.colour.g, 40 + 20);
    EXPECT_EQ(lf.face.colour.b, 60 + 30);
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 255);
    EXPECT_EQ(lf.face.colour.g, 255);
}

TEST(Light, OverbrightOmniSaturatesInsteadOfWrapping) {
    SCENE s;
    // The factor is about 1e30 / 1e-3 = 1e33, far more than an integer can hold, so the limit has
    // to apply before the value is turned into one.
    omni(s, pt(0, 0, 50.0f - 1e-3f), 200, 200, 200, 1e30f);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 255);
}

// The omni factor's direction is the unit vector spot_direction makes from the
// point towards the light, bit for bit: checked against that construction
// over random points, normals, ranges and light positions.
TEST(Light, OmniFactorUsesTheSpotDirection) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f), unit(-1.0f, 1.0f),
        range(1.0f, 200.0f);
    for (int i = 0; i < 20000; ++i) {
        SCENE s;
        OMNI *o = omni(s, pt(coord(rng), coord(rng), coord(rng)), 1, 1, 1, range(rng));
        const float p[3] = {coord(rng), coord(rng), coord(rng)};
        float n[3] = {unit(rng), unit(rng), unit(rng)};
        const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float &c : n) c = c / nl;
        SPOT towards{};
        towards.cam_position = o->cam;
        towards.cam_target = pt(p[0], p[1], p[2]);
        spot_direction(&towards);
        const float *e = towards.direction;
        // e runs from the point to the light and the lit side lies against the normal, hence the
        // minus sign. The limits matter because rounding can push the cosine of two unit vectors
        // slightly past 1.
        float c = -(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]);
        c = c > 0.0f ? (c > 1.0f ? 1.0f : c) : 0.0f;
        const float dx = o->cam.x - p[0], dy = o->cam.y - p[1], dz = o->cam.z - p[2];
        // The squares are summed in float and only the root is taken in double. The comparison
        // below is for equality, so this order of operations is part of what is checked.
        const float len = float(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
        const float expect = c * (o->range / len);
        ASSERT_EQ(omni_factor(p, n, o), expect) << i;
    }
}

// light_faces, light_face_batch and light_vertices against the single calls,
// in every form
// the processor has: light setups with the extremes (a light on the point,
// ranges of 0, NaN and infinite ones, overbright sums, lights far enough for
// the squared distance to overflow, spotlights before the omnis) times faces
// with the extremes (NaN, infinite and zero normals, a centroid on a light,
// facing away) and their corners as vertices, every material colour choice,
// and batches of every length up to 19 so that partly filled groups of lanes
// are met.
struct LightSetup {
    const char *name;
    COLOUR ambient;
    std::vector<OMNI> omnis; // cam, colour and range are used
    bool spot;
};

struct FaceCase {
    VEC4 a, b, c; // camera-space corners
    VEC4 normal;
    RGBA material;
};

struct FormsGuard {
    // Puts the global loop switches back to what the build and the processor allow. A failed
    // ASSERT leaves the test function early, and the destructor still runs, so later tests do not
    // inherit a forced form.
    ~FormsGuard() {
        vector_loops = VELMORA_SSE2 || VELMORA_NEON;
        use_avx2 = detect_avx2();
    }
};

// Takes red, green, blue, while RGBA stores blue first, so the order is turned round here.
OMNI omni_at(VEC4 cam, int r, int g, int b, float range) {
    OMNI o{};
    o.cam = cam;
    o.colour = RGBA{uint8_t(b), uint8_t(g), uint8_t(r), 0};
    o.range = range;
    return o;
}

TEST(Light, BatchedFacesAndVerticesGetTheColoursOfTheSingleCallsInEveryForm) {
    FormsGuard restore;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // At 1e20 the squared distance is 1e40, above the largest float of about 3.4e38, so it becomes
    // infinite.
    const LightSetup setups[] = {
        {"one light", {0, 0, 0}, {omni_at(pt(40, -30, 20), 255, 200, 100, 900)}, false},
        {"seven lights, ambient",
         {30, 20, 10},
         {omni_at(pt(-700, -950, 1000), 255, 216, 166, 1200),
          omni_at(pt(800, 1000, 900), 255, 204, 127, 1300),
          omni_at(pt(1550, -1550, 700), 127, 140, 204, 800),
          omni_at(pt(1550, 1550, 700), 127, 140, 204, 800),
          omni_at(pt(-1550, 1550, 700), 127, 140, 204, 800),
          omni_at(pt(-1550, -1550, 700), 127, 140, 204, 800),
          omni_at(pt(0, 0, -1500), 153, 102, 127, 700)},
         false},
        {"overbright, then ranges of 0, NaN, infinity and below 0",
         {250, 0, 128},
         {omni_at(pt(0, 0, 40), 200, 200, 200, 1e30f), omni_at(pt(0, 0, 40), 90, 80, 70, 0.0f),
          omni_at(pt(5, 5, 30), 255, 255, 255, 1e30f), omni_at(pt(5, 5, 30), 255, 1, 0, nan),
          omni_at(pt(-5, 5, 30), 40, 50, 60, inf), omni_at(pt(9, -9, 9), 40, 50, 60, -300.0f),
          omni_at(pt(-5, 5, 30), 0, 0, 0, inf)},
         false},
        {"lights on the centroids and at overflowing distances",
         {1, 2, 3},
         {omni_at(pt(1, 1, 30), 20, 10, 5, 200), omni_at(pt(1, 1, 50), 200, 100, 50, 500),
          omni_at(pt(1e20f, 0, 0), 255, 255, 255, 1e30f),
          omni_at(pt(0, 0, 50.000004f), 255, 255, 255, 1e-30f),
          omni_at(pt(nan, 0, 0), 10, 10, 10, 100), omni_at(pt(0, -inf, 0), 10, 10, 10, 100)},
         false},
        {"spotlight before the omnis",
         {5, 6, 7},
         {omni_at(pt(20, -80, 10), 120, 240, 60, 400)},
         true},
    };
    // The corners of the first two faces average to (1, 1, 50), where one setup places a light;
    // the faces with three equal corners at (0, 0, 40) and (5, 5, 30) meet lights of another setup
    // the same way.
    const FaceCase faces[] = {
        {pt(0, 0, 50), pt(3, 0, 50), pt(0, 3, 50), pt(0, 0, 1), RGBA{60, 40, 20, 9}},
        {pt(0, 0, 50), pt(3, 0, 50), pt(0, 3, 50), pt(0, 0, -1), RGBA{255, 255, 255, 0}},
        {pt(-10, 4, 80), pt(7, 1, 82), pt(2, -9, 79), pt(0.6f, -0.48f, -0.64f), RGBA{1, 2, 3, 4}},
        {pt(-10, 4, 80), pt(7, 1, 82), pt(2, -9, 79), pt(nan, 0, 1), RGBA{90, 80, 70, 0}},
        {pt(-10, 4, 80), pt(7, 1, 82), pt(2, -9, 79), pt(0, inf, 0), RGBA{90, 80, 70, 0}},
        {pt(-10, 4, 80), pt(7, 1, 82), pt(2, -9, 79), pt(0, 0, 0), RGBA{90, 80, 70, 0}},
        {pt(0, 0, 40), pt(0, 0, 40), pt(0, 0, 40), pt(0, 0, -1), RGBA{200, 10, 0, 0}},
        {pt(5, 5, 30), pt(5, 5, 30), pt(5, 5, 30), pt(0.0f, -0.6f, -0.8f), RGBA{3, 200, 100, 0}},
        {pt(1e6f, -1e6f, 3e6f), pt(1e6f, 1e6f, 3e6f), pt(-1e6f, 0, 3e6f), pt(0, 0, -1),
         RGBA{128, 128, 128, 0}},
        {pt(1e-30f, 0, 0), pt(0, 1e-30f, 0), pt(0, 0, 1e-30f), pt(-0.36f, 0.48f, -0.8f),
         RGBA{255, 0, 255, 0}},
        {pt(nan, 0, 0), pt(0, 0, 1), pt(0, 1, 0), pt(0, 0, -1), RGBA{7, 7, 7, 0}},
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const LightSetup &setup : setups) {
        SCENE s;
        s.ambient = setup.ambient;
        for (const OMNI &o : setup.omnis) {
            OMNI *added = omni(s, o.cam, 0, 0, 0, o.range);
            added->colour = o.colour;
        }
        if (setup.spot) spot(s, pt(0.0f, 0.6f, -0.8f), 20.0f, 50.0f, 100, 150, 200);

        // The table's faces, then random ones around the lights, each once
        // with its material's colour and once with the lights' own.
        std::vector<FaceCase> cases(std::begin(faces), std::end(faces));
        for (int i = 0; i < 12; ++i) {
            const VEC4 c = pt(unit(rng) * 900, unit(rng) * 900, unit(rng) * 900 + 1000);
            const VEC4 n = pt(unit(rng), unit(rng), unit(rng));
            const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            cases.push_back(FaceCase{c, pt(c.x + 9, c.y, c.z), pt(c.x, c.y + 9, c.z),
                                     pt(n.x / l, n.y / l, n.z / l),
                                     RGBA{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0}});
        }
        // 11 table faces and 12 random ones, each twice, make 46 faces and 138 vertices.
        const size_t n = cases.size() * 2;
        // Sized once and never grown, because the faces, the list and the corners keep pointers
        // into these vectors.
        std::vector<VERTEX> vertices(n * 3);
        std::vector<FACE> face(n);
        std::vector<MATERIAL> material(n);
        std::vector<FACE_LIGHT> list(n);
        std::vector<RGBA> want(n);
        for (size_t i = 0; i < n; ++i) {
            // Two neighbouring faces share a case: 0 and 1 both use case 0, the even one with the
            // material's colour and the odd one with the lights'.
            const FaceCase &fc = cases[i / 2];
            vertices[3 * i].cam = fc.a;
            vertices[3 * i + 1].cam = fc.b;
            vertices[3 * i + 2].cam = fc.c;
            face[i].va = &vertices[3 * i];
            face[i].vb = &vertices[3 * i + 1];
            face[i].vc = &vertices[3 * i + 2];
            face[i].cam_normal = fc.normal;
            material[i].colour = fc.material;
            face[i].material = &material[i];
            list[i] = FACE_LIGHT{&face[i], i % 2 == 0};
            // The index goes into the fourth byte, which lighting must leave alone; 45 is the
            // highest, so it fits.
            face[i].colour = RGBA{0, 0, 0, uint8_t(i)};
            if (list[i].material_colour)
                light_face_material(&s, &face[i]);
            else
                light_face(&s, &face[i]);
            want[i] = face[i].colour;
        }
        // The corners as lit vertices, with the face's normal.
        std::vector<VERTEX *> corners(n * 3);
        std::vector<COLOUR> want_lit(n * 3);
        for (size_t i = 0; i < n * 3; ++i) {
            vertices[i].cam_normal = face[i / 3].cam_normal;
            light_vertex(&s, &vertices[i]);
            want_lit[i] = vertices[i].lit;
            corners[i] = &vertices[i];
        }
        auto check_faces = [&](const char *name, int form, const char *how, size_t from,
                               size_t length) {
            for (size_t i = from; i < from + length; ++i) {
                const RGBA got = face[i].colour;
                ASSERT_TRUE(got.r == want[i].r && got.g == want[i].g && got.b == want[i].b &&
                            got.a == uint8_t(i))
                    << name << ", form " << form << ", face " << i << ", " << how << " of "
                    << length << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b)
                    << " want " << int(want[i].r) << " " << int(want[i].g) << " " << int(want[i].b);
            }
        };
        auto batch = std::make_unique<FACE_BATCH>();
        // 0: the plain form, 1: four lanes, 2: eight lanes.
        for (int form = 0; form < 3; ++form) {
            if (form > 0 && !VELMORA_SSE2) continue;
            // Choosing eight lanes on a processor without AVX2 would run instructions it does not
            // know.
            if (form == 2 && !detect_avx2()) continue;
            vector_loops = form > 0;
            use_avx2 = form == 2;
            // The lengths lie around the lane counts: 3, 4 and 5 for four lanes, 8 and 9 for
            // eight, 13 = 8 + 4 + 1 and 19 = 16 + 3 for mixed remainders, and n for all faces at
            // once.
            for (size_t length : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(8), size_t(9),
                                  size_t(13), size_t(19), n}) {
                // Only whole batches are run: 46 faces in nineteens start at 0 and 19, and the
                // last eight are left to other lengths, such as 1, which reaches them all.
                for (size_t from = 0; from + length <= n; from += length) {
                    // Overwrites the colours of the last round, so a face the call skips shows
                    // 0x55 and not an old correct value.
                    for (size_t i = from; i < from + length; ++i)
                        face[i].colour = RGBA{0x55, 0x55, 0x55, uint8_t(i)};
                    light_faces(&s, list.data() + from, int(length));
                    check_faces(setup.name, form, "list", from, length);
                }
                // The same faces handed over with their sums and normals.
                for (size_t from = 0; from + length <= n; from += length) {
                    batch->count = 0;
                    for (size_t i = from; i < from + length; ++i) {
                        const int j = batch->count++;
                        const FACE &f = face[i];
                        batch->face[j] = &face[i];
                        batch->material_colour[j] = list[i].material_colour;
                        // Sums of the corners, not averages. The brackets fix which two are added
                        // first, because another order can round differently and the colours must
                        // match exactly.
                        batch->sx[j] = (f.va->cam.x + f.vb->cam.x) + f.vc->cam.x;
                        batch->sy[j] = (f.va->cam.y + f.vb->cam.y) + f.vc->cam.y;
                        batch->sz[j] = (f.va->cam.z + f.vb->cam.z) + f.vc->cam.z;
                        batch->nx[j] = f.cam_normal.x;
                        batch->ny[j] = f.cam_normal.y;
                        batch->nz[j] = f.cam_normal.z;
                        face[i].colour = RGBA{0x55, 0x55, 0x55, uint8_t(i)};
                    }
                    light_face_batch(&s, *batch);
                    check_faces(setup.name, form, "batch", from, length);
                }
                // Vertices go through the same lengths, so a batch may start or end in the middle
                // of a triangle.
                for (size_t from = 0; from + length <= n * 3; from += length) {
                    for (size_t i = from; i < from + length; ++i)
                        vertices[i].lit = COLOUR{0x55, 0x55, 0x55};
                    light_vertices(&s, corners.data() + from, int(length));
                    for (size_t i = from; i < from + length; ++i) {
                        const COLOUR got = vertices[i].lit;
                        ASSERT_TRUE(got.r == want_lit[i].r && got.g == want_lit[i].g &&
                                    got.b == want_lit[i].b)
                            << setup.name << ", form " << form << ", vertex " << i << ", batch of "
                            << length << ": " << int(got.r) << " " << int(got.g) << " "
                            << int(got.b) << " want " << int(want_lit[i].r) << " "
                            << int(want_lit[i].g) << " " << int(want_lit[i].b);
                    }
                }
            }
        }
    }
}

} // namespace
