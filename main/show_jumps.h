// Jumps in the live demo: Left and Right on the window or the terminal,
// the checkpoints' course (main/checkpoint.h) with the sound kit's replay
// and the live display. A jump that needs an unseen run shows its progress.
#pragma once

#include "main/checkpoint.h"
#include "platform/bios.h"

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
    // --watch: the show's start with the data that `reload` puts in place
    // (called with the show's state at its start), then an unseen run from
    // there to frame `frame` of the fixed-rate run, where the live show goes
    // on. The scene loops then start again from the first scene's entry.
    void restart_with(void (*reload)(), long long frame);
    // While the show runs unseen to an order.
    bool catching_up() const { return course_.catching_up(); }

    // Called by the unseen run after each frame.
    void unseen_frame_done();

    const Checkpoint &checkpoint(int order) const { return course_.checkpoint(order); }
    // Memory the checkpoints hold, in bytes.
    size_t checkpoint_bytes() const { return course_.checkpoint_bytes(); }

  private:
    void finish_unseen();

    VideoBios *live_;
    int fps_;
    JumpCourse course_;
    std::unique_ptr<CatchUpDisplay> unseen_;
    std::vector<int16_t> samples_;
    std::vector<RGBA> progress_frame_;
    long long last_progress_ns_ = 0;
};

// The jumps of the live show; null in the offline modes and the bare scene
// loops, where Left and Right are ignored.
extern ShowJumps *show_jumps;
