// Times the engine's renderer against Mesa's llvmpipe (through OSMesa) on the
// same large meshes: the same vertices, faces and camera, one flat colour,
// depth test and back faces culled, 400 x 300. llvmpipe runs single-threaded
// (LP_NUM_THREADS=0 unless set otherwise); every timed GL frame ends with
// glFinish. Each frame of either side clears its colour and depth and draws
// the whole mesh. The two pictures are compared pixel by pixel for coverage,
// so that both are seen to draw the same surface, and llvmpipe's depth
// buffer shows that the faces it culls are the back faces. Run it pinned to
// one processor (taskset -c N), as the figures in docs/performance.md are.
//
//   llvmpipe_compare [--frames N] [--rounds N] [--only ours|llvmpipe]
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/screen.h"
#include "tests/support/mesh.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Mesh {
    const char *name;
    std::vector<VEC4> points;
    std::vector<std::array<int, 3>> faces;
};

// A torus of rings x sides quads, two faces each, tilted towards the camera
// by turning its points about the x axis (the object itself keeps no
// rotation, so that model space is world space on both sides).
Mesh torus(const char *name, int rings, int sides) {
    Mesh m{name, {}, {}};
    const float tilt = 1.1f, ct = std::cos(tilt), st = std::sin(tilt);
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const float a = 6.2831853f * float(i) / float(rings);
            const float b = 6.2831853f * float(j) / float(sides);
            const float r = 100.0f + 40.0f * std::cos(b);
            const float x = r * std::cos(a), y = 40.0f * std::sin(b), z = r * std::sin(a);
            m.points.push_back(pt(x, y * ct - z * st, y * st + z * ct));
            const int p = i * sides + j, q = ((i + 1) % rings) * sides + j;
            const int p1 = i * sides + (j + 1) % sides,
                      q1 = ((i + 1) % rings) * sides + (j + 1) % sides;
            m.faces.push_back({p, q, q1});
            m.faces.push_back({p, q1, p1});
        }
    return m;
}

constexpr int kPersp = 256;
constexpr uint8_t kRed = 200, kGreen = 150, kBlue = 100;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The engine's side: a scene of the mesh in one solid material.
struct Ours {
    SCENE scene;
    std::vector<RGBA> target = std::vector<RGBA>(SCREEN_PIXELS);
    explicit Ours(const Mesh &mesh) {
        add_camera(&scene, "cam", 0, -60, -330, 0, 0, 0, kPersp);
        MATERIAL *m = add_typed_material(&scene, MAT_SOLID, kRed, kGreen, kBlue);
        add_mesh(&scene, mesh.points, mesh.faces, m);
    }
    void frame() {
        std::fill(zbuffer, zbuffer + SCREEN_PIXELS, 0x7FFFFFFF);
        std::fill(target.begin(), target.end(), RGBA{0, 0, 0, 0});
        render_scene(&scene, target.data());
    }
    // The camera's view after a frame: camera space has x right, y down and
    // z forward, q = p * M + t (see transform_point).
    const MATRIX &view() const { return scene.cameras[0]->view; }
};

// The peer's side: the mesh in a vertex and an index buffer, drawn with the
// fixed-function pipeline (one colour, flat shading, depth test, culling).
struct Peer {
    OSMesaContext context = nullptr;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(SCREEN_PIXELS) * 4);
    GLsizei count = 0;
    std::string renderer;
    std::vector<float> xyz; // for the immediate form
    std::vector<GLuint> index;

    bool open(const Mesh &mesh, const MATRIX &view) {
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (!context ||
            !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, SCREEN_W, SCREEN_H))
            return false;
        renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        for (const VEC4 &p : mesh.points) xyz.insert(xyz.end(), {p.x, p.y, p.z});
        for (const auto &f : mesh.faces)
            index.insert(index.end(), {GLuint(f[0]), GLuint(f[1]), GLuint(f[2])});
        count = GLsizei(index.size());
        GLuint buffers[2];
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(xyz.size() * sizeof(float)), xyz.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(index.size() * sizeof(GLuint)),
                     index.data(), GL_STATIC_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);

        // Projection: window x = 200 + persp * x / z and, counted from the
        // top, y = 150 + persp * y / z, as the engine projects; near and far
        // well outside the mesh.
        const double n = 1.0, f = 10000.0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double hw = n * SCREEN_CX / kPersp, hh = n * SCREEN_CY / kPersp;
        glFrustum(-hw, hw, -hh, hh, n, f);
        // Model view: the engine's view, then y and z turned round (GL's eye
        // looks down -z with y up).
        GLfloat g[16] = {};
        const float flip[3] = {1.0f, -1.0f, -1.0f};
        for (int i = 0; i < 3; ++i) {
            for (int r = 0; r < 3; ++r) g[r * 4 + i] = flip[i] * view.m[4 * r + i];
            g[12 + i] = flip[i] * view.m[3 + 4 * i];
        }
        g[15] = 1.0f;
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(g);

        glViewport(0, 0, SCREEN_W, SCREEN_H);
        glClearColor(0, 0, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glShadeModel(GL_FLAT);
        glDisable(GL_LIGHTING);
        glDisable(GL_DITHER);
        // The engine draws faces whose corners run clockwise on a screen
        // whose y grows downwards; GL's window y grows upwards.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glColor3ub(kRed, kGreen, kBlue);
        return glGetError() == GL_NO_ERROR;
    }
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
    // The same frame with every corner handed over between glBegin and
    // glEnd, as programs of the fixed-function era drew.
    void frame_immediate() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (GLuint i : index) glVertex3fv(&xyz[size_t(i) * 3]);
        glEnd();
        glFinish();
    }
    // The depth buffer after one frame drawn with `cull` faces culled
    // (GL_BACK, GL_FRONT, or 0 for none); culling is left at GL_BACK.
    std::vector<float> depth_after(GLenum cull) {
        if (cull)
            glCullFace(cull);
        else
            glDisable(GL_CULL_FACE);
        frame();
        std::vector<float> z(size_t(SCREEN_W) * SCREEN_H);
        glReadPixels(0, 0, SCREEN_W, SCREEN_H, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        return z;
    }
    // Whether the pixel at column x, row y from the top was drawn.
    bool drawn(int x, int y) const {
        const uint8_t *p = &buffer[(size_t(SCREEN_H - 1 - y) * SCREEN_W + size_t(x)) * 4];
        return p[0] | p[1] | p[2];
    }
    ~Peer() {
        if (context) OSMesaDestroyContext(context);
    }
};

