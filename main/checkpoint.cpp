/*
 * Saves and puts back the show's mutable state so that playback can move between orders. A
 * snapshot is one flat copy of the regions list_frame_state reports, and JumpCourse keeps one for
 * the start and one for each order reached in an unseen run. A jump restores the nearest snapshot
 * at or before its target, then the caller runs frames and reports each to unseen_frame_done until
 * the target is reached. begin() must have stored the start before a jump or restart can fall back
 * on it.
 */
#include "main/checkpoint.h"

#include "engine/frame_state.h"
#include "main/music_sync.h"

#include <algorithm>
#include <cstring>

namespace {

// Sums, copies out or copies back every region of the show's state.
template <typename Op> struct Regions final : FrameRegions {
    explicit Regions(Op op) : op_(op) {}
    void region(void *at, size_t bytes) override { op_(at, bytes); }
    Op op_;
};

// The op is copied into the visitor, so a running total or cursor must be captured by reference,
// as the callers below do.
template <typename Op> void each_region(Op op) {
    Regions<Op> f(op);
    list_frame_state(f);
}

} // namespace

size_t ShowSnapshot::size() {
    size_t n = 0;
    each_region([&n](void *, size_t bytes) { n += bytes; });
    return n;
}

// Regions are stored end to end without labels, so restore() relies on list_frame_state giving the
// same regions in the same order and sizes. The buffer is sized once; if the regions change size,
// a fresh snapshot is needed.
void ShowSnapshot::take() {
    if (bytes_.empty()) bytes_.resize(size());
    uint8_t *at = bytes_.data();
    each_region([&at](void *p, size_t n) {
        std::memcpy(at, p, n);
        at += n;
    });
}

void ShowSnapshot::restore() const {
    const uint8_t *at = bytes_.data();
    each_region([&at](void *p, size_t n) {
        std::memcpy(p, at, n);
        at += n;
    });
}

bool plan_jump(int order, int direction, const std::vector<bool> &taken, int song_orders,
               JumpPlan &plan) {
    int target = order + (direction < 0 ? -1 : 1);
    if (target < 0) target = 0; // Left in the first order: its start again
    if (direction == 0 || target >= song_orders) return false;
    plan.target = target;
    plan.from = -1;
    // The search runs down from the target itself. Right from order 5 with checkpoints for 0 to 3
    // gives target 6 and from 3; with none at all, from stays -1.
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
    // The inside is 298 pixels wide: 0 gives 51, just past the left edge, 0.5 gives 200 and 1
    // gives 349, where the right edge begins.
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
    // The assignment above destroys the old checkpoints, so restored_ must not go on pointing at
    // one of them.
    restored_ = &start_;
    catching_up_ = false;
    target_ = from_order_ = 0;
    target_frame_ = -1;
    frame_ = 0;
}

void JumpCourse::run_unseen_to_frame(long long frame) {
    // The target order is set one past the last, so that the frame count ends the run and not an
    // order reached on the way.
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
    // The plan is made first because it needs the order now shown, and restoring overwrites the
    // show state.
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
    // Counted before the checkpoint is taken, so that its frame number includes the frame just
    // drawn. An order that already has a checkpoint keeps its first one.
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
    // From order 3 to 6, at order 5 and row 16 of 64, this is 2 + 0.25 out of 3, or 0.75.
    const double done =
        (position >> 8) - from_order_ + (rows > 0 ? (position & 0xFF) / double(rows) : 0.0);
    const int span = target_ > from_order_ ? target_ - from_order_ : 1;
    return done / span;
}
