// Clipping of convex polygons against the planes of the view frustum, in
// camera space, carrying along what the face's material needs afterwards.
//
// Ownership: a clipping step obtains a fresh POLYGON, fills it, releases its
// input and returns the new one (a polygon wholly inside comes back as
// itself, which is the same result). The caller replaces its pointer with
// the result and so owns exactly one polygon at any time. Polygons come from a
// small fixed pool: the renderer never reaches the heap per frame.
#pragma once

#include "engine/scene.h"

constexpr int POLYGON_RECORDS = 10;

// Of each record only these fields are used: pos (camera-space position),
// normal (camera-space normal), u and v (texture bytes). Corners made by
// clipping hold only the fields their variant computes.
struct POLYGON {
    VERTEX records[POLYGON_RECORDS];
    int count;
};

// A polygon from the pool (count 0), and its return. More polygons than the
// pool holds may be taken at once; the extra ones come from the heap.
POLYGON *polygon_obtain();
void polygon_release(POLYGON *polygon);

// Signed distance of a point from the plane, (y b + x a) + z c - D in floats;
// inside when it is >= 0.
inline float plane_distance(const PLANE &plane, const float *p) {
    float d = p[1] * plane.normal[1];
    d = d + p[0] * plane.normal[0];
    d = d + p[2] * plane.normal[2];
    return d - float(plane.offset);
}

// 0: outside, 1: inside, 2: across. Each corner is paired with the last one.
int classify_polygon(const POLYGON *polygon, PLANE plane);

// The part of the polygon on the inner side of the plane. Consumes polygon.
POLYGON *clip_polygon(POLYGON *polygon, PLANE plane);           // positions
POLYGON *clip_polygon_normal(POLYGON *polygon, PLANE plane);    // and normals
POLYGON *clip_polygon_uv(POLYGON *polygon, PLANE plane);        // and texture bytes
POLYGON *clip_polygon_normal_uv(POLYGON *polygon, PLANE plane); // and both
