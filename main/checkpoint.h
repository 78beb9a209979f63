// Jumps in the show: one order back and forward (Left and Right).
//
// What builds up from frame to frame (deformed vertices, tile flags, the
// random sequence, the depth buffer, the timeline's counters) depends on the
// frames drawn, so a jump cannot just move the music. The show keeps a
// snapshot of all its mutable state at each order boundary, taken only while
// it runs unseen at the fixed frame rate (--start, or a jump's catch-up).
// A jump restores the snapshot of the order it goes to; when there is none
// yet, it restores the nearest earlier one (at worst the show's start) and
// runs the timeline unseen at the fixed rate from there, taking the
// snapshots it passes and showing its progress, until the order is reached.
// Either way the show lands where a straight run at that rate would be.
#pragma once

#include "engine/rgb.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every piece of mutable show state between two frames, as registered
// beside its definition (engine/frame_state.h): the work buffer and scratch
// plane, the depth buffer, the tile flags, the flare colours, the music
// position and clock of the last frame, the scene index, the timeline's own
// state, and in each scene what the timeline, the animation and the
// renderer change (vertices, faces, objects' placement, cameras, lights,
// warp points, materials, the keyframe frame).
class ShowSnapshot {
  public:
    // Bytes a snapshot of the loaded show takes.
    static size_t size();
    // Copies the state out; allocates the first time only.
    void take();
    // Copies it back. Only after take().
    void restore() const;
    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// The state after the first frame of an order in a fixed-rate run, or (for
// the show's start) before the first scene's entry.
struct Checkpoint {
    bool taken = false;
    int order = 0;       // the music order of that frame
    long long frame = 0; // frames of the fixed-rate run drawn before this point
    ShowSnapshot state;
};

// What a jump does: the order it goes to, and the checkpoint it restores
// (an order, or -1 for the show's start). When `from` is not `target` the
// timeline then runs unseen from there to the target.
struct JumpPlan {
    int target;
    int from;
};

// Decides a jump from the order being shown. `taken[o]` says whether order
// o has a checkpoint (orders below taken.size()); `song_orders` is the
// song's length. False when there is nowhere to go (Left at the start,
// Right at the song's last order).
bool plan_jump(int order, int direction, const std::vector<bool> &taken, int song_orders,
               JumpPlan &plan);

// Draws the bar of a catch-up's progress (fraction 0 to 1) across the
// bottom of a 400 x 300 frame.
void draw_progress_bar(RGBA *frame, double fraction);

// The checkpoints of one show and the course of its jumps, apart from the
// music and the display: the live demo (main/show_jumps.h) and the web page
// drive it with their own replay and screen. The fixed-rate run has frame n
// at music frame n x rate / fps.
class JumpCourse {
  public:
    explicit JumpCourse(int song_orders);

    // Just before the first scene's entry, with the show state set for it:
    // the checkpoint of the show's start.
    void begin();
    // The show's start again (its checkpoint restored), as after begin().
    void restart();
    // The unseen run from the show's start up to `order`, nothing restored
    // (--start).
    void run_unseen_to(int order);
    // Every checkpoint dropped (the show's data changed): begin() comes next.
    void reset(int song_orders);
    // The unseen run from the show's start up to frame `frame` of the
    // fixed-rate run, nothing restored (the show's data reloaded).
    void run_unseen_to_frame(long long frame);
    // Left (-1) or Right (1) from the order shown: a checkpoint restored
    // over the show state. False when there is nowhere to go or a run is
    // unseen already. Then restored() is the checkpoint put back, and while
    // catching_up() the timeline runs unseen at the fixed rate, calling
    // unseen_frame_done() after each frame.
    bool jump(int direction);
    const Checkpoint &restored() const { return *restored_; }
    // After a frame of the unseen run: the frame counted, the checkpoint of
    // a new order kept. True when the run is over (the target order reached,
    // or `song_ended`).
    bool unseen_frame_done(bool song_ended);
    bool catching_up() const { return catching_up_; }
    // How far the unseen run has come, 0 to 1, at the music position
    // `position` (order << 8 | row) whose order has `rows` rows.
    double progress(uint16_t position, int rows) const;

    // Frames of the fixed-rate run drawn before the next one.
    long long frame() const { return frame_; }
    int target() const { return target_; }
    // The frame an unseen run after a reload goes to, or -1.
    long long target_frame() const { return target_frame_; }
    int song_orders() const { return song_orders_; }
    const Checkpoint &checkpoint(int order) const { return orders_[size_t(order)]; }
    // Memory the checkpoints hold, in bytes.
    size_t checkpoint_bytes() const;

  private:
    void take(Checkpoint &c);
    void restore(const Checkpoint &c);

    int song_orders_;
    Checkpoint start_;
    std::vector<Checkpoint> orders_; // one per order of the song
    const Checkpoint *restored_ = &start_;
    bool catching_up_ = false;
    int target_ = 0, from_order_ = 0;
    long long frame_ = 0;
    long long target_frame_ = -1; // a frame to run unseen to, or -1 for an order
};
