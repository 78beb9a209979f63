// The show: eleven scenes keyed to the music. Formulas run in extended
// precision (long double) with the double constants they are written with,
// and every stored result is a float; conversions to int truncate.
#include "main/timeline.h"

#include "cpu/forms.h"
#include "effects/blur.h"
#include "effects/fade.h"
#include "effects/glow.h"
#include "effects/line_aa.h"
#include "effects/passes.h"
#include "effects/tiles.h"
#include "engine/anim.h"
#include "engine/frame_state.h"
#include "engine/raster.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "main/demo_rand.h"
#include "main/music_sync.h"
#include "main/show_data.h"
#include "main/waves.h"
#include "main/xmath.h"
#include "show/manifest.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

using ld = long double;
// No int32_t depth is greater, so a pixel reset to this hides nothing drawn later.
constexpr int32_t kFar = 0x7FFFFFFF;

// Timing shared across scenes, and each scene's private state.
struct TimelineState {
    // What a scene carries from one frame to the next belongs in this struct: it is registered
    // whole as frame state below, while a value kept elsewhere needs a registration of its own to
    // follow a jump.
    SceneTiming timing;
    DemoRand rand;
    // scene 1
    float intro_t0 = 0.0f;
    // intro_flip alternates so that each order change restarts the dip once; intro_tiles is the
    // row window, 0 to 7, that fires next.
    int intro_flip = 0, intro_tiles = 0;
    // scene 3
    float strip_t0 = 0.0f;
    // -1 until the first beat, which makes it 0.
    int strip = -1;
    // scene 5
    float flip_t0 = 0.0f;
    int flip = 0;
    // Grows by a quarter per picture swap; its whole part is the number of stamps drawn.
    float stamps = 0.0f;
    // scene 9: the material of femk_kf, made anew at each entry
    MATERIAL m4 = MATERIAL();
};

TimelineState st;

float sec() { return music_seconds; }

void start_scene() { st.timing.scene_start = sec(); }
float scene_t(long double rate) { return scene_time(sec(), st.timing.scene_start, rate); }
int pulse() { return beat_pulse(st.timing.pulse_state, music_row); }
int current_fade() { return fade_level(st.timing.fade_origin, sec()); }
// Reads scene_start, so an entry has to call start_scene first.
void fade_in_origin() { st.timing.fade_origin = fade_origin_at_entry(st.timing.scene_start); }
void pulse_origin() { st.timing.fade_origin = fade_origin_at_pulse(sec()); }

// A level of 0 or less leaves the frame as it is, so callers need no test for a finished fade.
void darken(int level) {
    if (level >= 1) fade_darken(show.work, SCREEN_PIXELS, level);
}
void brighten(int level) {
    if (level >= 1) fade_brighten(show.work, SCREEN_PIXELS, level);
}

void copy_plane(const RGBA *src) { std::memcpy(show.work, src, SCREEN_PIXELS * sizeof(RGBA)); }
void reset_depth() {
    for (size_t i = 0; i < SCREEN_PIXELS; ++i) zbuffer[i] = kFar;
}

ld S(ld x) { return xmath::sin(x); }
ld C(ld x) { return xmath::cos(x); }

// ---- Scene 1: the title under a darkening dip and hexagon tiles.

void enter_intro() {
    // This scene does not call start_scene; with the origin at 0 its first dip is timed from music
    // second 0.
    st.intro_t0 = 0.0f;
    st.intro_flip = 0;
    st.intro_tiles = 0;
}

void draw_intro() {
    // Each test needs the flip value the one before it left, so the time is taken only in the
    // first frame of orders 1, 2 and 3 and not again while the order lasts.
    if (music_order == 1 && st.intro_flip == 0) st.intro_t0 = sec(), st.intro_flip = 1;
    if (music_order == 2 && st.intro_flip == 1) st.intro_t0 = sec(), st.intro_flip = 0;
    if (music_order == 3 && st.intro_flip == 0) st.intro_t0 = sec(), st.intro_flip = 1;
    // 1.5 s after the origin the level is 50 - 24 = 26; it reaches 0 after 3.125 s and would go
    // negative without the clamp.
    int level = int(ld(50.0) - (ld(sec()) - ld(st.intro_t0)) * ld(16.0));
    if (level < 0) level = 0;
    // The dip darkens the copy of intro as it is made. Both the dip and the
    // tiles subtract with saturation (greys whose fourth byte is 0), so the
    // tiles after it give the bytes of the tiles first.
    fade_darken_copy(show.work, show.intro, SCREEN_PIXELS, level);

    // Both ends are excluded: the first window is rows 1 to 7, and row 8 belongs to none. Only the
    // window numbered intro_tiles can fire, so each fires once however many frames fall in it, and
    // one that no frame hits is waited for until its rows come round again.
    static const int bounds[8][2] = {{0, 8},   {8, 16},  {16, 24}, {24, 32},
                                     {32, 40}, {40, 48}, {48, 56}, {56, 60}};
    bool passed = false;
    for (int k = 0; k < 8; ++k)
        if (music_row > bounds[k][0] && music_row < bounds[k][1] && st.intro_tiles == k) {
            st.intro_tiles = (k + 1) % 8;
            passed = true;
        }
    // The flags toggle, so an index drawn twice in one frame cancels itself. Scenes 7 and 8 draw
    // from the same generator: a changed number of draws here changes their tiles too.
    if (passed)
        for (int k = 0; k < 4; ++k) hex_tiles_a[st.rand.next() % 50] ^= 1;
    draw_hex_tiles_a(show.hexagon, show.work);
}