template <class F> std::vector<double> time_frames(F &&frame, int frames) {
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return ms;
}

int usage() {
    std::fprintf(stderr,
                 "usage: llvmpipe_compare [--frames N] [--rounds N] [--only ours|llvmpipe]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    int frames = 300, rounds = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--frames")
            frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only")
            only = argv[++i];
        else
            return usage();
    }
    if (!only.empty() && only != "ours" && only != "llvmpipe") return usage();
    // Single-threaded llvmpipe unless the caller asks otherwise; read when the
    // first context is made.
    setenv("LP_NUM_THREADS", "0", 0);
    std::printf("LP_NUM_THREADS=%s, %d frames a round, %d rounds, 400 x 300\n",
                std::getenv("LP_NUM_THREADS"), frames, rounds);

    const Mesh meshes[] = {torus("torus 110 x 143", 110, 143), torus("torus 250 x 250", 250, 250)};
    for (const Mesh &mesh : meshes) {
        Ours ours(mesh);
        ours.frame();
        Peer peer;
        if (!peer.open(mesh, ours.view())) {
            std::fprintf(stderr, "llvmpipe_compare: no OSMesa context\n");
            return 1;
        }
        peer.frame();
        // Coverage: pixels drawn by both, by the engine only, by llvmpipe only.
        long both = 0, ours_only = 0, peer_only = 0;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x) {
                const RGBA &p = ours.target[size_t(y * SCREEN_W + x)];
                const bool a = p.r | p.g | p.b, b = peer.drawn(x, y);
                both += a && b, ours_only += a && !b, peer_only += !a && b;
            }
        std::printf("%s: %zu faces, %zu vertices; %s\n", mesh.name, mesh.faces.size(),
                    mesh.points.size(), peer.renderer.c_str());
        std::printf("  pixels drawn by both %ld, by the engine only %ld, by llvmpipe only %ld\n",
                    both, ours_only, peer_only);
        // The faces llvmpipe culls are the back faces: a closed mesh drawn
        // with them culled leaves the depth buffer as drawing every face
        // does, while culling the front faces instead leaves the far side.
        {
            const std::vector<float> none = peer.depth_after(0), back = peer.depth_after(GL_BACK),
                                     front = peer.depth_after(GL_FRONT);
            long same_back = 0, same_front = 0, covered = 0;
            for (size_t i = 0; i < none.size(); ++i) {
                if (none[i] >= 1.0f) continue;
                ++covered;
                same_back += back[i] == none[i];
                same_front += front[i] == none[i];
            }
            std::printf("  llvmpipe culls back faces: depth as with none culled at %ld of %ld "
                        "pixels (front faces culled instead: %ld)\n",
                        same_back, covered, same_front);
            if (same_back != covered || same_front == covered) {
                std::fprintf(stderr, "llvmpipe_compare: llvmpipe does not cull the back faces\n");
                return 1;
            }
        }
        std::vector<double> med_ours, med_peer, med_immediate;
        peer.frame_immediate();
        for (int r = 0; r < rounds; ++r) {
            if (only != "ours")
                med_immediate.push_back(
                    median(time_frames([&] { peer.frame_immediate(); }, frames)));
            if (only != "llvmpipe")
                med_ours.push_back(median(time_frames([&] { ours.frame(); }, frames)));
            if (only != "ours")
                med_peer.push_back(median(time_frames([&] { peer.frame(); }, frames)));
        }
        auto list = [](const std::vector<double> &v) {
            std::string s;
            for (double d : v) {
                char b[32];
                std::snprintf(b, sizeof b, "%s%.3f", s.empty() ? "" : ", ", d);
                s += b;
            }
            return s;
        };
        if (!med_ours.empty())
            std::printf("  engine   median ms a frame: %s\n", list(med_ours).c_str());
        if (!med_peer.empty())
            std::printf("  llvmpipe median ms a frame: %s\n", list(med_peer).c_str());
        if (!med_immediate.empty())
            std::printf("  llvmpipe, glBegin/glEnd, median ms a frame: %s\n",
                        list(med_immediate).c_str());
        if (!med_ours.empty() && !med_peer.empty())
            std::printf("  engine / llvmpipe (medians of the rounds): %.3f; against glBegin/glEnd "
                        "%.3f\n",
                        median(med_ours) / median(med_peer),
                        median(med_ours) / median(med_immediate));
    }
    return 0;
}
