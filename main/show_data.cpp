#include "main/show_data.h"

#include "effects/glow.h"
#include "engine/3dsload.h"
#include "engine/error.h"
#include "engine/library.h"
#include "engine/pcx.h"
#include "engine/scene.h"
#include "kit/assets.h"
#include "main/assets.h"

#include <cstdio>
#include <cstring>

ShowData show;

namespace {

constexpr size_t kFrame = 400 * 300;

template <typename T> T *plane(size_t count) { return new T[count](); }

} // namespace

void load_show_data() {
    // The library handle lives as long as the show; it is not freed.
    static LIBRARY library;
    library_open(library, "super.sex");

    show.sprite_map = plane<uint8_t>(65536);
    build_glow_map(show.sprite_map, 70.0f, 1000.0f);

    SCENE **scenes[] = {&show.femk_kf, &show.vag,  &show.dooleys, &show.add, &show.frukt,
                        &show.kugg,    &show.yeah, &show.daddy,   &show.ting};
    for (SCENE **s : scenes) *s = new SCENE[1];

    show.work = plane<RGBA>(kFrame);
    work_buffer = show.work;
    show.rad = plane<RGBA>(kFrame);
    show.scratch = plane<RGBA>(kFrame);
    show.seks = plane<RGBA>(kFrame);
    show.solned = plane<RGBA>(kFrame);
    show.solned2 = plane<RGBA>(kFrame);
    show.dsign = plane<RGBA>(kFrame);
    show.intro = plane<RGBA>(kFrame);
    show.traed = plane<RGBA>(kFrame);
    show.air1 = plane<RGBA>(kFrame);
    show.air2 = plane<RGBA>(kFrame);
    show.korv = plane<RGBA>(400 * 1000);
    show.credits = plane<RGBA>(kFrame);
    show.sasin = plane<RGBA>(kFrame);
    show.bil = plane<RGBA>(kFrame);
    show.cirkaa = plane<RGBA>(40 * 40);
    show.texture = plane<RGBA>(256 * 256);
    show.stol = plane<RGBA>(16 * 32);
    show.tm = plane<RGBA>(kFrame);
    show.ritning = plane<uint8_t>(800 * 300);
    show.traedzb = plane<uint8_t>(kFrame);
    show.traed_depth = plane<int32_t>(kFrame);
    show.bilzb = plane<uint8_t>(kFrame);
    show.bil_depth = plane<int32_t>(kFrame);
    show.hexagon = plane<uint8_t>(40 * 40);
    show.palette = plane<uint8_t>(768);
    show.scroll1 = plane<RGBA>(2400 * 30);

    load_scene(show.dooleys, "dooleys.3ds", library);
    load_scene(show.frukt, "frukt.3ds", library);
    load_scene(show.add, "add.3ds", library);
    load_scene(show.kugg, "kugg.3ds", library);
    load_scene(show.yeah, "yeah.3ds", library);
    load_scene(show.vag, "vag.3ds", library);
    load_scene(show.daddy, "daddy.3ds", library);
    load_scene(show.femk_kf, "femk_kf.3ds", library);
    load_scene(show.ting, "ting.3ds", library);

    add_warp(show.daddy, 0.0f, 0.0f, 0.0f, 300.0f);

    const struct {
        const char *name;
        RGBA *dest;
        size_t pixels;
    } pictures[] = {
        {"solned.pcx", show.solned, kFrame},   {"scroll1.pcx", show.scroll1, 2400 * 30},
        {"solned2.pcx", show.solned2, kFrame}, {"rad.pcx", show.rad, kFrame},
        {"sasin.pcx", show.sasin, kFrame},     {"tm.pcx", show.tm, kFrame},
        {"dsign.pcx", show.dsign, kFrame},     {"stol.pcx", show.stol, 16 * 32},
        {"korv.pcx", show.korv, 400 * 1000},   {"credits.pcx", show.credits, kFrame},
        {"seks.pcx", show.seks, kFrame},       {"intro.pcx", show.intro, kFrame},
        {"traed.pcx", show.traed, kFrame},     {"air1.pcx", show.air1, kFrame},
        {"air2.pcx", show.air2, kFrame},       {"bil.pcx", show.bil, kFrame},
        {"cirkaa.pcx", show.cirkaa, 40 * 40},  {"texture.pcx", show.texture, 256 * 256},
    };
    for (const auto &p : pictures) library_read_pcx(library, p.name, p.dest, p.pixels);
    const struct {
        const char *name;
        uint8_t *dest;
        size_t bytes;
    } masks[] = {
        {"hexagon.pcx", show.hexagon, 40 * 40},
        {"traedzb.pcx", show.traedzb, kFrame},
        {"bilzb.pcx", show.bilzb, kFrame},
        {"ritning.pcx", show.ritning, 800 * 300},
    };
    for (const auto &m : masks) library_read_pcx8(library, m.name, m.dest, m.bytes, show.palette);

    library_close(library);

    // Depth presets: white mask pixels put the background picture in front.
    for (size_t i = 0; i < kFrame; ++i) {
        show.traed_depth[i] = show.traedzb[i] == 255 ? int32_t(0x80000001u) : 0x7FFFFFFF;
        show.bil_depth[i] = show.bilzb[i] == 255 ? 440 : 100000;
    }

    show.m1 = new MATERIAL[1];
    show.m2 = new MATERIAL[1];
    show.m3 = new MATERIAL[1];
    set_material(show.m1, 5, show.texture, 140, 190, 240);
    set_material_shading(show.m2, 2, 140, 190, 240);
    set_material_shading(show.m3, 9, 200, 100, 50);
    set_sprite_size(show.m3, 50);
}

void check_show_scenes() {
    const struct {
        const char *member;
        const SCENE *scene;
    } scenes[] = {
        {"vag.3ds", show.vag},     {"dooleys.3ds", show.dooleys}, {"add.3ds", show.add},
        {"frukt.3ds", show.frukt}, {"kugg.3ds", show.kugg},       {"yeah.3ds", show.yeah},
        {"daddy.3ds", show.daddy}, {"femk_kf.3ds", show.femk_kf}, {"ting.3ds", show.ting}};
    bool short_of_something = false;
    for (const auto &s : scenes)
        for (const std::string &line : scene_shortfalls(s.member, *s.scene)) {
            std::printf("velmora: %s: %s\n", s.member, line.c_str());
            short_of_something = true;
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
