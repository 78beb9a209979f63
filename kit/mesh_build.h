// Building triangle meshes by code for the kit's scenes: lathes, tubes,
// gears, spheres, prisms and grids, in file axes (z up), with faces wound
// counter-clockwise seen from outside and the material of each face kept.
#pragma once

#include "kit/threeds_write.h"

#include <functional>
#include <string>
#include <vector>

Vec3f operator+(Vec3f a, Vec3f b);
Vec3f operator-(Vec3f a, Vec3f b);
Vec3f operator*(Vec3f a, float s);
float dot(Vec3f a, Vec3f b);
Vec3f cross(Vec3f a, Vec3f b);
Vec3f normalised(Vec3f a);

class MeshBuilder {
  public:
    explicit MeshBuilder(std::string name);

    // Faces added from now on get this material.
    void material(const std::string &name) { material_ = name; }

    uint16_t vertex(Vec3f p);
    // Counter-clockwise seen from the side the face looks at.
    void tri(uint16_t a, uint16_t b, uint16_t c, uint16_t edges = 7);
    // a, b, c, d counter-clockwise; the diagonal a-c is an invisible edge.
    void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

    // Marks where a part begins; transform() and orient_outward() act on the
    // vertices and faces added since the last mark.
    void mark();
    void transform(const std::function<Vec3f(Vec3f)> &f);
    // Reverses the faces of the current part if its signed volume is
    // negative, so that a closed part faces outward.
    void orient_outward();

    // A surface of revolution about z: profile points (radius, height) from
    // bottom to top; a radius of 0 at an end closes it with one pole vertex.
    // radial(theta) scales the radius around the turn (1 when empty).
    void lathe(const std::vector<std::pair<float, float>> &profile, int segments,
               const std::function<float(float)> &radial = {});
    // UV sphere: vertex 0 the top pole, then `rings` rings of `segments`
    // vertices from top to bottom, then the bottom pole.
    void sphere(float radius, int segments, int rings);
    // A closed tube of circular section along a path (closed or open with caps).
    void tube(const std::vector<Vec3f> &path, float radius, int sides, bool closed_path);
    void torus(float major, float minor, int seg_major, int seg_minor);
    // A prism along z from -h/2 to h/2 over a convex-or-star outline given
    // counter-clockwise in the xy plane; caps are fanned from the centre.
    void prism(const std::vector<std::pair<float, float>> &outline, float height);
    void gear(float root_radius, float tip_radius, int teeth, float thickness, float hole_radius);
    void box(Vec3f size);
    // A grid in the xz plane at y = 0, facing -y, nx by nz cells.
    void grid(float width, float depth, int nx, int nz,
              const std::function<float(float, float)> &height = {});

    TdsMesh finish();
    size_t num_vertices() const { return mesh_.vertices.size(); }

  private:
    TdsMesh mesh_;
    std::vector<std::string> face_material_;
    std::string material_;
    size_t part_vertex_ = 0, part_face_ = 0;
};

// Rotations about the file axes (radians) and a translation, for transform().
Vec3f rotate_x(Vec3f p, float a);
Vec3f rotate_y(Vec3f p, float a);
Vec3f rotate_z(Vec3f p, float a);

// A tube of circular section along a closed path, like MeshBuilder::tube
// with a closed path, but with the twist that the transported frame picks up
// around a path that does not lie in a plane spread evenly along the loop,
// so that the last ring meets the first without a twisted seam.
void loop_tube(MeshBuilder &m, const std::vector<Vec3f> &path, float radius, int sides);
