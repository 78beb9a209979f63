// Small hand-made scenes for the renderer's tests and benchmarks.
#pragma once

#include "engine/scene.h"

#include <array>
#include <cstddef>
#include <vector>

// Appends a prepared mesh object (links, normals, pivot, bounding box) whose
// faces all use the given material (which may be null).
inline OBJECT *add_mesh(SCENE *scene, const std::vector<VEC4> &points,
                        const std::vector<std::array<int, 3>> &corners, MATERIAL *material,
                        uint16_t edge_flags = 7) {
    OBJECT *obj = new OBJECT;
    obj->num_vertices = int(points.size());
    obj->vertices = new VERTEX[points.size()]();
    for (std::size_t i = 0; i < points.size(); ++i) obj->vertices[i].pos = points[i];
    obj->num_faces = int(corners.size());
    obj->faces = new FACE[corners.size()];
    for (std::size_t i = 0; i < corners.size(); ++i) {
        obj->faces[i].a = corners[i][0];
        obj->faces[i].b = corners[i][1];
        obj->faces[i].c = corners[i][2];
        obj->faces[i].material = material;
        obj->faces[i].edge_flags = edge_flags;
    }
    link_faces(obj);
    compute_normals(obj);
    compute_pivot(obj);
    build_bbox(obj);
    list_append(scene->objects, scene->num_objects, obj);
    return obj;
}

inline VEC4 pt(float x, float y, float z) { return VEC4{x, y, z, 0.0f}; }

// A material of the scene with the given type and colour.
inline MATERIAL *add_typed_material(SCENE *scene, int type, int r, int g, int b) {
    MATERIAL *m = add_material(scene, "m");
    set_material_shading(m, type, r, g, b);
    return m;
}
