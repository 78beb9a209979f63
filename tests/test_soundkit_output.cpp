// The sound kit playing in real time: the no-sound output on the steady
// clock, an SDL device (SDL's disk driver, which writes what it is handed to
// a file), and the fall-back to no sound when no device opens.
#include "music/soundkit.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Position changes of milky_milky as offline replay gives them, by frame.
struct Change {
    int64_t frame;
    uint16_t position;
};

SOUNDKIT_PARAMS params_for(int device, const std::string &dir) {
    SOUNDKIT_PARAMS p;
    soundkit_fill_defaults(p);
    p.device = device;
    p.setup_screen = SOUNDKIT_SETUP_NEVER;
    p.settings_path = dir + "/none.conf";
    return p;
}

void start(SOUNDKIT_PARAMS p, MODULE &module) {
    ASSERT_TRUE(soundkit_init(p));
    sbinfile file;
    ASSERT_TRUE(
        soundkit_file_open(file, testdata_path("xm/milky_milky.xm").c_str(), SOUNDKIT_READ));
    ASSERT_EQ(soundkit_load_xm(module, file), 0);
    soundkit_file_close(file);
    ASSERT_TRUE(soundkit_upload(module));
    ASSERT_TRUE(soundkit_play(module));
}

void finish(MODULE &module) {
    soundkit_stop();
    soundkit_free_module(module);
    soundkit_close();
}

// The first seconds of the song offline: samples and position changes.
void offline_reference(double seconds, std::vector<int16_t> &samples,
                       std::vector<Change> &changes) {
    MODULE module;
    SOUNDKIT_PARAMS p = params_for(SOUNDKIT_DEVICE_OFFLINE, temp_dir());
    start(p, module);
    const int frames = int(seconds * 48000);
    samples.assign(size_t(frames) * 2, 0);
    int last = -1;
    for (int f = 0; f < frames; f += 64) {
        const uint16_t pos = soundkit_position();
        if (pos != last) changes.push_back({f, pos});
        last = pos;
        soundkit_offline_render(samples.data() + 2 * f, std::min(64, frames - f));
    }
    finish(module);
}

// Polls the kit until its clock passes seconds (or a generous wall-clock
// limit, for a machine that stalls), checking every reading against the
// offline timeline.
void follow(double seconds, const std::vector<Change> &changes) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t last_clock = 0;
    int readings = 0;
    while (soundkit_clock() < uint32_t(seconds * 65536)) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the clock does not advance";
        const uint32_t clock = soundkit_clock();
        const uint16_t pos = soundkit_position();
        ASSERT_GE(clock, last_clock);
        last_clock = clock;
        // The position read just after the clock belongs to a frame at or a
        // little after the clock's.
        const int64_t frame = int64_t(clock) * 48000 / 65536;
        bool seen = false;
        for (size_t i = 0; i < changes.size(); ++i) {
            const int64_t end = i + 1 < changes.size() ? changes[i + 1].frame : INT64_MAX;
            if (end > frame - 1 && changes[i].frame <= frame + 4800)
                seen |= changes[i].position == pos;
        }
        ASSERT_TRUE(seen) << "position " << pos << " at frame " << frame;
        ++readings;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(readings, 10);
}

TEST(SoundKitNoSound, PlaysOnTheSteadyClockLikeOfflineReplay) {
    NEED_TESTDATA();
    std::vector<int16_t> samples;
    std::vector<Change> changes;
    offline_reference(2.0, samples, changes);
    MODULE module;
    start(params_for(SOUNDKIT_DEVICE_NOSOUND, temp_dir()), module);
    EXPECT_EQ(soundkit_output_info().device, SOUNDKIT_DEVICE_NOSOUND);
    follow(0.6, changes);
    const uint32_t at_stop = (soundkit_stop(), soundkit_clock());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(soundkit_clock(), at_stop); // stopped replay holds still
    soundkit_free_module(module);
    soundkit_close();
}

// A paused replay holds its position and clock, and goes on from there.
TEST(SoundKitNoSound, PauseHoldsPositionAndClock) {
    MODULE module;
    start(params_for(SOUNDKIT_DEVICE_NOSOUND, temp_dir()), module);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (soundkit_clock() < 65536 / 4) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the clock does not advance";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    soundkit_pause(true);
    EXPECT_TRUE(soundkit_paused());
    const uint32_t clock = soundkit_clock();
    const uint16_t position = soundkit_position();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(soundkit_clock(), clock);
    EXPECT_EQ(soundkit_position(), position);
    soundkit_pause(false);
    EXPECT_FALSE(soundkit_paused());
    uint32_t last = clock;
    while (soundkit_clock() <= clock) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the clock does not go on";
        ASSERT_GE(soundkit_clock(), last); // never back
        last = soundkit_clock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // It went on from where it stood, not from where the wall clock is: far
    // less than the 200 ms of the pause past it.
    EXPECT_LT(soundkit_clock() - clock, uint32_t(65536 / 10));
    finish(module);
}

class SoundKitSdlDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *v = std::getenv("SDL_AUDIODRIVER");
        had_ = v != nullptr;
        if (v) saved_ = v;
    }
    void TearDown() override {
        if (had_)
            setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    bool had_ = false;
    std::string saved_;
};

TEST_F(SoundKitSdlDriver, TheDeviceGetsExactlyTheOfflineSamples) {
    NEED_TESTDATA();
    std::vector<int16_t> samples;
    std::vector<Change> changes;
    offline_reference(3.0, samples, changes);
    const std::string dir = temp_dir();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
    MODULE module;
    start(params_for(SOUNDKIT_DEVICE_AUDIO, dir), module);
    if (soundkit_output_info().device != SOUNDKIT_DEVICE_AUDIO) {
        finish(module);
        GTEST_SKIP() << "this SDL has no disk audio driver";
    }
    ASSERT_EQ(soundkit_output_info().rate, 48000);
    follow(1.0, changes);
    finish(module);
    const std::string raw = read_file(dir + "/out.raw");
    ASSERT_GT(raw.size(), 48000u * 4 / 2);
    ASSERT_LE(raw.size(), samples.size() * 2);
    ASSERT_EQ(raw.size() % 4, 0u);
    EXPECT_EQ(std::memcmp(raw.data(), samples.data(), raw.size()), 0);
}

TEST_F(SoundKitSdlDriver, NoDeviceFallsBackToNoSound) {
    NEED_TESTDATA();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<int16_t> samples;
    std::vector<Change> changes;
    offline_reference(1.0, samples, changes);
    MODULE module;
    start(params_for(SOUNDKIT_DEVICE_AUDIO, temp_dir()), module);
    EXPECT_EQ(soundkit_output_info().device, SOUNDKIT_DEVICE_NOSOUND);
    follow(0.2, changes);
    finish(module);
}

} // namespace
