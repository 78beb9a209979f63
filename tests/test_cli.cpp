// The demo's command line, its messages without a display, the sound set-up
// screen in a pseudo-terminal, scripts/run and the installed tree, all
// through the real programs.
#include "engine/rgb.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// No display of any kind, the settings in a folder of the test's own.
EnvChanges no_display(const std::string &config) {
    return {{"DISPLAY", nullptr},
            {"WAYLAND_DISPLAY", nullptr},
            {"SDL_VIDEODRIVER", nullptr},
            {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_CONFIG_HOME", config.c_str()}};
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(DemoCommandLine, ErrorsGiveTheUsageAndStatusTwo) {
    const struct {
        std::vector<std::string> args;
        const char *err_has;
    } cases[] = {
        {{"--hlep"}, "unknown option \"--hlep\""},
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--bogus=3"}, "unknown option \"--bogus\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"640", "--bogus"}, "unknown option \"--bogus\""},
        {{"x", "--bogus"}, "unknown option \"--bogus\""},
        {{"--no"}, "ambiguous option \"--no\""},
        {{"--plain=1"}, "--plain takes no value"},
        {{"--scale"}, "--scale wants a value (N)"},
        {{"--scale=0"}, "--scale wants a whole number from 1 to 16, not \"0\""},
        {{"--scale", "17"}, "--scale wants a whole number from 1 to 16, not \"17\""},
        {{"--scale=2x"}, "--scale wants a whole number from 1 to 16, not \"2x\""},
        {{"--fps"}, "--fps wants a value (N)"},
        {{"--fps=0"}, "--fps wants a whole number from 1 to 1000, not \"0\""},
        {{"--capture-scale", "9"}, "--capture-scale wants a whole number from 1 to 8, not \"9\""},
        {{"--audio-offset", "5ms"},
         "--audio-offset wants milliseconds from -1000 to 1000, not \"5ms\""},
        {{"--audio-offset=-1001"},
         "--audio-offset wants milliseconds from -1000 to 1000, not \"-1001\""},
        {{"--data"}, "--data wants a value (DIR)"},
        {{"--capture"}, "--capture wants a value (FILE)"},
        {{"--shot"}, "--shot wants a value (SECONDS)"},
        {{"--shot", "1"}, "--shot wants two values (SECONDS FILE)"},
        {{"--shot=x", "a.png"}, "--shot wants seconds from 0 to 3600, not \"x\""},
        {{"--shot", "3601", "a.png"}, "--shot wants seconds from 0 to 3600, not \"3601\""},
        {{"--bench", "--capture", "a.mp4"},
         "--capture, --shot and --bench each run the show on their own: choose one"},
        {{"--bench-scene", "0"}, "--bench-scene wants a scene from 1 to 11, not \"0\""},
        {{"--bench-scene=12"}, "--bench-scene wants a scene from 1 to 11, not \"12\""},
        {{"--bench-scene", "4", "--shot", "1", "a.png"},
         "--capture, --shot and --bench each run the show on their own: choose one"},
        {{"--shot", "1", "-"},
         "--shot writes a file, and standard output carries the demo's messages: name a file"},
        {{"--capture", "-"},
         "--capture writes a file, and standard output carries the demo's messages: name a file"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin_path("velmora")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = run_program(argv);
        EXPECT_EQ(r.status, 2);
        // Nothing starts: no start-up lines.
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = lines_of(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0], std::string("velmora: ") + c.err_has);
        EXPECT_EQ(err[1].rfind("usage: velmora [640] [options]", 0), 0u) << err[1];
    }
}

TEST(DemoCommandLine, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> out_has;
    } cases[] = {
        {{"--help"},
         {"usage: velmora [640] [options]", "as the first argument", "Escape", "F11",
          "soundkit.conf", "XDG_CONFIG_HOME", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "DISPLAY",
          "--no-vsync", "--setup", "--verbose", "--shot SECONDS FILE", "--bench-scene N",
          "Exit status"}},
        {{"-h"}, {"usage: velmora [640] [options]"}},
        {{"640", "--help"}, {"usage: velmora [640] [options]"}},
        {{"--hel"}, {"usage: velmora [640] [options]"}}, // an unambiguous abbreviation
        {{"--version"}, {std::string("velmora ") + VELMORA_VERSION + "\n"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin_path("velmora")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = run_program(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string &part : c.out_has)
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    // The help names the settings file where this environment puts it.
    const std::string config = temp_dir();
    const ProcessResult r =
        run_program_env({bin_path("velmora"), "--help"}, {{"XDG_CONFIG_HOME", config.c_str()}});
    EXPECT_NE(r.out.find(config + "/velmora/soundkit.conf"), std::string::npos) << r.out;
}

// Without a display the demo still goes through its start-up, loading and
// mode choice; words that mean nothing are each named once and ignored.
TEST(DemoCommandLine, BareWordsWarnAndTheDemoGoesOn) {
    const std::string config = temp_dir();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"641", "--no-sound"}, {"velmora: ignoring \"641\": not an option (see --help)"}},
        {{"640", "foo", "--no-sound", "640"},
         {"velmora: ignoring \"foo\": not an option (see --help)",
          "velmora: ignoring \"640\": it counts only as the first argument"}},
        {{"--scale=2", "--no-sound"}, {}},
        {{"--no-sound", "--", "--scale"},
         {"velmora: ignoring \"--scale\": not an option (see --help)"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin_path("velmora")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The data after a first word, before any "--".
        argv.insert(argv.begin() + 2, {"--data", demo_data_path("")});
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult r = run_program_env(argv, no_display(config));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, startup_lines() + kNoModeMessage);
        std::vector<std::string> want = c.warnings;
        want.push_back("velmora: no window: no display to show it on (DISPLAY and WAYLAND_DISPLAY "
                       "are not set); run it on a display, or render a video with --capture FILE");
        EXPECT_EQ(lines_of(r.err), want) << r.err;
    }
}

// What is missing is said in one line before the mode message; the
// libraries' own complaints (Wayland's about XDG_RUNTIME_DIR, ALSA's about a
// missing card) stay off the terminal.
TEST(DemoCommandLine, NoDisplaySaysWhatIsMissing) {
    const std::string config = temp_dir();
    const struct {
        const char *display, *wayland;
        const char *reason;
    } cases[] = {
        {nullptr, nullptr, "no display to show it on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {":4711", nullptr,
         "the X display \":4711\" (DISPLAY) could not be opened (is an X server running there?)"},
        {nullptr, "velmora-test-none",
         "the Wayland display \"velmora-test-none\" (WAYLAND_DISPLAY) could not be opened"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        EnvChanges env = no_display(config);
        env.push_back({"DISPLAY", c.display});
        env.push_back({"WAYLAND_DISPLAY", c.wayland});
        env.push_back({"XDG_RUNTIME_DIR", nullptr});
        env.push_back({"SDL_AUDIODRIVER", nullptr}); // the system's own sound, whatever it is
        const ProcessResult r =
            run_program_env({bin_path("velmora"), "--data", demo_data_path("")}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, startup_lines() + kNoModeMessage);
        const std::string want = std::string("velmora: no window: ") + c.reason +
                                 "; run it on a display, or render a video with --capture FILE";
        bool found = false;
        for (const std::string &line : lines_of(r.err)) {
            EXPECT_EQ(line.rfind("velmora: ", 0), 0u) << "not the program's own: " << line;
            found = found || line == want;
        }
        EXPECT_TRUE(found) << r.err;
    }
}

// scripts/run in a tree of its own whose set-up and build do nothing and
// whose build holds the real programs and data: "640" reaches the demo first
// and the mode choice follows (here, without a display, the mode message).
TEST(DemoCommandLine, ScriptsRunTakes640First) {
    const std::string root = temp_dir();
    mkdir((root + "/scripts").c_str(), 0755);
    mkdir((root + "/build").c_str(), 0755);
    write_file(root + "/scripts/run", read_file(std::string(VELMORA_SOURCE_DIR) + "/scripts/run"));
    write_file(root + "/scripts/setup", "#!/bin/sh\nexit 0\n");
    write_file(root + "/scripts/build", "#!/bin/sh\nexit 0\n");
    for (const char *s : {"/scripts/run", "/scripts/setup", "/scripts/build"})
        ASSERT_EQ(chmod((root + s).c_str(), 0755), 0);
    ASSERT_EQ(symlink(bin_path("velmora").c_str(), (root + "/build/velmora").c_str()), 0);
    ASSERT_EQ(symlink(demo_data_path("").c_str(), (root + "/build/data").c_str()), 0);
    const std::string config = temp_dir();
    EnvChanges env = no_display(config);
    env.push_back({"DISPLAY", ":4711"}); // set, so that the script plays rather than captures
    const ProcessResult r = run_program_env({root + "/scripts/run", "640", "--no-sound"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, startup_lines() + kNoModeMessage);
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ignoring"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not be opened"), std::string::npos) << r.err;
}

struct TerminalRun {
    std::string out;
    int status = -1;
};

// The demo in a pseudo-terminal; Escape is typed if the set-up screen comes.
TerminalRun run_in_terminal(const std::vector<std::string> &args, const EnvChanges &env,
                            const std::string &cwd) {
    TerminalRun r;
    int master = -1;
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 90;
    std::fflush(stdout);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        for (const auto &[name, value] : env) {
            if (value)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
        exec_program(args[0], args);
    }
    // Either the screen comes, or the run ends on the missing module.
    read_until(master, r.out, "Escape: leave");
    if (r.out.find("Escape: leave") != std::string::npos && write(master, "\x1b", 1) != 1)
        r.out += "(Escape not typed)";
    read_until(master, r.out, "\x01"); // everything up to the end
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    close(master);
    return r;
}

// The set-up screen comes on the first run and with --setup, not with saved
// settings, not with --no-sound and not without a display. The data folder
// lacks "muzo.xm", so that a run past the screen ends at the module.
TEST(DemoSetupScreen, OnlyOnTheFirstRunOrWhenAsked) {
    const struct {
        const char *what;
        bool saved;
        std::vector<std::string> args;
        bool display;
        bool shown;
    } cases[] = {
        {"first run", false, {}, true, true},
        {"settings saved", true, {}, true, false},
        {"settings saved, --setup", true, {"--setup"}, true, true},
        {"first run, --no-sound", false, {"--no-sound"}, true, false},
        {"first run, no display", false, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = temp_dir();
        link_demo_library(dir);
        const std::string config = temp_dir();
        if (c.saved) {
            mkdir((config + "/velmora").c_str(), 0755);
            write_file(config + "/velmora/soundkit.conf", "rate = 44100\n");
        }
        EnvChanges env = no_display(config);
        if (c.display) env.push_back({"SDL_VIDEODRIVER", "dummy"});
        std::vector<std::string> argv = {bin_path("velmora")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TerminalRun r = run_in_terminal(argv, env, dir);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Escape: leave") != std::string::npos, c.shown) << r.out;
        // The terminal turns each newline into a carriage return and a newline.
        std::string out;
        for (char ch : r.out)
            if (ch != '\r') out += ch;
        // Leaving the screen ends with "could not init" alone; the missing
        // module ends with its message and the line that says where it was
        // looked for.
        const std::string end =
            c.shown ? "could not init\n"
                    : "[IMS ERROR]: could not open\nvelmora: muzo.xm not found in the working "
                      "directory";
        const size_t at = out.rfind(end);
        ASSERT_NE(at, std::string::npos) << out;
        if (c.shown) {
            EXPECT_EQ(at + end.size(), out.size()) << out;
        }
    }
}

// `cmake --install` to a prefix of its own: the programs, the data and the
// manual pages in their places, and the installed demo plays from another
// working directory on the installed data.
TEST(Install, TreeHoldsProgramsDataAndManualPages) {
    const std::string prefix = temp_dir();
    const ProcessResult inst =
        run_program({VELMORA_CMAKE, "--install", VELMORA_BIN_DIR, "--prefix", prefix});
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    for (const char *f : {"/bin/velmora", "/bin/velmora-kit", "/share/man/man1/velmora.1",
                          "/share/man/man1/velmora-kit.1"})
        EXPECT_TRUE(exists(prefix + f)) << f;
    for (const char *f : {"super.sex", "muzo.xm"}) {
        const std::string installed = prefix + "/share/velmora/" + f;
        ASSERT_TRUE(exists(installed)) << f;
        EXPECT_EQ(read_file(installed), read_file(demo_data_path(f))) << f;
    }
    const std::string elsewhere = temp_dir();
    const std::string config = temp_dir();
    const ProcessResult shot = run_program_env({prefix + "/bin/velmora", "--shot", "1", "one.png"},
                                               no_display(config), "", elsewhere);
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_TRUE(exists(elsewhere + "/one.png"));
    const ProcessResult check =
        run_program({prefix + "/bin/velmora-kit", "check", prefix + "/share/velmora/super.sex"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

} // namespace
