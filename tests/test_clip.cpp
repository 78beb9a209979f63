/*
 * Checks the clipping of polygons against planes, where the kept side is the one whose signed
 * distance, normal times position minus an integer offset, is not negative. Tests build a polygon
 * from literal corners, pass it to a clip function and carry on with the pointer that comes back.
 * That result is what gets released, since the clip takes over its input. Expected corners are
 * listed in output order, so the tests fix the order of the result as well as its shape.
 */
#include "engine/clip.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

PLANE plane(float a, float b, float c, int d) {
    PLANE p{};
    p.normal[0] = a, p.normal[1] = b, p.normal[2] = c;
    p.offset = d;
    return p;
}

// The defaults let tests that look only at positions give three numbers per corner.
struct Corner {
    float x, y, z;
    uint8_t u = 0, v = 0;
    float n[3] = {0, 0, 0};
};

// Appending through count relies on polygon_obtain handing out a polygon whose count is 0. There
// is no bounds check here; the tests pass at most three corners. The caller owns the result until
// it clips or releases it.
POLYGON *make(const std::vector<Corner> &cs) {
    POLYGON *p = polygon_obtain();
    for (const Corner &c : cs) {
        VERTEX &r = p->records[p->count++];
        r.pos = VEC4{c.x, c.y, c.z, 0.0f};
        r.u = c.u, r.v = c.v;
        for (int k = 0; k < 3; ++k) r.normal[k] = c.n[k];
    }
    return p;
}

using ClipFn = POLYGON *(*)(POLYGON *, PLANE);
// All four must agree on positions, so the geometric tests loop over them; they differ in which
// corner attributes they interpolate.
const ClipFn VARIANTS[] = {clip_polygon, clip_polygon_normal, clip_polygon_uv,
                           clip_polygon_normal_uv};

void expect_positions(const POLYGON *p, const std::vector<Corner> &want) {
    // A mismatch leaves this helper before the loop can index past want, but the calling test
    // carries on.
    ASSERT_EQ(p->count, int(want.size()));
    for (int i = 0; i < p->count; ++i) {
        EXPECT_FLOAT_EQ(p->records[i].pos.x, want[size_t(i)].x) << "corner " << i;
        EXPECT_FLOAT_EQ(p->records[i].pos.y, want[size_t(i)].y) << "corner " << i;
        EXPECT_FLOAT_EQ(p->records[i].pos.z, want[size_t(i)].z) << "corner " << i;
    }
}

TEST(Clip, TriangleInsideComesBackUnchanged) {
    const std::vector<Corner> tri = {{1, 2, 30, 10, 20, {0.5f, 0, 0}},
                                     {-4, 5, 40, 30, 40, {0, 1, 0}},
                                     {7, -8, 50, 50, 60, {0, 0, -1}}};
    for (ClipFn clip : VARIANTS) {
        POLYGON *p = clip(make(tri), plane(0, 0, 1, 10));
        expect_positions(p, tri);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p->records[i].u, tri[size_t(i)].u);
            EXPECT_EQ(p->records[i].v, tri[size_t(i)].v);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(p->records[i].normal[k], tri[size_t(i)].n[k]);
        }
        polygon_release(p);
    }
}

// Output starts with the edge from the last corner into corner 0. Here that edge runs from z 15 to
// z 5 and crosses z = 10 halfway, at (0, 0, 10). Edge 0-1 is wholly outside and adds nothing; edge
// 1-2 adds its crossing (1, 0, 10) and then corner 2.
TEST(Clip, CrossingPointsFollowTheCornerOrder) {
    for (ClipFn clip : VARIANTS) {
        POLYGON *p = clip(make({{-1, 0, 5}, {1, 0, 5}, {1, 0, 15}}), plane(0, 0, 1, 10));
        expect_positions(p, {{0, 0, 10}, {1, 0, 10}, {1, 0, 15}});
        polygon_release(p);
    }
}

TEST(Clip, AttributesAreInterpolatedAtTheCrossing) {
    // Corner 0 outside (d = -5) after corner 2 inside (d = 5): o = 0.5.
    const std::vector<Corner> tri = {
        {0, 0, 5, 0, 255, {1, 0, 0}}, {0, 4, 5, 0, 255, {1, 0, 0}}, {0, 0, 15, 255, 0, {0, 1, 0}}};
    POLYGON *p = clip_polygon_normal_uv(make(tri), plane(0, 0, 1, 10));
    ASSERT_EQ(p->count, 3);
    const VERTEX &i0 = p->records[0];
    EXPECT_EQ(i0.u, 127); // 127.5 truncated
    // v runs the opposite way to u, from 0 at corner 2 to 255 at corner 0, and also meets the
    // plane at 127.5.
    EXPECT_EQ(i0.v, 127);
    // The blended normal is not brought back to unit length, which would give about 0.707 in both
    // components.
    EXPECT_FLOAT_EQ(i0.normal[0], 0.5f);
    EXPECT_FLOAT_EQ(i0.normal[1], 0.5f);
    EXPECT_FLOAT_EQ(i0.pos.z, 10.0f);
    polygon_release(p);

    // Positions-only and texture-only variants leave the other fields alone:
    // the uv variant computes bytes but not normals, and the reverse.
    p = clip_polygon_uv(make(tri), plane(0, 0, 1, 10));
    EXPECT_EQ(p->records[0].u, 127);
    polygon_release(p);
    p = clip_polygon_normal(make(tri), plane(0, 0, 1, 10));
    EXPECT_FLOAT_EQ(p->records[0].normal[1], 0.5f);
    polygon_release(p);
}

