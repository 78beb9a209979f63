// The state the show carries from one frame to the next: what its scenes
// change and read again later (the depth buffer, tile flags, the music
// position, deformed vertices, the timeline's counters ...). Each piece is
// registered where it is defined, beside its definition, and the show's
// snapshots (main/checkpoint.h) copy every registered piece: a jump that
// restores a snapshot lands on the frames of a straight run only if nothing
// a scene keeps between frames is left out.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

// What a registered piece hands its bytes to: region(at, bytes) for each
// block, every time in the same order and with the same sizes once the
// show is loaded.
class FrameRegions {
  public:
    virtual void region(void *at, size_t bytes) = 0;
    template <typename T> void field(T &value) {
        static_assert(std::is_trivially_copyable_v<T>, "a snapshot copies bytes");
        region(&value, sizeof value);
    }

  protected:
    ~FrameRegions() = default;
};

using FrameStateLister = void (*)(FrameRegions &);

struct FrameStatePiece {
    const char *name;
    FrameStateLister list;
};

// Registers a piece; for a namespace-scope initialiser beside the state:
//   const bool kept = register_frame_state("tile flags", [](FrameRegions &f) {...});
// Returns true.
bool register_frame_state(const char *name, FrameStateLister list);

// Every piece registered in the program, in the order of registration.
const std::vector<FrameStatePiece> &frame_state_pieces();

// Every region of every piece, in that order.
void list_frame_state(FrameRegions &f);
