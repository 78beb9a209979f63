// The sound kit's remembered settings: where they live, how they read back,
// what a damaged file does.
#include "music/soundkit_settings.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(SoundKitSettings, WhatIsWrittenReadsBack) {
    SOUNDKIT_PARAMS written;
    const struct {
        int device;
        const char *name;
    } outputs[] = {{SOUNDKIT_DEVICE_AUDIO, ""},
                   {SOUNDKIT_DEVICE_AUDIO, "Built-in Audio Analog Stereo"},
                   {SOUNDKIT_DEVICE_NOSOUND, ""}};
    for (const auto &o : outputs) {
        written.device = o.device;
        written.device_name = o.name;
        written.mixing_rate = 44100;
        written.interpolation = 2;
        written.stereo_separation = 170;
        written.volume = 35;
        written.buffer_frames = 4096;
        SOUNDKIT_PARAMS read;
        soundkit_settings_parse(soundkit_settings_format(written), read);
        EXPECT_EQ(read.device, o.device);
        EXPECT_EQ(read.device_name, o.name);
        EXPECT_EQ(read.mixing_rate, 44100);
        EXPECT_EQ(read.interpolation, 2);
        EXPECT_EQ(read.stereo_separation, 170);
        EXPECT_EQ(read.volume, 35);
        EXPECT_EQ(read.buffer_frames, 4096);
    }
}

TEST(SoundKitSettings, ValuesOutsideTheChoicesAreIgnored) {
    const char *const lines[] = {
        "rate = 22050",
        "rate = 48000x",
        "rate=",
        "interpolation = 3",
        "interpolation = 16",
        "stereo_separation = 201",
        "stereo_separation = -1",
        "volume = 101",
        "volume = 99999999999",
        "buffer = 1000",
        "buffer = 0",
        "output = device ",
        "output = loud",
        "garbage without equals",
        "= 5",
    };
    for (const char *line : lines) {
        SOUNDKIT_PARAMS p;
        soundkit_settings_parse(std::string(line) + "\n", p);
        const SOUNDKIT_PARAMS d;
        EXPECT_EQ(p.mixing_rate, d.mixing_rate) << line;
        EXPECT_EQ(p.interpolation, d.interpolation) << line;
        EXPECT_EQ(p.stereo_separation, d.stereo_separation) << line;
        EXPECT_EQ(p.volume, d.volume) << line;
        EXPECT_EQ(p.buffer_frames, d.buffer_frames) << line;
        EXPECT_EQ(p.device, d.device) << line;
        EXPECT_EQ(p.device_name, d.device_name) << line;
    }
}

TEST(SoundKitSettings, SpacesCommentsAndCarriageReturns) {
    SOUNDKIT_PARAMS p;
    soundkit_settings_parse("# comment\r\n  rate=44100 \r\n\tvolume =  5\r\nunknown = 1\n", p);
    EXPECT_EQ(p.mixing_rate, 44100);
    EXPECT_EQ(p.volume, 5);
}

class SoundKitSettingsPath : public ::testing::Test {
  protected:
    void SetUp() override {
        save("HOME", home_);
        save("XDG_CONFIG_HOME", xdg_);
    }
    void TearDown() override {
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", xdg_);
    }
    static void save(const char *name, std::pair<bool, std::string> &slot) {
        const char *v = std::getenv(name);
        slot = {v != nullptr, v ? v : ""};
    }
    static void restore(const char *name, const std::pair<bool, std::string> &slot) {
        if (slot.first)
            setenv(name, slot.second.c_str(), 1);
        else
            unsetenv(name);
    }
    std::pair<bool, std::string> home_, xdg_;
};

TEST_F(SoundKitSettingsPath, FollowsXdgConfigHome) {
    struct Case {
        const char *xdg; // null: unset
        const char *home;
        const char *path;
    };
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", "/tmp/cfg/velmora/soundkit.conf"},
        {nullptr, "/home/u", "/home/u/.config/velmora/soundkit.conf"},
        {"", "/home/u", "/home/u/.config/velmora/soundkit.conf"},
        {"relative/cfg", "/home/u", "/home/u/.config/velmora/soundkit.conf"},
        {nullptr, "", ""},
    };
    for (const Case &c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(soundkit_settings_path(SOUNDKIT_PARAMS()), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
    SOUNDKIT_PARAMS p;
    p.settings_path = "/elsewhere/kit.conf";
    EXPECT_EQ(soundkit_settings_path(p), "/elsewhere/kit.conf");
}

TEST(SoundKitSettingsFile, SaveMakesTheFoldersAndReplacesTheFile) {
    const std::string path = temp_dir() + "/a/b/soundkit.conf";
    SOUNDKIT_PARAMS p;
    SOUNDKIT_PARAMS none;
    EXPECT_FALSE(soundkit_settings_load(path, none));
    p.volume = 40;
    ASSERT_TRUE(soundkit_settings_save(path, p));
    p.volume = 60;
    ASSERT_TRUE(soundkit_settings_save(path, p));
    SOUNDKIT_PARAMS read;
    ASSERT_TRUE(soundkit_settings_load(path, read));
    EXPECT_EQ(read.volume, 60);
    struct stat st;
    EXPECT_NE(stat((path + ".new").c_str(), &st), 0); // no leftover
    // A folder that cannot be made fails plainly.
    EXPECT_FALSE(soundkit_settings_save("/proc/velmora/soundkit.conf", p));
}

} // namespace
