// The pre-show check of the scenes: it refuses only what the timeline cannot
// play (objects and lights read by index, a camera, the end frame of the
// animated scenes, faces that would stop the renderer or read a texture that
// is never given), and says what is short; and the manifest's lookups.
#include "show/manifest.h"
#include "tests/support/mesh.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A scene of `objects` one-triangle objects with materials of `type` (0:
// none), `omnis` lights, an optional camera and the given end frame.
std::unique_ptr<SCENE> scene_of(int objects, int type, int omnis = 0, bool camera = true,
                                int end_frame = 0, int vertices = 3) {
    auto s = std::make_unique<SCENE>();
    if (camera) add_camera(s.get(), "cam", 0, 0, -100, 0, 0, 0, 256);
    for (int i = 0; i < omnis; ++i) add_omni(s.get(), "o", 0, 0, 0, 255, 255, 255, 1000);
    MATERIAL *m = type ? add_typed_material(s.get(), type, 10, 20, 30) : nullptr;
    for (int i = 0; i < objects; ++i) {
        std::vector<VEC4> pts;
        for (int v = 0; v < vertices; ++v) pts.push_back(pt(float(v), float(v % 7), 10.0f));
        OBJECT *o = add_mesh(s.get(), pts, {{0, 1, 2}}, m);
        std::snprintf(o->name, sizeof o->name, "obj%d", i);
    }
    s->keyframer->end_frame = end_frame;
    return s;
}

struct ShortfallCase {
    const char *member;
    std::function<std::unique_ptr<SCENE>()> make;
    std::vector<std::string> want;
};

TEST(SceneShortfalls, OnlyWhatTheTimelineCannotPlay) {
    const ShortfallCase cases[] = {
        // Plays: materials that draw nothing, tracks without keys, an add
        // scene whose first object is not additive, a demo-bound object
        // without a material of its own.
        {"vag.3ds", [] { return scene_of(2, MAT_GOURAUD); }, {}},
        {"femk_kf.3ds", [] { return scene_of(3, MAT_FLAT, 0, true, 100); }, {}},
        {"frukt.3ds", [] { return scene_of(4, MAT_METAL, 0, true, 360); }, {}},
        {"ting.3ds", [] { return scene_of(1, MAT_WIREFRAME, 0, true, 50); }, {}},
        {"add.3ds", [] { return scene_of(1, MAT_FLAT, 0, true, 0, 800); }, {}},
        {"kugg.3ds", [] { return scene_of(3, MAT_SOLID, 8); }, {}},
        {"daddy.3ds",
         [] {
             auto s = scene_of(2, MAT_FLAT);
             s->objects[0]->faces[0].material = nullptr;
             return s;
         },
         {}},
        {"dooleys.3ds", [] { return scene_of(0, 0); }, {}},
        // Objects the timeline rebinds need no material of their own; the
        // others of the same scene do.
        {"femk_kf.3ds", [] { return scene_of(2, 0, 0, true, 100); }, {}},
        {"kugg.3ds",
         [] {
             auto s = scene_of(3, MAT_SOLID, 8);
             s->objects[kKuggSparks]->faces[0].material = nullptr;
             s->objects[kKuggMetal]->faces[0].material = nullptr;
             return s;
         },
         {}},
        // Refused, each for what the timeline would do with it.
        {"yeah.3ds",
         [] { return scene_of(1, 0, 1); },
         {"object obj0: a face without a material (the renderer stops on it)"}},
        {"frukt.3ds",
         [] { return scene_of(4, MAT_METAL, 0, true, 0); },
         {"the keyframer's end frame is 0: the scene is animated and needs a positive one"}},
        {"kugg.3ds",
         [] { return scene_of(2, MAT_SOLID, 3); },
         {"fewer than 3 objects (it has 2)", "fewer than 8 omni lights (it has 3)"}},
        {"yeah.3ds",
         [] { return scene_of(1, MAT_FLAT, 0, false); },
         {"no camera", "no omni lights"}},
        {"ting.3ds", [] { return scene_of(0, MAT_FLAT, 0, true, 10); }, {"no objects"}},
        {"vag.3ds",
         [] { return scene_of(2, MAT_TEXTURE); },
         {"material m: type 4 draws a texture, and the demo gives this scene none",
          "material m: type 4 draws a texture, and the demo gives this scene none"}},
        {"daddy.3ds", [] { return scene_of(1, MAT_ENVMAP); }, {"fewer than 2 objects (it has 1)"}},
        {"daddy.3ds",
         [] {
             auto s = scene_of(2, MAT_FLAT);
             s->objects[1]->faces[0].material = nullptr;
             return s;
         },
         {"object obj1: a face without a material (the renderer stops on it)"}},
        {"kugg.3ds",
         [] {
             auto s = scene_of(3, MAT_SOLID, 8);
             s->objects[0]->faces[0].material = nullptr;
             return s;
         },
         {"object obj0: a face without a material (the renderer stops on it)"}},
        {"add.3ds",
         [] { return scene_of(1, MAT_FLAT, 0, true, 0, 760); },
         {"the first object needs more than 760 vertices"}},
    };
    for (const ShortfallCase &c : cases) {
        const std::unique_ptr<SCENE> s = c.make();
        const SceneSpec *spec = find_show_scene(c.member);
        ASSERT_NE(spec, nullptr) << c.member;
        EXPECT_EQ(scene_shortfalls(*spec, *s), c.want) << c.member << " case " << &c - cases;
    }
}

// The fuzz targets read pictures into each plane size once: every picture's
// plane is among the sizes of its own form, each size belongs to a picture of
// that form, and none is listed twice.
TEST(ShowManifest, PlaneSizesCoverEveryPictureOnce) {
    for (const bool indexed : {false, true}) {
        const std::vector<PlaneSize> sizes = show_plane_sizes(indexed);
        std::vector<PlaneSize> wanted;
        for (const PictureSpec &p : kShowPictures) {
            if (p.indexed != indexed) continue;
            const PlaneSize s{p.width, p.height};
            if (std::find(wanted.begin(), wanted.end(), s) == wanted.end()) wanted.push_back(s);
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), s), sizes.end()) << p.member;
        }
        EXPECT_EQ(sizes.size(), wanted.size()) << (indexed ? "indexed" : "colour");
    }
}

// Members are found by their exact name only, and every name is unique.
TEST(ShowManifest, LooksUpMembersByName) {
    for (const PictureSpec &p : kShowPictures) EXPECT_EQ(find_show_picture(p.member), &p);
    for (const SceneSpec &s : kShowScenes) EXPECT_EQ(find_show_scene(s.member), &s);
    for (const char *other : {"", "intro", "INTRO.PCX", "kugg.3ds ", "kugg.pcx"}) {
        EXPECT_EQ(find_show_picture(other), nullptr) << other;
        EXPECT_EQ(find_show_scene(other), nullptr) << other;
    }
}

} // namespace
