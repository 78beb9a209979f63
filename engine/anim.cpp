/*
 * Computes spline tangents for keyframe tracks and turns a track and a frame into a position.
 * prepare_track has to run first: it stores tangents in the keys, and track_evaluate reads them at
 * a segment's two ends, warps time with ease and blends. animate_object and animate_camera take
 * the frame as an argument, so the one stored by set_scene_frame reaches them only if the caller
 * passes it on.
 */
#include "engine/anim.h"

#include <cmath>
#include <initializer_list>

namespace {

// The part of a key's frame that the animation uses.
int key_frame(const KEY &k) { return int(int16_t(uint16_t(uint32_t(k.frame) & 0xFFFFu))); }

// Tangent of an end key: (A * q + (D - A * 0.5) * 3.0 * 0.5) + A * 0.5, times
// (1 - T), with q = 0.25 - near / (far * 2.0).
void end_tangent(float *out, const VEC4 &a, const VEC4 &d, int near_span, int far_span,
                 float tension) {
    // With evenly spaced keys q is 0: near 10 and far 20 give 0.25 - 10 / 40. If the motion is
    // also straight, A is 2 * D, the middle term vanishes and the tangent is D at tension 0.
    const float q = 0.25f - float(near_span) / (float(far_span) * 2.0f);
    const float A[3] = {a.x, a.y, a.z};
    const float D[3] = {d.x, d.y, d.z};
    for (int k = 0; k < 3; ++k) {
        float r = A[k] * q;
        float m = D[k] - A[k] * 0.5f;
        m = m * 3.0f;
        m = m * 0.5f;
        r = r + m;
        r = r + A[k] * 0.5f;
        out[k] = r * (1.0f - tension);
    }
}

VEC4 sub(const VEC4 &p, const VEC4 &q) { return VEC4{p.x - q.x, p.y - q.y, p.z - q.z, 0.0f}; }

void set3(float *t, const VEC4 &v) {
    t[0] = v.x;
    t[1] = v.y;
    t[2] = v.z;
}

// Evaluated with two keys or more, else key 0's value. False for no keys.
bool track_value(const TRACK *track, int frame, VEC4 &out) {
    if (track->num_keys <= 0) return false;
    out = track->num_keys > 1 ? track_evaluate(track, frame) : track->keys[0].value;
    return true;
}

} // namespace

void key_tangents(const KEY *prev, KEY *key, const KEY *next) {
    const int fp = key_frame(*prev), fk = key_frame(*key), fn = key_frame(*next);
    const float T = key->tension, C = key->continuity, B = key->bias;
    // Corrects the tangents for uneven spacing. Frames 0, 10 and 40 give half = 20, adj_in = 0.5
    // and adj_out = 1.5; even spacing gives 1 for both.
    const float half = float(fn - fp) * 0.5f;
    float adj_in = float(fk - fp) / half;
    float adj_out = float(fn - fk) / half;
    // Continuity fades that correction: C = 0 leaves the factors as they are, C = 1 or -1 makes
    // both 1.
    const float g = std::fabs(C);
    adj_in = (adj_in + g) - g * adj_in;
    adj_out = (adj_out + g) - g * adj_out;
    const float s = (1.0f - T) * 0.5f;
    const float k1 = s * (1.0f - C);
    const float k2 = s * (1.0f + C);
    const float in1 = k1 * (1.0f + B) * adj_in;
    const float in2 = k2 * (1.0f - B) * adj_in;
    const float out1 = k2 * (1.0f + B) * adj_out;
    const float out2 = k1 * (1.0f - B) * adj_out;
    const VEC4 d1 = sub(key->value, prev->value);
    const VEC4 d2 = sub(next->value, key->value);
    const float D1[3] = {d1.x, d1.y, d1.z};
    const float D2[3] = {d2.x, d2.y, d2.z};
    for (int k = 0; k < 3; ++k) {
        key->in_tangent[k] = in1 * D1[k] + in2 * D2[k];
        key->out_tangent[k] = out1 * D1[k] + out2 * D2[k];
    }
}

void first_key_tangent(KEY *k0, const KEY *k1, const KEY *k2) {
    const int f0 = key_frame(*k0), f1 = key_frame(*k1), f2 = key_frame(*k2);
    end_tangent(k0->out_tangent, sub(k2->value, k0->value), sub(k1->value, k0->value), f1 - f0,
                f2 - f0, k0->tension);
}

// Mirrors first_key_tangent. Both differences are still later minus earlier, so the tangent points
// along the motion; no segment starts at the last key, so out_tangent is not needed.
void last_key_tangent(const KEY *ka, const KEY *kb, KEY *kc) {
    const int fa = key_frame(*ka), fb = key_frame(*kb), fc = key_frame(*kc);
    end_tangent(kc->in_tangent, sub(kc->value, ka->value), sub(kc->value, kb->value), fc - fb,
                fc - fa, kc->tension);
}

