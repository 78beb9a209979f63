/*
 * Keeps a ring of position changes and one frame/time anchor that a rendering thread writes and
 * other threads read without locks, plus the arithmetic between time, frames and ticks.
 * soundkit_heard_frame turns an anchor into a frame, which SoundKitPositionLog::at can turn into a
 * position.
 */
#include "music/soundkit_timing.h"

void SoundKitPositionLog::reset() {
    count_.store(0, std::memory_order_release);
    any_ = false;
    newest_ = 0;
}

void SoundKitPositionLog::record(int64_t frame, uint16_t position) {
    // any_ lets a first position of 0 in, which would otherwise equal the initial newest_.
    if (any_ && position == newest_) return;
    const uint64_t n = count_.load(std::memory_order_relaxed);
    entries_[n % kEntries].store(uint64_t(frame) << 16 | position, std::memory_order_relaxed);
    // Released after the entry is stored, so a reader that acquires this count also sees the
    // entry.
    count_.store(n + 1, std::memory_order_release);
    newest_ = position;
    any_ = true;
}

uint16_t SoundKitPositionLog::at(int64_t frame) const {
    const uint64_t n = count_.load(std::memory_order_acquire);
    if (n == 0) return 0;
    // Leave a margin below the ring's size: the writer may be overwriting
    // the oldest slots while we read.
    const uint64_t keep = n < kEntries - 16 ? n : kEntries - 16;
    uint64_t entry = 0;
    // Walks from newest to oldest; if no entry is old enough, the last one examined stands.
    for (uint64_t i = 0; i < keep; ++i) {
        entry = entries_[(n - 1 - i) % kEntries].load(std::memory_order_relaxed);
        if (int64_t(entry >> 16) <= frame) break;
    }
    return uint16_t(entry & 0xFFFF);
}

void SoundKitAnchorCell::reset() { valid_.store(false, std::memory_order_release); }

void SoundKitAnchorCell::publish(const SoundKitAnchor &anchor) {
    const uint32_t s = seq_.load(std::memory_order_relaxed);
    // An odd number marks a write under way; the fence keeps it ahead of the field stores.
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    frame_.store(anchor.frame, std::memory_order_relaxed);
    time_ns_.store(anchor.time_ns, std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
    valid_.store(true, std::memory_order_release);
}

bool SoundKitAnchorCell::read(SoundKitAnchor &anchor) const {
    if (!valid_.load(std::memory_order_acquire)) return false;
    for (;;) {
        const uint32_t s1 = seq_.load(std::memory_order_acquire);
        if (s1 & 1) continue;
        anchor.frame = frame_.load(std::memory_order_relaxed);
        anchor.time_ns = time_ns_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged number means both fields belong to the same publish.
        if (seq_.load(std::memory_order_relaxed) == s1) return true;
    }
}

int64_t soundkit_heard_frame(const SoundKitAnchor &anchor, int64_t now_ns, int rate,
                             int block_frames) {
    int64_t elapsed = now_ns - anchor.time_ns;
    if (elapsed < 0) elapsed = 0;
    // Whole seconds and the rest separately, so that a long gap cannot overflow.
    int64_t frames = elapsed / 1000000000 * rate + elapsed % 1000000000 * rate / 1000000000;
    // At rate 44100 with blocks of 512, 5 ms adds 220 frames; 20 ms would add 882 and is held to
    // 512.
    if (frames > block_frames) frames = block_frames;
    return anchor.frame + frames;
}

int64_t soundkit_ms_to_frames(int ms, int rate) { return int64_t(ms) * rate / 1000; }

uint32_t soundkit_frames_to_ticks(int64_t frames, int rate) {
    if (frames <= 0) return 0;
    // 66150 frames at 44100 give 65536 + 32768 = 98304 ticks, 1.5 s.
    return uint32_t(frames / rate * 65536 + frames % rate * 65536 / rate);
}