// ---- Scene 2: vag behind the tree.

void enter_tree() {
    start_scene();
    fade_in_origin();
}

void draw_tree() {
    copy_plane(show.traed);
    const int fade = current_fade();
    const float t = scene_t(0.2);
    set_rotation(show.vag->objects[0], 0.0f, 0.0f, t);
    set_rotation(show.vag->objects[1], 0.0f, 0.0f, t);
    render_scene(show.vag, show.work);
    darken(fade);
    // Copied after the render, so this depth is what the next frame's render meets; scene 3 loads
    // its depth before rendering instead.
    std::memcpy(zbuffer, show.traed_depth, SCREEN_PIXELS * sizeof(int32_t));
}

// ---- Scene 3: dooleys around the car, text strips on the beat.

void enter_car() {
    start_scene();
    st.timing.pulse_state = 0;
    st.strip_t0 = 0.0f;
    st.strip = -1;
}

void draw_car() {
    copy_plane(show.bil);
    std::memcpy(zbuffer, show.bil_depth, SCREEN_PIXELS * sizeof(int32_t));
    const float t = scene_t(0.2);
    // The camera circles the origin at radius 700 in x and z, one turn for each 2 pi of t, with y
    // fixed.
    set_camera_position(show.dooleys->camera, float(ld(700.0) * S(t)), -250.0f,
                        float(ld(700.0) * C(t)));
    render_scene(show.dooleys, show.work);
    // pulse() is called once and its count worked off: two beats in one frame move strip on by
    // two, and only the later strip is drawn.
    for (int fired = pulse(); fired > 0; --fired) {
        st.strip_t0 = sec();
        ++st.strip;
    }
    // Climbs from 0 at the beat to the cap of 255 after 0.85 s.
    int level = int((ld(sec()) - ld(st.strip_t0)) * ld(300.0));
    if (level < 0) level = 0;
    if (level > 255) level = 255;
    // A strip is 23200 pixels, 58 rows of 400, and lands from row 10 (4000 / 400). Before the
    // first beat strip is -1, the offset is negative and nothing is added.
    const long offset = long(st.strip) * 23200;
    if (offset >= 0 && offset < 376000)
        fade_add_darkened(show.work + 4000, show.korv + offset, 23200, level);
}

// ---- Scene 4: add wobbling over seks, with the line curve.

void enter_wobble() {
    start_scene();
    fade_in_origin();
    // Scene 3 leaves the car's depth in the buffer, which would otherwise cut into the ball.
    reset_depth();
    // The vertices of this object are rewritten every frame, as are those of the sparks in scene
    // 6, which also have the test off.
    bbox_test_off(show.add->objects[0]);
}

void draw_wobble() {
    copy_plane(show.seks);
    const float t = scene_t(0.2);
    OBJECT *obj = show.add->objects[0];
    // The factors multiply the stored positions in place, so each frame deforms the result of the
    // one before: the shape depends on every frame drawn so far, not on t alone. The normals have
    // to be computed after this and before the render.
    waves::wobble(obj, t, stepped_waves);
    compute_normals(obj);
    set_rotation(obj, float(ld(1.27) * t), float(ld(1.7) * t), float(ld(1.4) * t));
    render_scene(show.add, show.work);
    const RGBA grey250{250, 250, 250, 0};
    static waves::Point points[waves::kCurvePoints];
    waves::curve(t, stepped_waves, points);
    // Points 2k and 2k + 1 are the ends of one segment, so the step of 2 draws 500 separate lines,
    // not a joined path.
    for (int k = 0; k < waves::kCurvePoints; k += 2)
        draw_line_aa(double(points[k].x), double(points[k].y), double(points[k + 1].x),
                     double(points[k + 1].y), grey250, show.work);
    // The origin moves before the level is read, so a beat shows in its own frame. The other
    // scenes with a pulsed fade keep this order.
    if (pulse() > 0) pulse_origin();
    darken(current_fade());
}

