/*
 * Cuts a convex polygon by one plane per call, walking its edges and writing kept corners and
 * crossing points to a second polygon. One template, clip, serves the four public variants, which
 * differ in the fields they interpolate. Polygons come from a pool shared by all callers without a
 * lock, so it must be used from one thread at a time. A polygon that loses every corner comes back
 * with count 0, and further clipping returns it unchanged.
 */
#include "engine/clip.h"

#include "engine/raster.h"

namespace {

// Two polygons are in use during a clipping step; the pipeline needs no more.
constexpr int POOL_SIZE = 4;
POLYGON pool[POOL_SIZE];
bool pool_used[POOL_SIZE];

enum Carry { CARRY_NORMAL = 1, CARRY_UV = 2 };

// Appends a record unless the polygon is full. A triangle clipped by five
// planes has at most 8 corners; only polygons bent by rounding could ask for
// more, and those lose their extra corners rather than overrun the buffer.
inline VERTEX *append(POLYGON *p) {
    if (p->count >= POLYGON_RECORDS) return nullptr;
    return &p->records[p->count++];
}

template <int carry>
inline void crossing(VERTEX *out, const VERTEX &prev, const VERTEX &cur, float h, float m) {
    // h and m have opposite signs here, so the divisor is not 0 and o lies between 0 and 1,
    // measured from cur towards prev: h = 1 and m = -3 give 0.25.
    const float o = h / (h - m);
    out->pos.x = (prev.pos.x - cur.pos.x) * o + cur.pos.x;
    out->pos.y = (prev.pos.y - cur.pos.y) * o + cur.pos.y;
    out->pos.z = (prev.pos.z - cur.pos.z) * o + cur.pos.z;
    if constexpr ((carry & CARRY_NORMAL) != 0) {
        for (int k = 0; k < 3; ++k)
            out->normal[k] = (prev.normal[k] - cur.normal[k]) * o + cur.normal[k];
    }
    if constexpr ((carry & CARRY_UV) != 0) {
        out->u = uint8_t(trunc_i32(float(int(prev.u) - int(cur.u)) * o + float(cur.u)));
        out->v = uint8_t(trunc_i32(float(int(prev.v) - int(cur.v)) * o + float(cur.v)));
    }
}

template <int carry> POLYGON *clip(POLYGON *in, const PLANE &plane) {
    const int n = in->count < POLYGON_RECORDS ? in->count : POLYGON_RECORDS;
    float d[POLYGON_RECORDS];
    bool all_inside = true;
    // There is no early exit, because the walk below needs the distance of every corner.
    for (int j = 0; j < n; ++j) {
        d[j] = plane_distance(plane, &in->records[j].pos.x);
        all_inside &= d[j] >= 0.0f;
    }
    // Every corner inside: every step copies its corner, so the result is the
    // input itself, corner for corner.
    if (all_inside) return in;

    // Taken before the input is released, since the walk still reads it; this is why a step holds
    // two polygons.
    POLYGON *out = polygon_obtain();
    if (n > 0) {
        const VERTEX *prev = &in->records[n - 1];
        float m = d[n - 1];
        for (int j = 0; j < n; ++j) {
            const VERTEX *cur = &in->records[j];
            const float h = d[j];
            VERTEX *r;
            if (h >= 0.0f && m >= 0.0f) {
                if ((r = append(out))) *r = *cur;
            } else if (h < 0.0f && m > 0.0f) {
                if ((r = append(out))) crossing<carry>(r, *prev, *cur, h, m);
            } else if (h > 0.0f && m < 0.0f) {
                if ((r = append(out))) crossing<carry>(r, *prev, *cur, h, m);
                if ((r = append(out))) *r = *cur;
            }
            prev = cur;
            m = h;
        }
    }
    polygon_release(in);
    return out;
}

} // namespace

POLYGON *polygon_obtain() {
    for (int i = 0; i < POOL_SIZE; ++i)
        if (!pool_used[i]) {
            pool_used[i] = true;
            // Only count is reset; the records keep what an earlier user left in them.
            pool[i].count = 0;
            return &pool[i];
        }
    POLYGON *p = new POLYGON;
    p->count = 0;
    return p;
}

void polygon_release(POLYGON *polygon) {
    // The address tells a pool slot from a heap polygon; only the latter may go to delete.
    if (polygon >= pool && polygon < pool + POOL_SIZE) {
        pool_used[polygon - pool] = false;
        return;
    }
    delete polygon;
}

int classify_polygon(const POLYGON *polygon, PLANE plane) {
    const int n = polygon->count;
    if (n <= 0) return 0;
    const float m = plane_distance(plane, &polygon->records[n - 1].pos.x);
    int counter = 0;
    for (int j = 0; j < n; ++j) {
        const float h = plane_distance(plane, &polygon->records[j].pos.x);
        if (h >= 0.0f && m >= 0.0f) counter += 1;
        if (h < 0.0f && m > 0.0f) counter += 2;
        if (h > 0.0f && m < 0.0f) counter += 2;
    }
    // Laid out for triangles: three inside corners add up to 3, three outside ones to 0. Distances
    // 2, -1 and 3 add 1 + 2 + 1 = 4, so that triangle lies across.
    return counter == 0 ? 0 : (counter == 3 ? 1 : 2);
}

POLYGON *clip_polygon(POLYGON *polygon, PLANE plane) { return clip<0>(polygon, plane); }
POLYGON *clip_polygon_normal(POLYGON *polygon, PLANE plane) {
    return clip<CARRY_NORMAL>(polygon, plane);
}
POLYGON *clip_polygon_uv(POLYGON *polygon, PLANE plane) { return clip<CARRY_UV>(polygon, plane); }
POLYGON *clip_polygon_normal_uv(POLYGON *polygon, PLANE plane) {
    return clip<CARRY_NORMAL | CARRY_UV>(polygon, plane);
}
