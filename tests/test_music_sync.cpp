// The per-frame music position and the timing mechanisms the scenes share.
#include "main/music_sync.h"
#include "music/soundkit.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SyncMusic, PositionAndClockBecomeTheFourGlobals) {
    struct Case {
        uint16_t position;
        uint32_t clock;
        uint8_t order, row;
        int32_t ticks;
        float seconds;
    };
    const Case cases[] = {
        {0x0000, 0, 0, 0, 0, 0.0f},
        {0x030F, 65536, 3, 15, 65536, 1.0f},
        {0x0110, 98304, 1, 17, 98304, 1.5f}, // row 16 -> 17
        {0x011F, 1, 1, 32, 1, 1.52587890625e-05f},
        {0x0120, 0, 1, 34, 0, 0.0f},    // row 32 -> 34
        {0x023F, 0, 2, 66, 0, 0.0f},    // row 63 -> 66
        {0x00F1, 0, 0, 0, 0, 0.0f},     // row 241 -> 256, wrapped to 0
        {0x00FF, 0, 0, 14, 0, 0.0f},    // row 255 -> 270, wrapped to 14
        {0x8005, 0, 0x80, 5, 0, 0.0f},  // a negative 16-bit position
        {0xFF40, 0, 0xFF, 68, 0, 0.0f}, // row 64 -> 68
        // The clock as a signed 32-bit count; the product rounds to single
        // precision only once.
        {0, 0x80000000u, 0, 0, INT32_MIN, -32768.0f},
        {0, 0x7FFFFFFFu, 0, 0, INT32_MAX, 32768.0f},
        {0, 0x00FFFFFFu, 0, 0, 0xFFFFFF, 255.9999847412109375f},
        {0, 0x01FFFFFFu, 0, 0, 0x1FFFFFF, 512.0f},
    };
    for (const Case &c : cases) {
        sync_music_from(c.position, c.clock);
        EXPECT_EQ(music_order, c.order) << std::hex << c.position;
        EXPECT_EQ(music_row, c.row) << std::hex << c.position;
        EXPECT_EQ(music_ticks, c.ticks) << c.clock;
        EXPECT_EQ(music_seconds, c.seconds) << c.clock;
    }
}

TEST(SyncMusic, ReadsTheKit) {
    NEED_TESTDATA();
    SOUNDKIT_PARAMS params;
    soundkit_fill_defaults(params);
    params.device = SOUNDKIT_DEVICE_OFFLINE;
    ASSERT_TRUE(soundkit_init(params));
    sbinfile file;
    MODULE module;
    ASSERT_TRUE(
        soundkit_file_open(file, testdata_path("xm/milky_milky.xm").c_str(), SOUNDKIT_READ));
    ASSERT_EQ(soundkit_load_xm(module, file), 0);
    soundkit_file_close(file);
    ASSERT_TRUE(soundkit_upload(module));
    ASSERT_TRUE(soundkit_play(module));
    std::vector<int16_t> samples(2 * 48000);
    // One second: 48000 frames; rows of 6 ticks of 902 frames each, so row 8
    // (8 x 5412 = 43296) is playing.
    soundkit_offline_render(samples.data(), 48000);
    sync_music();
    EXPECT_EQ(music_ticks, 65536);
    EXPECT_EQ(music_seconds, 1.0f);
    EXPECT_EQ(music_order, 0);
    EXPECT_EQ(music_row, 8);
    // Order 1 begins at 7.216 s; half a second in, row 4.
    for (int i = 0; i < 6; ++i) soundkit_offline_render(samples.data(), 48000);
    soundkit_offline_render(samples.data(), 48000 * 7 / 10);
    sync_music();
    EXPECT_EQ(music_order, 1);
    EXPECT_EQ(music_row, 4);
    soundkit_stop();
    soundkit_free_module(module);
    soundkit_close();
}

TEST(BeatPulse, FiresOncePerThresholdPassed) {
    struct Case {
        int state;
        uint8_t row;
        int new_state;
        int fired;
    };
    const Case cases[] = {
        {0, 7, 0, 0},
        {0, 8, 1, 1},
        {1, 23, 1, 0},
        {1, 24, 2, 1},
        {2, 40, 3, 1},
        {3, 56, 4, 1},
        {0, 30, 2, 2}, // a jump from 5 to 30: two firings in one
                       // frame
        {0, 66, 4, 4},
        {1, 66, 4, 3}, // every threshold at once
        {4, 66, 4, 0},
        {4, 7, 4, 0}, // stays until the row drops below 7
        {4, 6, 0, 0},
        {4, 0, 0, 0}, // re-armed, without firing
        {3, 6, 3, 0},
        {2, 0, 2, 0}, // only state 4 re-arms
    };
    for (const Case &c : cases) {
        int state = c.state;
        EXPECT_EQ(beat_pulse(state, c.row), c.fired) << c.state << " at " << int(c.row);
        EXPECT_EQ(state, c.new_state) << c.state << " at " << int(c.row);
    }
}

TEST(BeatPulse, FiresAtRows8_23_38_53OfEveryPattern) {
    // Frame by frame through three patterns of 64 rows, as sync_music makes
    // the row values.
    int state = 0;
    std::vector<int> fired_rows;
    for (int pattern = 0; pattern < 3; ++pattern)
        for (int row = 0; row < 64; ++row) {
            sync_music_from(uint16_t(pattern << 8 | row), 0);
            for (int n = beat_pulse(state, music_row); n > 0; --n) fired_rows.push_back(row);
        }
    const std::vector<int> expect = {8, 23, 38, 53, 8, 23, 38, 53, 8, 23, 38, 53};
    EXPECT_EQ(fired_rows, expect);
}

TEST(FadeLevel, FallsFromItsOriginInExtendedPrecision) {
    struct Case {
        float origin, seconds;
        int level;
    };
    const float entry = fade_origin_at_entry(10.0f); // 1555
    const float pulse = fade_origin_at_pulse(20.1f);
    const Case cases[] = {
        {entry, 10.0f, 255},
        {entry, 10.5f, 190},
        {entry, 11.95f, 1},   // 1555 - 1553.5
        {entry, 11.9615f, 0}, // just under 1: truncated
        {entry, 12.0f, 0},    // negative: 0
        {entry, 1000.0f, 0},  // an origin far in the past
        // 20.1f is a little above 20.1: x 130 in extended precision is
        // 2613.0000496: the pulse starts at 49, not 50, and an origin of 2650
        // gives 36 where a single-precision product would give 37.
        {pulse, 20.1f, 49},
        {fade_origin_at_pulse(20.0f), 20.0f, 50},
        {2650.0f, 20.1f, 36},
        {pulse, 20.4f, 11}, // 2663 - 2651.99995
        {pulse, 20.5f, 0},
    };
    EXPECT_EQ(entry, 1555.0f);
    for (const Case &c : cases)
        EXPECT_EQ(fade_level(c.origin, c.seconds), c.level) << c.origin << " at " << c.seconds;
}

TEST(SceneTime, DifferenceTimesRateRoundedOnce) {
    struct Case {
        float seconds, start;
        long double rate;
        float t;
    };
    const Case cases[] = {
        {10.0f, 10.0f, 0.2, 0.0f},
        {12.0f, 10.0f, 0.2, 0.4f},
        {12.0f, 10.0f, 15.0f, 30.0f},
        {30.5f, 20.25f, 0.4, 4.1f},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scene_time(c.seconds, c.start, c.rate), c.t) << c.seconds << " " << c.start;
}

} // namespace
