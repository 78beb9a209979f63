#include "main/checkpoint.h"

#include "effects/glow.h"
#include "effects/tiles.h"
#include "engine/raster.h"
#include "engine/scene.h"
#include "main/driver.h" // current_scene
#include "main/music_sync.h"
#include "main/show_data.h"
#include "main/timeline.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

constexpr size_t kPixels = 400 * 300;

template <typename T> constexpr bool kPlain = std::is_trivially_copyable_v<T>;
static_assert(kPlain<VERTEX> && kPlain<FACE> && kPlain<OMNI> && kPlain<SPOT> && kPlain<WARP> &&
              kPlain<MATERIAL> && kPlain<MATRIX> && kPlain<KEYFRAMER> && kPlain<FRUSTUM>);

template <typename F, typename T> void field(F &f, T &value) { f(&value, sizeof value); }

template <typename F> void object_regions(F &f, OBJECT *o) {
    f(o->vertices, size_t(o->num_vertices) * sizeof(VERTEX));
    f(o->faces, size_t(o->num_faces) * sizeof(FACE));
    field(f, o->flags);
    field(f, o->bbox_test);
    field(f, o->has_uv);
    field(f, o->smooth_passes);
    field(f, o->rotation);
    field(f, o->scale);
    field(f, o->position);
    field(f, o->pivot);
    if (o->bbox) object_regions(f, o->bbox);
}

template <typename F> void scene_regions(F &f, SCENE *s) {
    field(f, s->camera);
    field(f, s->camera_index);
    field(f, s->current_frame);
    field(f, s->ambient);
    field(f, s->sprite);
    for (int i = 0; i < s->num_objects; ++i) object_regions(f, s->objects[i]);
    for (int i = 0; i < s->num_cameras; ++i) {
        CAMERA *c = s->cameras[i];
        field(f, c->persp);
        field(f, c->position);
        field(f, c->target);
        field(f, c->angles);
        field(f, c->view);
        field(f, c->view_rot);
    }
    for (int i = 0; i < s->num_omnis; ++i) f(s->omnis[i], sizeof(OMNI));
    for (int i = 0; i < s->num_spots; ++i) f(s->spots[i], sizeof(SPOT));
    for (int i = 0; i < s->num_warps; ++i) f(s->warps[i], sizeof(WARP));
    for (int i = 0; i < s->num_materials; ++i) f(s->materials[i], sizeof(MATERIAL));
    if (s->frustum) f(s->frustum, sizeof(FRUSTUM));
    if (s->keyframer) f(s->keyframer, sizeof(KEYFRAMER));
}

// Every region of mutable show state, always in the same order; f(pointer,
// bytes). The timeline's own state goes through its save and load.
template <typename F> void show_regions(F &&f) {
    f(show.work, kPixels * sizeof(RGBA));
    f(show.scratch, kPixels * sizeof(RGBA));
    f(zbuffer, SCREEN_PIXELS * sizeof(int32_t));
    f(hex_tiles_a, sizeof hex_tiles_a);
    f(hex_tiles_b, sizeof hex_tiles_b);
    f(circle_tiles, sizeof circle_tiles);
    field(f, music_order);
    field(f, music_row);
    field(f, music_ticks);
    field(f, music_seconds);
    field(f, current_scene);
    field(f, flare_red);
    field(f, flare_green);
    field(f, flare_blue);
    f(show.m1, sizeof(MATERIAL));
    f(show.m2, sizeof(MATERIAL));
    f(show.m3, sizeof(MATERIAL));
    for (SCENE *s : {show.femk_kf, show.vag, show.dooleys, show.add, show.frukt, show.kugg,
                     show.yeah, show.daddy, show.ting})
        scene_regions(f, s);
}

} // namespace

size_t ShowSnapshot::size() {
    size_t n = timeline_state_size();
    show_regions([&n](const void *, size_t bytes) { n += bytes; });
    return n;
}

void ShowSnapshot::take() {
    if (bytes_.empty()) bytes_.resize(size());
    uint8_t *at = bytes_.data();
    show_regions([&at](const void *p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    });
    timeline_state_save(at);
}

