#include "engine/frame_state.h"

namespace {

// Made on first use, so that registrations from any file's initialisers
// find it in place.
std::vector<FrameStatePiece> &pieces() {
    static std::vector<FrameStatePiece> all;
    return all;
}

} // namespace

bool register_frame_state(const char *name, FrameStateLister list) {
    pieces().push_back({name, list});
    return true;
}

const std::vector<FrameStatePiece> &frame_state_pieces() { return pieces(); }

void list_frame_state(FrameRegions &f) {
    for (const FrameStatePiece &p : pieces()) p.list(f);
}
