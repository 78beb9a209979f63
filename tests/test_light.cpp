#include "engine/light.h"
#include "tests/support/mesh.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// One face whose three vertices lie around `centre` in camera space, with the
// given camera-space normal on the face and its vertices.
struct LitFace {
    VERTEX v[3]{};
    FACE face;
    MATERIAL material;
    LitFace(VEC4 centre, VEC4 normal) {
        const float off[3][2] = {{-1, -1}, {2, 0}, {-1, 1}};
        for (int k = 0; k < 3; ++k) {
            v[k].cam = pt(centre.x + off[k][0], centre.y + off[k][1], centre.z);
            v[k].cam_normal = normal;
        }
        face.va = &v[0], face.vb = &v[1], face.vc = &v[2];
        face.cam_normal = normal;
        face.material = &material;
        face.colour = RGBA{1, 2, 3, 99};
    }
};

SPOT *spot(SCENE &s, VEC4 direction, float hotspot, float falloff, int r, int g, int b) {
    SPOT *sp = add_spot(&s, "s", 0, 0, 0, 0, 0, 1, r, g, b, hotspot, falloff);
    sp->direction[0] = direction.x, sp->direction[1] = direction.y, sp->direction[2] = direction.z;
    return sp;
}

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
        EXPECT_NEAR(lf.v[0].lit.g, oc.want, 1) << oc.distance;
    }
}

TEST(Light, OmniBehindTheSurfaceAddsNothing) {
    SCENE s;
    omni(s, pt(0, 0, 550), 200, 200, 200);
    LitFace lf(pt(0, 0, 50), pt(0, 0, 1));
    light_face(&s, &lf.face);
    EXPECT_EQ(lf.face.colour.r, 0);
}

TEST(Light, OmniOnTheSurfacePointAddsNothing) {
    SCENE s;
    s.ambient = COLOUR{5, 5, 5};
    spot(s, pt(1, 0, 0), 10.0f, 20.0f, 40, 40, 40);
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
        float c = -(n[0] * e[0] + n[1] * e[1] + n[2] * e[2]);
        c = c > 0.0f ? (c > 1.0f ? 1.0f : c) : 0.0f;
        const float dx = o->cam.x - p[0], dy = o->cam.y - p[1], dz = o->cam.z - p[2];
        const float len = float(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
        const float expect = c * (o->range / len);
        ASSERT_EQ(omni_factor(p, n, o), expect) << i;
    }
}

} // namespace
