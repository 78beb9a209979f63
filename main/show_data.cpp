#include "main/show_data.h"

#include "effects/glow.h"
#include "engine/3dsload.h"
#include "engine/error.h"
#include "engine/library.h"
#include "engine/pcx.h"
#include "engine/scene.h"
#include "engine/scene_state.h"
#include "main/assets.h"
#include "show/manifest.h"

#include <cstdio>
#include <cstring>

ShowData show;
// Declared in main/assets.h, beside the loading; set with the planes below.
RGBA *work_buffer = nullptr;

namespace {
// The frame and the scratch plane (scenes draw over what the last frame
// left), M1 to M3 and the nine scenes as the timeline has changed them.
[[maybe_unused]] const bool kShowKept = register_frame_state("show data", [](FrameRegions &f) {
    f.region(show.work, 400 * 300 * sizeof(RGBA));
    f.region(show.scratch, 400 * 300 * sizeof(RGBA));
    f.region(show.m1, sizeof(MATERIAL));
    f.region(show.m2, sizeof(MATERIAL));
    f.region(show.m3, sizeof(MATERIAL));
    for (SCENE *s : {show.femk_kf, show.vag, show.dooleys, show.add, show.frukt, show.kugg,
                     show.yeah, show.daddy, show.ting})
        scene_frame_state(f, s);
});
} // namespace

namespace {

constexpr size_t kFrame = 400 * 300;

template <typename T> T *plane(size_t count) { return new T[count](); }
// The plane a picture is loaded into, sized by the manifest.
template <typename T> T *plane(PictureId id) { return plane<T>(show_picture(id).pixels()); }

// The demo's field for each scene, in the manifest's order.
SCENE *ShowData::*const kSceneSlots[] = {
    &ShowData::femk_kf, &ShowData::vag,  &ShowData::dooleys, &ShowData::add,  &ShowData::frukt,
    &ShowData::kugg,    &ShowData::yeah, &ShowData::daddy,   &ShowData::ting,
};
static_assert(std::size(kSceneSlots) == kShowSceneCount, "one field per scene");

SCENE *scene(SceneId id) { return show.*kSceneSlots[size_t(id)]; }

// The order in which the scenes are read from the library.
const SceneId kSceneLoads[] = {SceneId::dooleys, SceneId::frukt,   SceneId::add,
                               SceneId::kugg,    SceneId::yeah,    SceneId::vag,
                               SceneId::daddy,   SceneId::femk_kf, SceneId::ting};
static_assert(std::size(kSceneLoads) == kShowSceneCount, "every scene is loaded");

// The colour pictures, then the indexed ones, in the order they are read,
// each with the demo's field for its plane.
const struct {
    PictureId id;
    RGBA *ShowData::*plane;
} kColourLoads[] = {
    {PictureId::solned, &ShowData::solned},   {PictureId::scroll1, &ShowData::scroll1},
    {PictureId::solned2, &ShowData::solned2}, {PictureId::rad, &ShowData::rad},
    {PictureId::sasin, &ShowData::sasin},     {PictureId::tm, &ShowData::tm},
    {PictureId::dsign, &ShowData::dsign},     {PictureId::stol, &ShowData::stol},
    {PictureId::korv, &ShowData::korv},       {PictureId::credits, &ShowData::credits},
    {PictureId::seks, &ShowData::seks},       {PictureId::intro, &ShowData::intro},
    {PictureId::traed, &ShowData::traed},     {PictureId::air1, &ShowData::air1},
    {PictureId::air2, &ShowData::air2},       {PictureId::bil, &ShowData::bil},
    {PictureId::cirkaa, &ShowData::cirkaa},   {PictureId::texture, &ShowData::texture},
};
const struct {
    PictureId id;
    uint8_t *ShowData::*plane;
} kIndexedLoads[] = {
    {PictureId::hexagon, &ShowData::hexagon},
    {PictureId::traedzb, &ShowData::traedzb},
    {PictureId::bilzb, &ShowData::bilzb},
    {PictureId::ritning, &ShowData::ritning},
};
static_assert(std::size(kColourLoads) + std::size(kIndexedLoads) == kPictureCount,
              "every picture is loaded");

} // namespace