struct PlaneCase {
    const char *name;
    float d0, d1, d2; // distances of the corners (z against the plane z >= 0)
    // Depends on corner order: -1, 0, -1 gives 0 but -1, -1, 0 gives 2. So 2 does not promise that
    // anything survives the clip, nor 0 that nothing does.
    int classified;
    int clipped_count;
};

// The counts fit a rule where a corner on the plane is dropped after an outside corner and kept
// otherwise. With 0, 0, -5, corner 0 follows -5 and goes, corner 1 follows 0 and stays, leaving 1.
TEST(Clip, ClassificationAndCornersOnThePlane) {
    const PlaneCase cases[] = {
        {"outside, one on plane", -1, 0, -1, 0, 0},
        {"all on the plane", 0, 0, 0, 1, 3},
        {"across", 1, -1, 1, 2, 4},
        {"inside", 1, 2, 3, 1, 3},
        {"outside", -1, -2, -3, 0, 0},
        {"two on plane, third inside", 0, 0, 5, 1, 3},
        {"two on plane, third outside", 0, 0, -5, 0, 1},
        {"last corner on plane", -1, -1, 0, 2, 0},
    };
    for (const PlaneCase &pc : cases) {
        POLYGON *p = make({{0, 0, pc.d0}, {1, 0, pc.d1}, {0, 1, pc.d2}});
        EXPECT_EQ(classify_polygon(p, plane(0, 0, 1, 0)), pc.classified) << pc.name;
        p = clip_polygon(p, plane(0, 0, 1, 0));
        EXPECT_EQ(p->count, pc.clipped_count) << pc.name;
        for (int i = 0; i < p->count; ++i) EXPECT_GE(p->records[i].pos.z, 0.0f) << pc.name;
        polygon_release(p);
    }
}

// The offset is subtracted: 2 + 3 + 4 - 9 = 0, and 4 - (-10) = 14.
TEST(Clip, DistanceUsesTheIntegerOffset) {
    const float p[3] = {2, 3, 4};
    EXPECT_FLOAT_EQ(plane_distance(plane(1, 1, 1, 9), p), 0.0f);
    EXPECT_FLOAT_EQ(plane_distance(plane(0, 0, 1, -10), p), 14.0f);
    EXPECT_FLOAT_EQ(plane_distance(plane(-1, 0.5f, 0, 0), p), -0.5f);
}

TEST(Clip, EmptyAndShortPolygonsAreAccepted) {
    POLYGON *p = make({});
    EXPECT_EQ(classify_polygon(p, plane(0, 0, 1, 0)), 0);
    p = clip_polygon_uv(p, plane(0, 0, 1, 0));
    EXPECT_EQ(p->count, 0);
    polygon_release(p);
    // A two-corner polygon across the plane: both of its edges cross it.
    p = clip_polygon(make({{0, 0, 1}, {0, 0, -1}}), plane(0, 0, 1, 0));
    EXPECT_EQ(p->count, 3);
    polygon_release(p);
}

TEST(Clip, MorePolygonsThanThePoolHolds) {
    std::vector<POLYGON *> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(polygon_obtain());
        EXPECT_EQ(held.back()->count, 0);
        // A different mark in each polygon, read back below, would expose two of them sharing
        // storage.
        held.back()->count = i;
    }
    for (size_t i = 0; i < held.size(); ++i) {
        for (size_t j = i + 1; j < held.size(); ++j) EXPECT_NE(held[i], held[j]);
        EXPECT_EQ(held[i]->count, int(i));
    }
    for (POLYGON *p : held) polygon_release(p);
}

// Random triangles through the five planes of a frustum: the result lies on
// the inner side of every plane, has at most 8 corners, and projects onto the
// 400 x 300 target.
TEST(Clip, FrustumClippingKeepsCornersOnTheTarget) {
    std::mt19937 rng(5);
    // z reaches below zero so that some corners lie behind the viewer.
    std::uniform_real_distribution<float> xy(-3000, 3000), z(-500, 3000);
    for (float persp : {256.0f, 120.0f, 700.0f}) {
        FRUSTUM fr;
        build_frustum(&fr, persp);
        int drawn = 0;
        for (int n = 0; n < 3000; ++n) {
            POLYGON *p = make({{xy(rng), xy(rng), z(rng)},
                               {xy(rng), xy(rng), z(rng)},
                               {xy(rng), xy(rng), z(rng)}});
            for (const PLANE &pl : fr.planes) p = clip_polygon(p, pl);
            // Each plane can add at most one corner to a convex polygon: 3 + 5 = 8.
            ASSERT_LE(p->count, 8);
            if (p->count >= 3) ++drawn;
            for (int i = 0; i < p->count; ++i) {
                const VEC4 &c = p->records[i].pos;
                // Must hold before the division by z below.
                ASSERT_GT(c.z, 0.0f);
                const float sx = c.x * (persp / c.z) + 200.0f, sy = c.y * (persp / c.z) + 150.0f;
                ASSERT_GE(sx, 0.0f);
                ASSERT_LE(sx, 400.0f);
                ASSERT_GE(sy, 0.0f);
                ASSERT_LE(sy, 300.0f);
            }
            polygon_release(p);
        }
        // Guards against passing because nearly everything was clipped away.
        EXPECT_GT(drawn, 100);
    }
}

} // namespace