// ---- Scene 5: frukt over the swapping pictures, stamps and a white fade.

void enter_fruit() {
    start_scene();
    st.flip_t0 = sec();
    st.flip = 0;
    st.stamps = 0.0f;
    fade_in_origin();
}

void draw_fruit() {
    const float t = scene_t(0.2);
    float w = float(ld(4.0) * ld(t));
    if (w > 1.0f) w = 1.0f;
    // The origin becomes the current time, not the old one plus 0.4, so a swap comes at the first
    // frame more than 0.4 s after the last and lateness is not made up.
    if (ld(sec()) - ld(st.flip_t0) > ld(0.4)) {
        st.flip = 1 - st.flip;
        st.flip_t0 = sec();
        // Four swaps make one stamp: the fourth brings the sum to 1.0, and the cap of 6 is reached
        // after 24.
        st.stamps = float(ld(st.stamps) + ld(0.25));
    }
    copy_plane(st.flip ? show.air2 : show.air1);
    // Only the picture is whitened, as stamps and fruit come later. At w = 0.5 the level is
    // int(127.5) = 127; at w = 1 it is 0 and brighten does nothing.
    if (w > 0.0f) brighten(int(ld(255.0) - ld(255.0) * ld(w)));
    int m = int(st.stamps);
    if (m > 6) m = 6;
    for (int j = 0; j < m; ++j)
        for (int r = 0; r < 32; ++r) {
            // Stamps stand side by side in rows 135 to 166; the sixth covers columns 320 to 335,
            // within the 400 of a row.
            RGBA *row = show.work + (135 + r) * 400 + 240 + 16 * j;
            for (int c = 0; c < 16; ++c) row[c] = rgba_sub_sat(row[c], show.stol[16 * r + c]);
        }
    set_scene_frame(show.frukt, int(ld(120.0) * ld(t)));
    // Takes current_frame, so it follows set_scene_frame.
    animate_camera(show.frukt->camera, show.frukt->current_frame);
    render_scene(show.frukt, show.work);
    // Depth starts afresh every frame: left as it was, the nearest depth of
    // every earlier frame would hide the moving fruit bit by bit.
    reset_depth();
    if (pulse() > 0) pulse_origin();
    darken(current_fade());
}

// ---- Scene 6: kugg with its particle ring, and the credits.

void enter_gears() {
    start_scene();
    static const float ranges[8] = {100, 90, 40, 40, 40, 40, 40, 40};
    // Needs at least eight omni lights in the scene, one for each range.
    for (int i = 0; i < 8; ++i) set_omni_range(show.kugg->omnis[i], ranges[i]);
    bbox_test_off(show.kugg->objects[kKuggSparks]);
    set_object_material(show.kugg->objects[kKuggMetal], show.m2);
    set_object_material(show.kugg->objects[kKuggSparks], show.m3);
    show.kugg->sprite = show.sprite_map;
}

void draw_gears() {
    // No picture is copied here, and both the render and the added credits need a black ground.
    std::memset(show.work, 0, SCREEN_PIXELS * sizeof(RGBA));
    const float t = scene_t(0.2);
    set_camera_position(show.kugg->camera, float(ld(250.0) * S(ld(4.0) * t)),
                        float(ld(70.0) * C(t) - ld(70.0)), float(ld(260.0) * C(ld(4.0) * t)));
    render_scene(show.kugg, show.work);
    OBJECT *sparks = show.kugg->objects[kKuggSparks];
    // Only even vertices move, each coordinate staying within 20 of 0. The positions come from t
    // alone, so nothing builds up, and as the render is already done they show in the next frame.
    for (int i = 0; i < sparks->num_vertices; i += 2) {
        const ld p = ld(3.1415926) * i;
        VEC4 &v = sparks->vertices[i].pos;
        v.x = float(ld(20.0) * S(ld(130.0) * p / ld(400.0) + t) *
                    C(ld(3.0) * p / ld(100.0) + ld(5.0) * t));
        v.y = float(ld(20.0) * C(ld(151.0) * p / ld(400.0) + t) *
                    S(ld(2.0) * p / ld(100.0) + ld(5.0) * t));
        v.z = float(ld(20.0) * S(t - ld(180.0) * p / ld(400.0)) * C(p / ld(100.0) + ld(5.0) * t));
    }
    reset_depth();
    // Covers rows 50 to 249 only.
    rgba_add_sat_run(show.work + 20000, show.credits + 20000, 80000);
}

