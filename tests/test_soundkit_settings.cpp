// The sound kit's remembered settings: where they live, how they read back,
// what a damaged file does.
#include "music/soundkit_settings.h"
#include "tests/support/folder.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Formats a set of values to text and parses that text into a fresh object, so the writer and the
// reader are held to the same keys and spellings. The outputs cover an audio device with no name,
// one whose name has spaces and a hyphen, and no sound.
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
        // Declared inside the loop, so a value parsed for one output cannot pass for one that the
        // next output failed to read.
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

// Each text is parsed alone and must leave every field at its default. Among them are numbers just
// past a limit (101 for volume), trailing characters (48000x), a number too large for 32 bits
// (99999999999), a missing value, an output of "device" with no name after it, and a line whose
// key is empty.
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
        std::vector<std::string> problems;
        soundkit_settings_parse(std::string(line) + "\n", p, &problems);
        // One problem for the one line, which names it.
        ASSERT_EQ(problems.size(), 1u) << line;
        // rfind with a start position of 0 can match only at the very beginning, so this is a
        // "starts with" check.
        EXPECT_EQ(problems[0].rfind("line 1: \"", 0), 0u) << problems[0];
        // The expected values come from an untouched object rather than from literals, so the test
        // still holds if a default changes.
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

// Windows line ends, leading spaces and tabs, and missing or doubled spaces around the equals sign
// must not become part of a key or value. The unknown key comes last and leaves the values before
// it in force; no problem list is passed here.
TEST(SoundKitSettings, SpacesCommentsAndCarriageReturns) {
    SOUNDKIT_PARAMS p;
    soundkit_settings_parse("# comment\r\n  rate=44100 \r\n\tvolume =  5\r\nunknown = 1\n", p);
    EXPECT_EQ(p.mixing_rate, 44100);
    EXPECT_EQ(p.volume, 5);
}

// The environment belongs to the whole process, so both variables are saved before each test and
// put back after it; otherwise later tests would look for settings under this one's paths.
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
    // Copies the text, since a later setenv may invalidate the pointer getenv returned. The flag
    // keeps an unset variable apart from an empty one.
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
    // first tells whether the variable was set, second holds its value, empty when it was not.
    std::pair<bool, std::string> home_, xdg_;
};

// Only an absolute XDG_CONFIG_HOME is followed: unset, empty and relative values all lead to
// .config under HOME. With HOME empty as well there is no place for the file, and the path is
// empty.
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
    // The last case left XDG_CONFIG_HOME unset and HOME empty, so this path can come only from the
    // explicit setting.
    SOUNDKIT_PARAMS p;
    p.settings_path = "/elsewhere/kit.conf";
    EXPECT_EQ(soundkit_settings_path(p), "/elsewhere/kit.conf");
}

TEST(SoundKitSettingsFile, SaveMakesTheFoldersAndReplacesTheFile) {
    const std::string path = temp_dir() + "/a/b/soundkit.conf";
    SOUNDKIT_PARAMS p;
    SOUNDKIT_PARAMS none;
    // Nothing has been saved yet, not even the folders a and b, and loading a missing file reports
    // false.
    EXPECT_FALSE(soundkit_settings_load(path, none));
    p.volume = 40;
    ASSERT_TRUE(soundkit_settings_save(path, p));
    p.volume = 60;
    ASSERT_TRUE(soundkit_settings_save(path, p));
    SOUNDKIT_PARAMS read;
    ASSERT_TRUE(soundkit_settings_load(path, read));
    EXPECT_EQ(read.volume, 60);
    // Cutting the path at its last slash gives the folder b, which must hold one entry after two
    // saves: the settings file itself.
    EXPECT_EQ(snapshot(path.substr(0, path.rfind('/'))).size(), 1u) // no leftover
        << describe(snapshot(path.substr(0, path.rfind('/'))));
    // A folder that cannot be made fails plainly.
    EXPECT_FALSE(soundkit_settings_save("/proc/velmora/soundkit.conf", p));
}

// Each bad line gets one warning naming the file, the line and what was
// wrong; good lines around it still count, and a file that is no settings
// file at all (too large, a folder, a link to /dev/zero) is one warning and
// the defaults, read within a bounded amount.
TEST(SoundKitSettingsFile, BadFilesAreWarnedAboutAndReadBounded) {
    const std::string dir = temp_dir();
    write_file(dir + "/bad.conf", "# mine\nrate = banana\nvolume = 500\nbuffer = 1024\n"
                                  "no equals here\ncolour = blue\n\x1b[31m = 1\n");
    SOUNDKIT_PARAMS p;
    // Run in a child process so that what the loader prints to standard error can be captured and
    // compared whole.
    const ProcessResult r = run_in_child([&] {
        SOUNDKIT_PARAMS read;
        const bool remembered = soundkit_settings_load(dir + "/bad.conf", read);
        std::printf("%d %d %d %d\n", remembered, read.mixing_rate, read.volume, read.buffer_frames);
    });
    const std::string file = "velmora: " + dir + "/bad.conf: ";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "1 " + std::to_string(p.mixing_rate) + " " + std::to_string(p.volume) + " 1024\n");
    // The warnings come in line order, and the exact comparison also rules out extra ones. The
    // doubled backslash expects the escape character spelled out as the four visible characters
    // \x1b.
    EXPECT_EQ(r.err,
              file + "line 2: \"rate = banana\": rate wants 44100 or 48000; the default is used\n" +
                  file +
                  "line 3: \"volume = 500\": volume wants a whole number from 0 to 100; the "
                  "default is used\n" +
                  file +
                  "line 5: \"no equals here\": not a \"key = value\" line; the default is used\n" +
                  file + "line 6: \"colour = blue\": unknown setting; the default is used\n" +
                  file + "line 7: \"\\x1b[31m = 1\": unknown setting; the default is used\n");

    write_file(dir + "/garbage.conf", std::string(10 << 20, 'x'));
    ASSERT_EQ(mkdir((dir + "/folder.conf").c_str(), 0755), 0);
    // /dev/zero never ends and reports no useful size, so the limit has to apply to the bytes
    // actually read; a loader reading to the end of the file would never return.
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.conf").c_str()), 0);
    const struct {
        const char *name, *said;
    } unusable[] = {
        {"garbage.conf", "larger than 4096 bytes, more than a settings file can need"},
        {"folder.conf", "is a directory"},
        {"zero.conf", "larger than 4096 bytes, more than a settings file can need"},
    };
    // For each of these the load returns 0, the volume stays at its default and the single warning
    // speaks of the whole file instead of a line.
    for (const auto &u : unusable) {
        const std::string path = dir + "/" + u.name;
        const ProcessResult one = run_in_child([&] {
            SOUNDKIT_PARAMS read;
            std::printf("%d %d\n", soundkit_settings_load(path, read), read.volume);
        });
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(one.out, "0 " + std::to_string(p.volume) + "\n");
        EXPECT_EQ(one.err,
                  "velmora: " + path + ": " + u.said + "; the default settings are used\n");
    }
}

} // namespace
