// Jumps in the live show: Left and Right go one order back and forward.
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
#include "platform/bios.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The arrow keys as the window and the terminal read them.
constexpr int kKeyLeftWindow = 80 << 8;     // SDL scan code 80
constexpr int kKeyRightWindow = 79 << 8;    // SDL scan code 79
constexpr int kKeyLeftTerminal = 'D' << 8;  // ESC [ D
constexpr int kKeyRightTerminal = 'C' << 8; // ESC [ C

// -1 for Left, 1 for Right, 0 for every other key.
int jump_direction(int key);

// Every piece of mutable show state between two frames: the work buffer and
// scratch plane, the depth buffer, the tile flags, the music position and
// clock of the last frame, the scene index, the timeline's own state, and
// in each scene what the timeline, the animation and the renderer change
// (vertices, faces, objects' placement, cameras, lights, warp points,
// materials, the keyframe frame).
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

class CatchUpDisplay;

// The jumps of one live show, on the display `live`, at the fixed rate `fps`.
class ShowJumps {
  public:
    ShowJumps(VideoBios *live, int fps);
    ~ShowJumps();
    ShowJumps(const ShowJumps &) = delete;
    ShowJumps &operator=(const ShowJumps &) = delete;

    // Just before the first scene, with replay started: the checkpoint of
    // the show's start.
    void begin();
    // --start: the sound kit holds its output (hold_output); the show runs
    // unseen from its start up to `order`, then the live display and the
    // output take over.
    void run_unseen_to(int order);
    // Left (-1) or Right (1). True when the show state was replaced: the
    // scene loops then go on with current_scene's loop, without its entry.
    bool jump(int direction);
    // While the show runs unseen to an order.
    bool catching_up() const { return catching_up_; }

    // Called by the unseen run after each frame.
    void unseen_frame_done();

    const Checkpoint &checkpoint(int order) const { return orders_[size_t(order)]; }
    // Memory the checkpoints hold, in bytes.
    size_t checkpoint_bytes() const;

  private:
    void take(Checkpoint &c, long long frame);
    void restore(const Checkpoint &c);
    void finish_unseen();

    VideoBios *live_;
    int fps_;
    Checkpoint start_;
    std::vector<Checkpoint> orders_; // one per order of the song
    std::unique_ptr<CatchUpDisplay> unseen_;
    bool catching_up_ = false;
    int target_ = 0, from_order_ = 0;
    long long frame_ = 0; // frames of the fixed-rate run behind the unseen display
    std::vector<int16_t> samples_;
    std::vector<RGBA> progress_frame_;
    long long last_progress_ns_ = 0;
};

// The jumps of the live show; null in the offline modes and the bare scene
// loops, where Left and Right are ignored.
extern ShowJumps *show_jumps;
