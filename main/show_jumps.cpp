#include "main/show_jumps.h"

#include "main/music_sync.h"
#include "main/show_data.h"
#include "music/soundkit.h"
#include "platform/vbe_bios.h"
#include "video/flips.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

ShowJumps *show_jumps = nullptr;

namespace {

constexpr size_t kPixels = 400 * 300;

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The display of the unseen run: frames land in the live display's frame
// memory but are not shown; after each, the run goes on by one frame of
// the fixed rate.
class CatchUpDisplay : public VbeBios {
  public:
    CatchUpDisplay(ShowJumps &jumps, VideoBios *live)
        : VbeBios(VbeBiosConfig{}), jumps_(jumps), live_(live) {}
    void frame_done() override { jumps_.unseen_frame_done(); }
    // The window's keys (Escape) still count, and its events are answered.
    bool pump_keys() override { return live_ && live_->pump_keys(); }
    // Nothing of the unseen run is shown, so its frames need no conversion.
    bool reads_frame_buffer() override { return false; }

  private:
    ShowJumps &jumps_;
    VideoBios *live_;
};

int jump_direction(int key) {
    if (key == kKeyLeftWindow || key == kKeyLeftTerminal) return -1;
    if (key == kKeyRightWindow || key == kKeyRightTerminal) return 1;
    return 0;
}

ShowJumps::ShowJumps(VideoBios *live, int fps)
    : live_(live), fps_(fps < 1 ? 1 : fps), course_(soundkit_song_orders()),
      unseen_(std::make_unique<CatchUpDisplay>(*this, live)) {
    const int rate = soundkit_output_info().rate;
    samples_.resize(size_t(rate / fps_ + 1) * 2);
    progress_frame_.resize(kPixels);
}

ShowJumps::~ShowJumps() {
    if (show_jumps == this) show_jumps = nullptr;
}

void ShowJumps::begin() { course_.begin(); }

void ShowJumps::run_unseen_to(int order) {
    course_.run_unseen_to(order);
    set_video_bios(unseen_.get());
}

bool ShowJumps::jump(int direction) {
    if (!course_.jump(direction)) return false;
    // The replay from the restored checkpoint's order, up to its frame.
    const Checkpoint &c = course_.restored();
    const long long rate = soundkit_output_info().rate;
    soundkit_seek(c.order, c.frame * rate / fps_);
    if (!course_.catching_up()) {
        soundkit_release_output();
        return true;
    }
    last_progress_ns_ = 0;
    set_video_bios(unseen_.get());
    return true;
}

void ShowJumps::restart_with(void (*reload)(), long long frame) {
    course_.restart();
    reload();
    course_.reset(soundkit_song_orders());
    course_.begin();
    course_.run_unseen_to_frame(frame);
    soundkit_seek(0, 0);
    if (!course_.catching_up()) {
        soundkit_release_output();
        return;
    }
    last_progress_ns_ = 0;
    set_video_bios(unseen_.get());
}

void ShowJumps::finish_unseen() {
    if (isatty(STDERR_FILENO)) std::fputs("\r\033[K", stderr);
    set_video_bios(live_);
    soundkit_release_output();
}

void ShowJumps::unseen_frame_done() {
    const long long rate = soundkit_output_info().rate;
    const long long frame = course_.frame();
    const int n = int((frame + 1) * rate / fps_ - frame * rate / fps_);
    soundkit_offline_render(samples_.data(), n);
    if (course_.unseen_frame_done(soundkit_song_ended())) {
        finish_unseen();
        return;
    }
    // Progress, a few times a second: the last frame with a bar, on the
    // live display.
    const long long now = steady_ns();
    if (now - last_progress_ns_ < 100000000) return;
    last_progress_ns_ = now;
    const uint16_t at = soundkit_position();
    std::memcpy(progress_frame_.data(), show.work, kPixels * sizeof(RGBA));
    draw_progress_bar(progress_frame_.data(), course_.progress(at, soundkit_order_rows(at >> 8)));
    set_video_bios(live_);
    present_frame(progress_frame_.data());
    set_video_bios(unseen_.get());
    if (!isatty(STDERR_FILENO)) return;
    if (course_.target_frame() >= 0)
        std::fprintf(stderr, "\rvelmora: the new data at the same time: at order %d", at >> 8);
    else
        std::fprintf(stderr, "\rvelmora: going to order %d: at order %d", course_.target(),
                     at >> 8);
}