void ShowSnapshot::restore() const {
    const uint8_t *at = bytes_.data();
    show_regions([&at](void *p, size_t n) {
        std::memcpy(p, at, n);
        at += n;
    });
    timeline_state_load(at);
}

bool plan_jump(int order, int direction, const std::vector<bool> &taken, int song_orders,
               JumpPlan &plan) {
    int target = order + (direction < 0 ? -1 : 1);
    if (target < 0) target = 0; // Left in the first order: its start again
    if (direction == 0 || target >= song_orders) return false;
    plan.target = target;
    plan.from = -1;
    for (int o = target; o >= 0; --o)
        if (size_t(o) < taken.size() && taken[size_t(o)]) {
            plan.from = o;
            break;
        }
    return true;
}

void draw_progress_bar(RGBA *frame, double fraction) {
    if (!(fraction > 0)) fraction = 0; // NaN too
    if (fraction > 1) fraction = 1;
    constexpr int kLeft = 50, kRight = 350, kTop = 280, kBottom = 290;
    const int filled = kLeft + 1 + int(fraction * (kRight - kLeft - 2));
    const RGBA white{255, 255, 255, 0}, dark{32, 32, 32, 0};
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x) {
            const bool edge = y == kTop || y == kBottom - 1 || x == kLeft || x == kRight - 1;
            frame[y * 400 + x] = edge || x < filled ? white : dark;
        }
}

JumpCourse::JumpCourse(int song_orders)
    : song_orders_(song_orders), orders_(size_t(std::max(song_orders, 1))) {}

void JumpCourse::begin() {
    frame_ = 0;
    take(start_);
}

void JumpCourse::restart() {
    catching_up_ = false;
    restore(start_);
}

void JumpCourse::run_unseen_to(int order) {
    target_ = order;
    target_frame_ = -1;
    from_order_ = 0;
    frame_ = 0;
    catching_up_ = true;
}

void JumpCourse::reset(int song_orders) {
    song_orders_ = song_orders;
    start_ = Checkpoint{};
    orders_.assign(size_t(std::max(song_orders, 1)), Checkpoint{});
    restored_ = &start_;
    catching_up_ = false;
    target_ = from_order_ = 0;
    target_frame_ = -1;
    frame_ = 0;
}

void JumpCourse::run_unseen_to_frame(long long frame) {
    run_unseen_to(song_orders_);
    target_frame_ = frame;
    catching_up_ = frame > frame_;
}

size_t JumpCourse::checkpoint_bytes() const {
    size_t n = start_.state.bytes().size();
    for (const Checkpoint &c : orders_) n += c.state.bytes().size();
    return n;
}

void JumpCourse::take(Checkpoint &c) {
    c.state.take();
    c.order = music_order;
    c.frame = frame_;
    c.taken = true;
}

void JumpCourse::restore(const Checkpoint &c) {
    c.state.restore();
    frame_ = c.frame;
    restored_ = &c;
}

bool JumpCourse::jump(int direction) {
    if (catching_up_) return false;
    std::vector<bool> taken(orders_.size());
    for (size_t o = 0; o < orders_.size(); ++o) taken[o] = orders_[o].taken;
    JumpPlan plan;
    if (!plan_jump(music_order, direction, taken, song_orders_, plan)) return false;
    restore(plan.from < 0 ? start_ : orders_[size_t(plan.from)]);
    target_frame_ = -1;
    if (plan.from != plan.target) {
        target_ = plan.target;
        from_order_ = plan.from < 0 ? 0 : plan.from;
        catching_up_ = true;
    }
    return true;
}

bool JumpCourse::unseen_frame_done(bool song_ended) {
    ++frame_;
    const int order = music_order;
    if (size_t(order) < orders_.size() && !orders_[size_t(order)].taken)
        take(orders_[size_t(order)]);
    if (order >= target_ || song_ended || (target_frame_ >= 0 && frame_ >= target_frame_))
        catching_up_ = false;
    return !catching_up_;
}

double JumpCourse::progress(uint16_t position, int rows) const {
    if (target_frame_ > 0) return double(frame_) / double(target_frame_);
    const double done =
        (position >> 8) - from_order_ + (rows > 0 ? (position & 0xFF) / double(rows) : 0.0);
    const int span = target_ > from_order_ ? target_ - from_order_ : 1;
    return done / span;
}
