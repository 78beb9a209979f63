#include "platform/offline_display.h"

#include "platform/sdl_display.h"

namespace {
// The same modes as the window, so that a run picks the same one.
VbeBiosConfig offline_modes() {
    VbeBiosConfig c;
    c.oem = "velmora offline display";
    c.modes = sdl_display_modes();
    return c;
}
} // namespace

OfflineDisplay::OfflineDisplay(FrameHandler handler, bool reads_frame)
    : VbeBios(offline_modes()), handler_(std::move(handler)), reads_frame_(reads_frame) {}

void OfflineDisplay::frame_done() {
    if (current_spec() && handler_) handler_(frame_memory().data(), *current_spec());
}
