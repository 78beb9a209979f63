// What several tests of the running demo share: the lines it prints, the
// folder it runs in, a digest of its picture and a reader of its terminal.
#pragma once

#include "platform/vbe_bios.h"

#include <cstdint>
#include <string>
#include <vector>

// The mode message that ends a run without a usable display.
inline constexpr char kNoModeMessage[] =
    "You must have 400x300 in 32,24,16bpp or 640x480 in 32,24,16bpp\n"
    "Use parameter 640 to force 640x480\n\n";

// The start-up lines, with the MMX line where this processor has it.
std::string startup_lines();

// Moves to the kit's own data folder (build/data).
void enter_data_dir();

// FNV-1a over the blue, green and red bytes of the work buffer.
uint64_t colour_digest();

// Reads fd until text has appeared or the other side is gone; false then.
bool read_until(int fd, std::string &out, const std::string &text);

// Moves to a fresh folder holding the kit's library and module, with the
// settings kept there and SDL's dummy video and audio drivers: the demo as
// a user runs it, in a window nobody sees.
void enter_show_folder_with_dummy_drivers();

// The "live" display of tests that run the show on the kit's offline replay:
// it offers the window's modes, and after each frame it shows, replay goes
// on by one frame at `fps` and shown() looks at the frame. The frames a
// jump's or a reload's unseen run puts up (the progress bar) do not count.
class FixedRateLive : public VbeBios {
  public:
    explicit FixedRateLive(int fps);
    void frame_done() override;

  protected:
    virtual void shown() = 0;

  private:
    int samples_per_frame_;
    std::vector<int16_t> samples_;
};