// ---- Scene 7: daddy warped over dsign, hexagon tiles.

void enter_warp() {
    start_scene();
    set_object_material(show.daddy->objects[kDaddyMapped], show.m1);
}

void draw_warp() {
    copy_plane(show.dsign);
    // Rendered before the rotations and the warp position are set, so each frame shows the values
    // of the frame before.
    render_scene(show.daddy, show.work);
    const float t = scene_t(0.2);
    const float a = float(ld(1.4) * t), c = float(ld(1.2) * t);
    set_rotation(show.daddy->objects[0], a, t, c);
    set_rotation(show.daddy->objects[1], a, t, c);
    reset_depth();
    set_warp_position(show.daddy->warps[0], float(ld(230.0) * S(ld(4.0) * t)),
                      float(ld(-190.0) * S(ld(5.0) * t)), float(ld(170.0) * C(ld(6.0) * t)));
    for (int k = 0; k < 2; ++k) hex_tiles_b[st.rand.next() % 100] ^= 1;
    draw_hex_tiles_b(show.hexagon, show.work);
}

// ---- Scene 8: yeah over dsign, circle tiles and white flashes.

void enter_flashes() {
    start_scene();
    // Not taken from scene_start as in the scenes that fade in: until the first pulse the level
    // follows from origin 0 and the music time.
    st.timing.fade_origin = 0.0f;
}

void draw_flashes() {
    copy_plane(show.dsign);
    const float t = scene_t(0.2);
    OMNI *light = show.yeah->omnis[0];
    light->range = 4.0f;
    set_omni_position(light, float(ld(2.0) * S(ld(5.2) * t)), float(C(ld(4.3) * t)),
                      float(ld(2.0) * C(ld(3.1) * t)));
    set_camera_position(show.yeah->camera, float(ld(4.0) * S(ld(2.0) * t)),
                        float(ld(5.0) * C(ld(3.0) * t)),
                        float(ld(3.0) * S(ld(2.2) * t) * C(ld(1.2) * t)));
    render_scene(show.yeah, show.work);
    reset_depth();
    rgba_sub_sat_run(show.work + 40000, show.tm + 40000, 40000);
    // Only flags 50 to 69 are toggled here.
    for (int k = 0; k < 2; ++k) circle_tiles[50 + st.rand.next() % 20] ^= 1;
    draw_circle_tiles(show.cirkaa, show.work);
    if (pulse() > 0) pulse_origin();
    // Comes last, so the flash whitens the tiles and the subtracted picture as well.
    brighten(current_fade());
}

// ---- Scene 9: femk_kf animated, its glow and the scroller.

void enter_glow() {
    start_scene();
    fade_in_origin();
    // All objects are given the address of this one material, so draw_glow switches the whole
    // scene's shading between its two renders with a single call.
    st.m4 = MATERIAL();
    for (int i = 0; i < show.femk_kf->num_objects; ++i)
        set_object_material(show.femk_kf->objects[i], &st.m4);
}

// Draws the scene twice from one animation step: flat into scratch, where it is blurred from the
// centre (200, 150), then as metal into work. glow_neighbours then combines the two, so both have
// to be finished by then.
void draw_glow() {
    std::memcpy(show.scratch, show.sasin, SCREEN_PIXELS * sizeof(RGBA));
    copy_plane(show.rad);
    const float t = scene_t(0.2);
    SCENE *femk = show.femk_kf;
    set_scene_frame(femk, int(ld(500.0) * ld(t)));
    for (int i = 0; i < femk->num_objects; ++i)
        animate_object(femk->objects[i], femk->current_frame);
    animate_camera(femk->camera, femk->current_frame);
    set_material_shading(&st.m4, MAT_SOLID_NO_DEPTH, 0, 0, 0);
    render_scene(femk, show.scratch);
    radial_blur(show.scratch, 200, 150, 3444, 200);
    set_material_shading(&st.m4, MAT_METAL, 33, 55, 70);
    render_scene(femk, show.work);
    reset_depth();
    glow_neighbours(show.work, show.scratch);
    // Rows of scroll1 are 2400 wide and o is at most 1999, so the last pixel read is 1999 + 399 =
    // 2398. At t = 10.5, 2100 wraps to 100.
    const int o = int(ld(200.0) * ld(t)) % 2000;
    for (int r = 0; r < 20; ++r) {
        RGBA *row = show.work + (280 + r) * 400;
        const RGBA *src = show.scroll1 + 2400 * r + o;
        for (int c = 0; c < 400; ++c) row[c] = rgba_add_sat(row[c], src[c]);
    }
    if (pulse() > 0) pulse_origin();
    darken(current_fade());
}

