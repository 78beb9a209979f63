// The bookkeeping behind soundkit_position and soundkit_clock: the log of where
// positions began, the heard-frame estimate and the tick conversion.
#include "music/soundkit_timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(SoundKitPositionLog, AnswersThePositionInForceAtAFrame) {
    auto log = std::make_unique<SoundKitPositionLog>();
    log->record(0, 0x0000);
    log->record(64, 0x0000); // same position: not a new entry
    log->record(1024, 0x0001);
    log->record(2048, 0x0002);
    log->record(4096, 0x0100);
    log->record(8192, 0x0000); // a jump back to the song's start
    struct Case {
        int64_t frame;
        uint16_t position;
    };
    const Case cases[] = {{0, 0x0000},    {1023, 0x0000},   {1024, 0x0001}, {2047, 0x0001},
                          {2048, 0x0002}, {4095, 0x0002},   {4096, 0x0100}, {8191, 0x0100},
                          {8192, 0x0000}, {1 << 30, 0x0000}};
    for (const Case &c : cases) EXPECT_EQ(log->at(c.frame), c.position) << "frame " << c.frame;
}

TEST(SoundKitPositionLog, EmptyAndReset) {
    auto log = std::make_unique<SoundKitPositionLog>();
    EXPECT_EQ(log->at(0), 0);
    log->record(0, 0x0305);
    EXPECT_EQ(log->at(100), 0x0305);
    log->reset();
    EXPECT_EQ(log->at(100), 0);
    // After a reset the same position is a new entry again.
    log->record(0, 0x0305);
    EXPECT_EQ(log->at(100), 0x0305);
}

TEST(SoundKitPositionLog, KeepsTheRecentChangesOnceTheRingWraps) {
    auto log = std::make_unique<SoundKitPositionLog>();
    const int n = SoundKitPositionLog::kEntries * 3 + 7;
    for (int i = 0; i < n; ++i) log->record(int64_t(i) * 100, uint16_t(i & 0x3FFF));
    EXPECT_EQ(log->at(int64_t(n - 1) * 100 + 50), uint16_t((n - 1) & 0x3FFF));
    EXPECT_EQ(log->at(int64_t(n - 100) * 100), uint16_t((n - 100) & 0x3FFF));
    EXPECT_EQ(log->at(int64_t(n - 100) * 100 - 1), uint16_t((n - 101) & 0x3FFF));
    // Older than anything kept: the oldest kept entry, never a torn value.
    const uint16_t old = log->at(0);
    EXPECT_GE(int(old), (n - SoundKitPositionLog::kEntries) & 0x3FFF);
}

TEST(SoundKitHeardFrame, PlaysOnFromTheAnchorUpToOneBlock) {
    const SoundKitAnchor a{10000, 5'000'000'000};
    struct Case {
        int64_t now_ns;
        int64_t frame;
    };
    // 48000 frames per second, blocks of 1024 frames.
    const Case cases[] = {
        {5'000'000'000, 10000},          // at the anchor
        {4'000'000'000, 10000},          // a clock read before the anchor
        {5'010'000'000, 10480},          // 10 ms later
        {5'021'333'333, 10000 + 1023},   // just under one block
        {5'030'000'000, 10000 + 1024},   // later than the next callback: capped
        {900'000'000'000, 10000 + 1024}, // a long stall: capped, no overflow
    };
    for (const Case &c : cases)
        EXPECT_EQ(soundkit_heard_frame(a, c.now_ns, 48000, 1024), c.frame) << c.now_ns;
}

TEST(SoundKitTicks, FramesAndMillisecondsConvert) {
    struct Case {
        int64_t frames;
        int rate;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 48000, 0},
        {-5, 48000, 0},
        {1, 48000, 1},
        {48000, 48000, 65536},
        {44100, 44100, 65536},
        {22050, 44100, 32768},
        {1, 44100, 1},
        {3, 44100, 4},
        // Ten hours: the product exceeds 32 bits on the way.
        {48000LL * 36000, 48000, uint32_t(65536ULL * 36000)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(soundkit_frames_to_ticks(c.frames, c.rate), c.ticks)
            << c.frames << " @" << c.rate;
    EXPECT_EQ(soundkit_ms_to_frames(100, 48000), 4800);
    EXPECT_EQ(soundkit_ms_to_frames(-30, 44100), -1323);
    EXPECT_EQ(soundkit_ms_to_frames(1, 44100), 44);
}

TEST(SoundKitAnchorCell, ReadersNeverSeeHalfAWrite) {
    SoundKitAnchorCell cell;
    SoundKitAnchor a;
    EXPECT_FALSE(cell.read(a));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int64_t i = 1; i <= 200000; ++i) cell.publish({i, i * 3});
        done = true;
    });
    int64_t last = 0;
    bool torn = false, backwards = false;
    while (!done) {
        if (!cell.read(a)) continue;
        torn |= a.time_ns != a.frame * 3;
        backwards |= a.frame < last;
        last = a.frame;
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    ASSERT_TRUE(cell.read(a));
    EXPECT_EQ(a.frame, 200000);
    cell.reset();
    EXPECT_FALSE(cell.read(a));
}

} // namespace
