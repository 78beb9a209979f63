// The bookkeeping behind soundkit_position and soundkit_clock: where each order/row
// began in the stream of rendered frames, and which frame is being heard.
// Written by the thread that renders, read by any other without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// The frames at which the replay position changed, newest last. A reader
// asks for the position at a frame that was rendered a little while ago (the
// output's latency), so a ring of the recent changes is enough.
class SoundKitPositionLog {
  public:
    static constexpr int kEntries = 4096;

    // Writer only: forget every entry.
    void reset();
    // Writer only: the position from frame on (frames increase from call to
    // call); a position equal to the newest entry's is not recorded again.
    void record(int64_t frame, uint16_t position);
    // The position at frame: that of the newest entry at or before it; 0
    // before the first entry; the oldest kept entry's when frame is older.
    uint16_t at(int64_t frame) const;

  private:
    std::atomic<uint64_t> entries_[kEntries] = {}; // frame << 16 | position
    std::atomic<uint64_t> count_{0};
    uint16_t newest_ = 0;
    bool any_ = false;
};

// What the output reported at its last callback: at time_ns (steady clock)
// it was playing frame.
struct SoundKitAnchor {
    int64_t frame = 0;
    int64_t time_ns = 0;
};

// One anchor shared between the rendering thread and readers (a sequence
// lock: the writer never waits, a reader retries while a write is under way).
class SoundKitAnchorCell {
  public:
    void reset();
    void publish(const SoundKitAnchor &anchor);
    // False until the first publish.
    bool read(SoundKitAnchor &anchor) const;

  private:
    std::atomic<uint32_t> seq_{0};
    std::atomic<int64_t> frame_{0};
    std::atomic<int64_t> time_ns_{0};
    std::atomic<bool> valid_{false};
};

// The frame heard at now_ns, from the anchor: the output plays on at rate
// frames per second, but never more than one block (block_frames) past the
// anchor, since the next callback would have moved the anchor by then.
int64_t soundkit_heard_frame(const SoundKitAnchor &anchor, int64_t now_ns, int rate,
                             int block_frames);

// Frames in ms milliseconds at rate, truncated toward zero.
int64_t soundkit_ms_to_frames(int ms, int rate);

// A frame count as soundkit_clock ticks (1/65536 s), truncated.
uint32_t soundkit_frames_to_ticks(int64_t frames, int rate);
