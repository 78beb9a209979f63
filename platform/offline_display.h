// A display without a screen: the VBE modes of the window display in host
// memory, with every presented frame handed to a callback (an encoder, a
// still writer, a timer). It reads no keys, so the keyboard falls back to
// the terminal. A callback that takes the work buffer itself needs no copy
// of it in the frame memory: with reads_frame false, presentation skips it
// (the callback then gets frame memory that is not kept up to date).
#pragma once

#include "platform/vbe_bios.h"

#include <functional>

class OfflineDisplay : public VbeBios {
  public:
    // Called after each frame is presented, with the frame memory of the mode.
    using FrameHandler = std::function<void(const uint8_t *frame, const VbeModeSpec &mode)>;

    explicit OfflineDisplay(FrameHandler handler, bool reads_frame = true);
    void frame_done() override;
    bool reads_frame_buffer() override { return reads_frame_; }

  private:
    FrameHandler handler_;
    bool reads_frame_;
};