void prepare_track(TRACK *track) {
    const int n = track->num_keys;
    KEY *k = track->keys;
    if (n >= 3) {
        for (int i = 1; i <= n - 2; ++i) key_tangents(&k[i - 1], &k[i], &k[i + 1]);
        first_key_tangent(&k[0], &k[1], &k[2]);
        last_key_tangent(&k[n - 3], &k[n - 2], &k[n - 1]);
    } else if (n == 2) {
        // The spline rules need three keys; two keys make a straight segment.
        const VEC4 d = sub(k[1].value, k[0].value);
        // With both tangents equal to P1 - P0, the blend in track_evaluate reduces to P0 + e * (P1
        // - P0); ease still shapes the speed.
        for (KEY *key : {&k[0], &k[1]}) {
            set3(key->in_tangent, d);
            set3(key->out_tangent, d);
        }
    } else if (n == 1) {
        const VEC4 zero{0.0f, 0.0f, 0.0f, 0.0f};
        set3(k[0].in_tangent, zero);
        set3(k[0].out_tangent, zero);
    }
}

// A parabola speeds up until a, a straight line follows, and a parabola slows down over the last
// b. With a = b = 0.2, k is 0.625 and at t = 0.2 the first two pieces both give 0.125, so they
// join without a jump.
float ease(float t, float a, float b) {
    const float s = a + b;
    if (s == 0.0f) return t;
    if (s > 1.0f) {
        a = a / s;
        b = b / s;
    }
    const float k = 1.0f / ((2.0f - a) - b);
    // For t from 0 up, a = 0 never enters this branch, so k / a does not divide by zero.
    if (t < a) return (k / a) * t * t;
    if (t < 1.0f - b) return (t * 2.0f - a) * k;
    // With no ease-out the curve has reached its end.
    if (b == 0.0f) return 1.0f;
    const float r = 1.0f - t;
    return 1.0f - (k / b) * r * r;
}

VEC4 track_evaluate(const TRACK *track, int frame) {
    const int n = track->num_keys;
    const KEY *keys = track->keys;
    if (frame > key_frame(keys[n - 1])) return keys[n - 1].value;
    int seg = -1;
    for (int i = 0; i <= n - 2; ++i) {
        const int f0 = key_frame(keys[i]), f1 = key_frame(keys[i + 1]);
        // Two keys on the same frame fail both tests, so that pair is passed over and f1 - f0
        // below is never 0. A frame on a shared key picks the earlier segment, with t = 1.
        if ((f0 <= frame && frame < f1) || (f0 < frame && frame <= f1)) {
            seg = i;
            break;
        }
    }
    // Before the first key the track holds its first value.
    if (seg < 0) return keys[0].value;
    const KEY &k0 = keys[seg];
    const KEY &k1 = keys[seg + 1];
    const int f0 = key_frame(k0), f1 = key_frame(k1);
    const float t = float(frame - f0) / float(f1 - f0);
    const float e = ease(t, k0.ease_from, k1.ease_to);
    const float e2 = e * e;
    const float e3 = e2 * e;
    const float h1 = (2.0f * e3 - 3.0f * e2) + 1.0f;
    const float h2 = -2.0f * e3 + 3.0f * e2;
    const float h3 = (e3 - 2.0f * e2) + e;
    const float h4 = e3 - e2;
    const float p0[3] = {k0.value.x, k0.value.y, k0.value.z};
    const float p1[3] = {k1.value.x, k1.value.y, k1.value.z};
    float r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = ((h2 * p1[k] + h1 * p0[k]) + h3 * k0.out_tangent[k]) + h4 * k1.in_tangent[k];
    return VEC4{r[0], r[1], r[2], 0.0f};
}

void set_scene_frame(SCENE *scene, int frame) {
    const KEYFRAMER *kf = scene->keyframer;
    if (kf->loop == 0 && frame >= kf->end_frame) frame = kf->end_frame;
    if (kf->loop == 1 && frame >= kf->end_frame) {
        // An empty looping range has nothing to wrap into.
        if (kf->end_frame != 0)
            frame = frame % kf->end_frame;
        else
            frame = kf->start_frame;
    }
    // Comes after the wrap, which can land below the start: in a range of 10 to 100, frame 205
    // wraps to 5 and is raised to 10.
    if (frame < kf->start_frame) frame = kf->start_frame;
    scene->current_frame = frame;
}

void animate_object(OBJECT *object, int frame) {
    VEC4 p;
    if (!track_value(object->pos_track, frame, p)) return;
    object->position =
        VEC4{p.x - object->pivot.x, p.y - object->pivot.y, p.z - object->pivot.z, p.w};
}

void animate_camera(CAMERA *camera, int frame) {
    VEC4 p;
    if (track_value(camera->pos_track, frame, p)) camera->position = p;
    if (track_value(camera->target_track, frame, p)) camera->target = p;
}
