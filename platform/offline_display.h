// A display without a screen: the VBE modes of the window display in host
// memory, with every presented frame handed to a callback (an encoder, a
// still writer, a timer). It reads no keys, so the keyboard falls back to
// the terminal.
#pragma once

#include "platform/vbe_bios.h"

#include <functional>

class OfflineDisplay : public VbeBios {
  public:
    // Called after each frame is presented, with the frame memory of the mode.
    using FrameHandler = std::function<void(const uint8_t *frame, const VbeModeSpec &mode)>;

    explicit OfflineDisplay(FrameHandler handler);
    void frame_done() override;

  private:
    FrameHandler handler_;
};