void load_show_data() {
    // The library handle lives as long as the show; it is not freed.
    static LIBRARY library;
    library_open(library, "super.sex");

    show.sprite_map = plane<uint8_t>(65536);
    build_glow_map(show.sprite_map, 70.0f, 1000.0f);

    for (SCENE *ShowData::*slot : kSceneSlots) show.*slot = new SCENE[1];

    show.work = plane<RGBA>(kFrame);
    work_buffer = show.work;
    show.rad = plane<RGBA>(PictureId::rad);
    show.scratch = plane<RGBA>(kFrame);
    show.seks = plane<RGBA>(PictureId::seks);
    show.solned = plane<RGBA>(PictureId::solned);
    show.solned2 = plane<RGBA>(PictureId::solned2);
    show.dsign = plane<RGBA>(PictureId::dsign);
    show.intro = plane<RGBA>(PictureId::intro);
    show.traed = plane<RGBA>(PictureId::traed);
    show.air1 = plane<RGBA>(PictureId::air1);
    show.air2 = plane<RGBA>(PictureId::air2);
    show.korv = plane<RGBA>(PictureId::korv);
    show.credits = plane<RGBA>(PictureId::credits);
    show.sasin = plane<RGBA>(PictureId::sasin);
    show.bil = plane<RGBA>(PictureId::bil);
    show.cirkaa = plane<RGBA>(PictureId::cirkaa);
    show.texture = plane<RGBA>(PictureId::texture);
    show.stol = plane<RGBA>(PictureId::stol);
    show.tm = plane<RGBA>(PictureId::tm);
    show.ritning = plane<uint8_t>(PictureId::ritning);
    show.traedzb = plane<uint8_t>(PictureId::traedzb);
    show.traed_depth = plane<int32_t>(kFrame);
    show.bilzb = plane<uint8_t>(PictureId::bilzb);
    show.bil_depth = plane<int32_t>(kFrame);
    show.hexagon = plane<uint8_t>(PictureId::hexagon);
    show.palette = plane<uint8_t>(768);
    show.scroll1 = plane<RGBA>(PictureId::scroll1);

    for (SceneId id : kSceneLoads) load_scene(scene(id), show_scene(id).member, library);

    add_warp(show.daddy, 0.0f, 0.0f, 0.0f, 300.0f);

    // A picture that does not fit its plane is drawn as it reads (the rows
    // fall where its bytes do), with one warning that says so.
    const auto warn_misfit = [](const PictureSpec &spec, const PCX_INFO &h) {
        const std::string misfit = picture_misfit(spec, h.width, h.height, h.bytes_per_line);
        if (!misfit.empty())
            std::fprintf(stderr, "velmora: warning: %s is %s\n", spec.member, misfit.c_str());
    };
    for (const auto &p : kColourLoads) {
        const PictureSpec &spec = show_picture(p.id);
        warn_misfit(spec, library_read_pcx(library, spec.member, show.*p.plane, spec.pixels()));
    }
    for (const auto &p : kIndexedLoads) {
        const PictureSpec &spec = show_picture(p.id);
        warn_misfit(spec, library_read_pcx8(library, spec.member, show.*p.plane, spec.pixels(),
                                            show.palette));
    }

    library_close(library);

    // Depth presets: white mask pixels put the background picture in front.
    for (size_t i = 0; i < kFrame; ++i) {
        show.traed_depth[i] = show.traedzb[i] == 255 ? int32_t(0x80000001u) : 0x7FFFFFFF;
        show.bil_depth[i] = show.bilzb[i] == 255 ? 440 : 100000;
    }

    show.m1 = new MATERIAL[1];
    show.m2 = new MATERIAL[1];
    show.m3 = new MATERIAL[1];
    set_material(show.m1, MAT_ENVMAP, show.texture, 140, 190, 240);
    set_material_shading(show.m2, MAT_METAL, 140, 190, 240);
    set_material_shading(show.m3, MAT_PARTICLES, 200, 100, 50);
    set_sprite_size(show.m3, 50);
}

void check_show_scenes() {
    bool short_of_something = false;
    for (SceneId id : kSceneLoads) {
        const SceneSpec &spec = show_scene(id);
        for (const std::string &line : scene_shortfalls(spec, *scene(id))) {
            std::printf("velmora: %s: %s\n", spec.member, line.c_str());
            short_of_something = true;
        }
    }
    if (short_of_something) fatal_exit(1);
}

void release_show_data() {
    delete[] show.sprite_map;
    delete[] show.work;
    work_buffer = nullptr;
    RGBA *rgba[] = {show.rad,     show.scratch, show.seks,  show.solned, show.solned2,
                    show.dsign,   show.intro,   show.traed, show.air1,   show.air2,
                    show.korv,    show.credits, show.sasin, show.bil,    show.cirkaa,
                    show.texture, show.stol,    show.tm,    show.scroll1};
    for (RGBA *p : rgba) delete[] p;
    delete[] show.ritning;
    delete[] show.traedzb;
    delete[] show.traed_depth;
    delete[] show.bilzb;
    delete[] show.bil_depth;
    delete[] show.hexagon;
    delete[] show.palette;
    delete[] show.m1;
    delete[] show.m2;
    delete[] show.m3;
}
