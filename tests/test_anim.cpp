#include "engine/anim.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct KeySpec {
    int frame;
    float x, y, z;
};

// Fills a track with keys whose spline parameters are all 0, then prepares it.
void fill(TRACK &t, const std::vector<KeySpec> &keys) {
    delete[] t.keys;
    t.num_keys = int(keys.size());
    t.keys = new KEY[keys.size()]();
    for (size_t i = 0; i < keys.size(); ++i) {
        t.keys[i].frame = keys[i].frame;
        t.keys[i].value = VEC4{keys[i].x, keys[i].y, keys[i].z, 0.0f};
    }
    prepare_track(&t);
}

} // namespace

TEST(Anim, ThreeEvenKeysGiveTheLinearSpline) {
    TRACK t;
    fill(t, {{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 20, 0, 0}});
    EXPECT_FLOAT_EQ(t.keys[1].in_tangent[0], 10.0f);
    EXPECT_FLOAT_EQ(t.keys[1].out_tangent[0], 10.0f);
    EXPECT_FLOAT_EQ(t.keys[0].out_tangent[0], 10.0f);
    EXPECT_FLOAT_EQ(t.keys[2].in_tangent[0], 10.0f);
    struct Case {
        int frame;
        float x;
    };
    const Case cases[] = {{5, 5.0f}, {15, 15.0f}, {20, 20.0f},  {25, 20.0f},
                          {0, 0.0f}, {10, 10.0f}, {1000, 20.0f}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(track_evaluate(&t, c.frame).x, c.x) << c.frame;
}

TEST(Anim, UnevenKeysUseTheSpacingCorrection) {
    // Keys at 0, 10, 40 with values 0, 10, 0: the inner key's tangents are
    // scaled by 2 * 10 / 40 and 2 * 30 / 40 of the mean difference.
    TRACK t;
    fill(t, {{0, 0, 0, 0}, {10, 10, 0, 0}, {40, 0, 0, 0}});
    // d1 = 10, d2 = -10; in = 0.5*0.5*10 + 0.5*0.5*-10 = 0; out = 1.5*0.5*0 = 0.
    EXPECT_FLOAT_EQ(t.keys[1].in_tangent[0], 0.0f);
    // Key 0: A = 0, D = 10, out = 1.5 * 10 = 15.
    EXPECT_FLOAT_EQ(t.keys[0].out_tangent[0], 15.0f);
    // Key 2: A = 0, D = -10, in = -15.
    EXPECT_FLOAT_EQ(t.keys[2].in_tangent[0], -15.0f);

    // A non-zero mean difference: values 0, 10, 40.
    fill(t, {{0, 0, 0, 0}, {10, 10, 0, 0}, {40, 40, 0, 0}});
    // half = 20, adj_in = 0.5, adj_out = 1.5; in = 0.25*10 + 0.25*30 = 10;
    // out = 0.75*10 + 0.75*30 = 30.
    EXPECT_FLOAT_EQ(t.keys[1].in_tangent[0], 10.0f);
    EXPECT_FLOAT_EQ(t.keys[1].out_tangent[0], 30.0f);
    // Key 0: q = 0.25 - 10/80 = 0.125; out = 40*0.125 + (10-20)*1.5 + 20 = 10.
    EXPECT_FLOAT_EQ(t.keys[0].out_tangent[0], 10.0f);
}

TEST(Anim, SplineParametersShapeTheTangents) {
    KEY k[3] = {};
    k[0].frame = 0;
    k[1].frame = 10;
    k[2].frame = 20;
    k[0].value.x = 0;
    k[1].value.x = 10;
    k[2].value.x = 30;
    struct Case {
        float T, C, B, in, out;
    };
    // d1 = 10, d2 = 20, adj 1 unless C changes it.
    const Case cases[] = {
        {0, 0, 0, 15, 15},  // the mean
        {1, 0, 0, 0, 0},    // full tension
        {0, 0, 1, 10, 10},  // full bias: the incoming difference
        {0, 0, -1, 20, 20}, // negative bias: the outgoing one
        {0, 1, 0, 20, 10},  // continuity 1: corner, in = d2, out = d1
        {0.5f, 0, 0, 7.5f, 7.5f},
    };
    for (const Case &c : cases) {
        k[1].tension = c.T;
        k[1].continuity = c.C;
        k[1].bias = c.B;
        key_tangents(&k[0], &k[1], &k[2]);
        EXPECT_FLOAT_EQ(k[1].in_tangent[0], c.in) << c.T << " " << c.C << " " << c.B;
        EXPECT_FLOAT_EQ(k[1].out_tangent[0], c.out) << c.T << " " << c.C << " " << c.B;
    }
    // Tension of the end keys scales their tangents.
    k[0].tension = 0.5f;
    first_key_tangent(&k[0], &k[1], &k[2]);
    // A = 30, D = 10, q = 0: (10 - 15) * 1.5 + 15 = 7.5, halved.
    EXPECT_FLOAT_EQ(k[0].out_tangent[0], 3.75f);
    k[2].tension = 1.0f;
    last_key_tangent(&k[0], &k[1], &k[2]);
    EXPECT_FLOAT_EQ(k[2].in_tangent[0], 0.0f);
}

TEST(Anim, EvaluationAtKeysGivesTheirValues) {
    TRACK t;
    fill(t, {{0, 1, 2, 3}, {7, -4, 8, 0}, {30, 5, 5, 5}, {31, 9, 0, -1}});
    for (int i = 0; i < t.num_keys; ++i) {
        const VEC4 v = track_evaluate(&t, t.keys[i].frame);
        EXPECT_FLOAT_EQ(v.x, t.keys[i].value.x) << i;
        EXPECT_FLOAT_EQ(v.y, t.keys[i].value.y) << i;
        EXPECT_FLOAT_EQ(v.z, t.keys[i].value.z) << i;
    }
}

TEST(Anim, TwoKeysInterpolateInAStraightLine) {
    TRACK t;
    fill(t, {{10, 0, 100, -50}, {30, 40, 0, 50}});
    struct Case {
        int frame;
        float x, y, z;
    };
    const Case cases[] = {{10, 0, 100, -50}, {15, 10, 75, -25}, {20, 20, 50, 0},
                          {25, 30, 25, 25},  {30, 40, 0, 50},   {99, 40, 0, 50}};
    for (const Case &c : cases) {
        const VEC4 v = track_evaluate(&t, c.frame);
        EXPECT_NEAR(v.x, c.x, 1e-4) << c.frame;
        EXPECT_NEAR(v.y, c.y, 1e-4) << c.frame;
        EXPECT_NEAR(v.z, c.z, 1e-4) << c.frame;
    }
}

TEST(Anim, FramesUseTheirLowSixteenBitsSigned) {
    TRACK t;
    // 0x10000 + 10 is frame 10; 0xFFFF is frame -1.
    fill(t, {{0xFFFF, -1, 0, 0}, {0x10000 + 10, 10, 0, 0}, {21, 21, 0, 0}});
    EXPECT_FLOAT_EQ(track_evaluate(&t, 10).x, 10.0f);
    EXPECT_FLOAT_EQ(track_evaluate(&t, -1).x, -1.0f);
    EXPECT_NEAR(track_evaluate(&t, 4).x, 4.0f, 1e-4);
}

TEST(Anim, Ease) {
    struct Case {
        float t, a, b, want;
    };
    const Case cases[] = {
        {0.3f, 0, 0, 0.3f},          // no ease: t unchanged
        {0.25f, 0.5f, 0.5f, 0.125f}, // k = 1: (k / a) t t
        {0.75f, 0.5f, 0.5f, 0.875f}, // 1 - (k / b) (1 - t)^2
        {0.5f, 0.25f, 0.25f, (0.5f * 2.0f - 0.25f) * (1.0f / 1.5f)},
        {0.25f, 1.0f, 1.0f, 0.125f}, // a + b > 1 is scaled to 0.5, 0.5
        {1.0f, 0.5f, 0.0f, 1.0f},    // no ease-out: the end is 1
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(ease(c.t, c.a, c.b), c.want) << c.t << " " << c.a << " " << c.b;
}

TEST(Anim, EaseShapesTheEvaluation) {
    TRACK t;
    fill(t, {{0, 0, 0, 0}, {10, 10, 0, 0}});
    t.keys[0].ease_from = 0.5f;
    t.keys[1].ease_to = 0.5f;
    // The segment is a straight line in the eased parameter: frame 2 is
    // t = 0.2, eased to 2 * 0.2^2 = 0.08; frame 8 eases to 1 - 2 * 0.2^2.
    EXPECT_NEAR(track_evaluate(&t, 2).x, 0.8f, 1e-5);
    EXPECT_NEAR(track_evaluate(&t, 5).x, 5.0f, 1e-5);
    EXPECT_NEAR(track_evaluate(&t, 8).x, 9.2f, 1e-5);
}

TEST(Anim, SceneFrameWrapsOrStops) {
    struct Case {
        int start, end, loop, frame, want;
    };
    const Case cases[] = {
        {0, 100, 1, 250, 50},  {0, 100, 0, 250, 100}, {0, 100, 1, -5, 0},  {0, 100, 0, -5, 0},
        {0, 100, 1, 100, 0},   {0, 100, 0, 100, 100}, {0, 100, 1, 99, 99}, {20, 100, 1, 110, 20},
        {0, 100, 2, 250, 250}, // neither rule for other loop values
        {0, 0, 1, 57, 0},      // empty looping range: no division by zero
        {5, 0, 1, 57, 5},
    };
    for (const Case &c : cases) {
        SCENE s;
        s.keyframer->start_frame = c.start;
        s.keyframer->end_frame = c.end;
        s.keyframer->loop = uint8_t(c.loop);
        set_scene_frame(&s, c.frame);
        EXPECT_EQ(s.current_frame, c.want) << c.frame << " loop " << c.loop << " end " << c.end;
    }
}

TEST(Anim, ObjectsMoveTheirPivotAlongTheTrack) {
    OBJECT o;
    o.pivot = VEC4{1, 2, 3, 0};
    o.position = VEC4{7, 7, 7, 0};
    animate_object(&o, 5); // no keys: position unchanged
    EXPECT_EQ(o.position.x, 7.0f);
    fill(*o.pos_track, {{0, 1, 2, 3}});
    for (int frame : {-10, 0, 50}) {
        animate_object(&o, frame);
        EXPECT_EQ(o.position.x, 0.0f);
        EXPECT_EQ(o.position.y, 0.0f);
        EXPECT_EQ(o.position.z, 0.0f);
    }
    fill(*o.pos_track, {{0, 1, 2, 3}, {10, 11, 2, 3}, {20, 21, 2, 3}});
    animate_object(&o, 5);
    EXPECT_FLOAT_EQ(o.position.x, 5.0f);
    EXPECT_FLOAT_EQ(o.position.y, 0.0f);
}

TEST(Anim, CamerasFollowBothTracks) {
    CAMERA c;
    c.position = VEC4{1, 1, 1, 0};
    c.target = VEC4{2, 2, 2, 0};
    fill(*c.target_track, {{0, 0, 0, 0}, {10, 0, 0, 100}});
    animate_camera(&c, 5);
    EXPECT_EQ(c.position.x, 1.0f); // no keys: left as it was
    EXPECT_NEAR(c.target.z, 50.0f, 1e-4);
    fill(*c.pos_track, {{3, 4, 5, 6}});
    animate_camera(&c, 5);
    EXPECT_EQ(c.position.x, 4.0f);
    EXPECT_EQ(c.position.z, 6.0f);
}