// ---- Scene 10: ting growing in front of the scrolling drawing.

void enter_drawing() { start_scene(); }

void draw_drawing() {
    fill_colour(show.work, SCREEN_PIXELS, RGBA{135, 120, 100, 0});
    // The rate is 15 where most scenes take 0.2, so the factors below are small.
    const float T = scene_t(15.0f);
    int x0 = int(ld(3.0) * ld(T));
    // Rows of ritning are 800 wide: at 400 the window shows the right half, and any further it
    // would run into the next row.
    if (x0 > 400) x0 = 400;
    for (int j = 0; j < 300; ++j)
        rgba_sub_grey8_run(show.work + 400 * j, show.ritning + 800 * j + x0, 400);
    SCENE *ting = show.ting;
    set_scene_frame(ting, int(ld(5.0) * ld(T)));
    animate_camera(ting->camera, ting->current_frame);
    // Grows from scale 1 at T = 0 to 20 at T = 19, then stays.
    float g = float(ld(T) + ld(1.0));
    if (g > 20.0f) g = 20.0f;
    OBJECT *last = ting->objects[ting->num_objects - 1];
    set_rotation(last, 0.0f, float(ld(0.1) * ld(T)), 0.0f);
    set_scale(last, g, g, g);
    render_scene(ting, show.work);
    reset_depth();
    // The entry sets no fade origin, so until the first pulse the fade runs from the one scene 9
    // left.
    if (pulse() > 0) pulse_origin();
    darken(current_fade());
}

// ---- Scene 11: the setting sun with its rays.

void enter_sunset() { start_scene(); }

// Starts at (100, 0). At t = 6.375, a / 255 is 3.1415 and the truncated position is (199, 299),
// the lowest point; after that y falls again.
void sun_position(float t, int &x, int &y) {
    const ld a = ld(40.0) * ld(t) * ld(3.1415);
    x = int(ld(100.0) * S(ld(0.5) * a / ld(255.0)) + ld(100.0));
    y = int(ld(150.0) - ld(150.0) * C(a / ld(255.0)));
}

void draw_sunset() {
    copy_plane(show.solned2);
    std::memset(show.scratch, 0, SCREEN_PIXELS * sizeof(RGBA));
    const float t = scene_t(0.4);
    // Has to run before draw_flare, which is passed the flare_red, flare_green and flare_blue of
    // this frame.
    flare_colour(t);
    int x, y;
    sun_position(t, x, y);
    draw_flare(x, y, flare_red, flare_green, flare_blue, show.sprite_map, show.scratch);
    rgba_sub_sat_run(show.scratch, show.solned, SCREEN_PIXELS);
    sun_position(t, x, y);
    // The sun's path is periodic; when the music runs on past the last order
    // its x reaches 0 and its y 300, outside the centres the streaks take.
    radial_blur(show.scratch, x < 1 ? 1 : x, y > 299 ? 299 : y, 3444, 230);
    soften_rows(show.scratch);
    // Reaches 255 at t = 6.375, just as the sun is at its lowest.
    int level = int(ld(40.0) * ld(t));
    if (level > 255) level = 255;
    rgba_sub_add_sat_run(show.work, show.scratch, SCREEN_PIXELS, rgba_grey(level));
}

// The timeline's state between frames, as one piece of the show's.
[[maybe_unused]] const bool kTimelineKept =
    register_frame_state("timeline", [](FrameRegions &f) { f.field(st); });

} // namespace

// The position in this table is the value of current_scene. Bounds have to rise: scene 4 plays
// orders 12 to 15, from the bound before it up to its own, and a bound no higher than the one
// before would leave a scene entered but not drawn.
const SceneSteps timeline[kSceneCount] = {
    {4, enter_intro, draw_intro},    {8, enter_tree, draw_tree},
    {12, enter_car, draw_car},       {16, enter_wobble, draw_wobble},
    {18, enter_fruit, draw_fruit},   {20, enter_gears, draw_gears},
    {24, enter_warp, draw_warp},     {28, enter_flashes, draw_flashes},
    {32, enter_glow, draw_glow},     {34, enter_drawing, draw_drawing},
    {37, enter_sunset, draw_sunset},
};
