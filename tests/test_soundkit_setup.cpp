// The sound kit's set-up screen driven through a pseudo-terminal, and the
// kit's fatal messages as real processes.
#include "music/soundkit.h"
#include "tests/support/end_guard.h"
#include "tests/support/process.h"
#include "tests/support/show_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct TerminalRun {
    std::string out; // what the child wrote to its terminal
    int status = -1; // exit status
    termios after{}; // the terminal's modes once the child has gone
};

// Runs soundkit_init in a child whose standard input and output are a terminal;
// keys are typed once the screen is up. The child prints the settings it got
// and exits 0, or goes the demo's way on failure: "could not init".
TerminalRun run_setup(const std::string &settings, const std::vector<std::string> &keys,
                      int when = SOUNDKIT_SETUP_AUTO) {
    TerminalRun r;
    int master = -1;
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 90;
    std::fflush(stdout);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        allow_process_end();
        setenv("TERM", "xterm", 1);
        SOUNDKIT_PARAMS p;
        soundkit_fill_defaults(p);
        p.settings_path = settings;
        p.setup_screen = when;
        if (!soundkit_init(p)) soundkit_fatal("could not init\r\n");
        std::printf("[rate=%d interpolation=%d separation=%d volume=%d buffer=%d device=%d]\n",
                    p.mixing_rate, p.interpolation, p.stereo_separation, p.volume, p.buffer_frames,
                    p.device);
        std::fflush(stdout);
        _exit(0);
    }
    if (read_until(master, r.out, "Escape: leave")) {
        for (const std::string &k : keys) {
            // One key at a time, as typed: each escape sequence arrives whole.
            if (write(master, k.data(), k.size()) != ssize_t(k.size())) break;
            usleep(20000);
        }
    }
    read_until(master, r.out, "\x01"); // everything up to the end
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    tcgetattr(master, &r.after);
    close(master);
    return r;
}

std::string without_cr(const std::string &s) {
    std::string t;
    for (char c : s)
        if (c != '\r') t += c;
    return t;
}

// The keys as an xterm sends them with the keypad in application mode.
const std::string kDown = "\x1bOB", kRight = "\x1bOC", kLeft = "\x1bOD";

TEST(SoundKitSetupScreen, EscapeLeavesWithCouldNotInit) {
    const std::string settings = temp_dir() + "/soundkit.conf";
    const TerminalRun r = run_setup(settings, {"\x1b"});
    EXPECT_EQ(r.status, 0);
    const std::string out = without_cr(r.out);
    ASSERT_GE(out.size(), 15u);
    EXPECT_EQ(out.substr(out.size() - 15), "could not init\n");
    EXPECT_EQ(out.find("[rate="), std::string::npos);
    // Back in the normal mode: lines are edited and echoed.
    EXPECT_EQ(r.after.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
    // Nothing confirmed, nothing remembered.
    EXPECT_EQ(access(settings.c_str(), F_OK), -1);
}

TEST(SoundKitSetupScreen, ChangesAreConfirmedRememberedAndOfferedAgain) {
    const std::string settings = temp_dir() + "/cfg/soundkit.conf";
    std::vector<std::string> keys = {
        kDown, kLeft,                  // rate 48000 -> 44100
        kDown, kLeft,  kLeft,          // interpolation 8 -> 2
        kDown, kRight, kRight,         // separation 100 -> 120
        kDown, kLeft,  kLeft,  kLeft,  // volume 100 -> 85
        kDown, kRight, kRight, kRight, // buffer 1024 -> 4096, the last choice
        kDown,                         // wraps round to the output row
    };
    for (int i = 0; i < 30; ++i) keys.push_back(kRight); // the last output: No sound
    keys.push_back("\r");
    const TerminalRun first = run_setup(settings, keys);
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string expect =
        "[rate=44100 interpolation=2 separation=120 volume=85 buffer=4096 device=1]";
    EXPECT_NE(first.out.find(expect), std::string::npos) << first.out;
    const std::string file = read_file(settings);
    EXPECT_NE(file.find("rate = 44100"), std::string::npos) << file;
    EXPECT_NE(file.find("output = nosound"), std::string::npos) << file;

    // Asked for again, the screen starts from what was confirmed.
    const TerminalRun second = run_setup(settings, {"\r"}, SOUNDKIT_SETUP_ALWAYS);
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(second.out.find(expect), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("44100 Hz"), std::string::npos);
}

// On a terminal the screen comes on the first run (nothing remembered) and
// when asked for; otherwise the remembered settings are taken as they are.
TEST(SoundKitSetupScreen, ShownOnTheFirstRunAndWhenAsked) {
    const struct {
        const char *what;
        bool remembered;
        int when;
        bool shown;
    } cases[] = {
        {"first run", false, SOUNDKIT_SETUP_AUTO, true},
        {"settings remembered", true, SOUNDKIT_SETUP_AUTO, false},
        {"asked for", true, SOUNDKIT_SETUP_ALWAYS, true},
        {"never, first run", false, SOUNDKIT_SETUP_NEVER, false},
        {"never, remembered", true, SOUNDKIT_SETUP_NEVER, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string settings = temp_dir() + "/soundkit.conf";
        if (c.remembered) write_file(settings, "rate = 44100\n");
        const TerminalRun r = run_setup(settings, {"\r"}, c.when);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Escape: leave") != std::string::npos, c.shown) << r.out;
        const int rate = c.remembered ? 44100 : 48000;
        EXPECT_NE(r.out.find("[rate=" + std::to_string(rate) + " "), std::string::npos) << r.out;
        // What the screen confirmed is remembered; without it nothing is written.
        EXPECT_EQ(access(settings.c_str(), F_OK) == 0, c.remembered || c.shown);
    }
}

TEST(SoundKitSetupScreen, NoTerminalNoScreen) {
    // Without a terminal soundkit_init shows nothing and takes the remembered settings.
    const std::string settings = temp_dir() + "/soundkit.conf";
    write_file(settings, "rate = 44100\nvolume = 30\n");
    const ProcessResult r = run_in_child([&] {
        SOUNDKIT_PARAMS p;
        soundkit_fill_defaults(p);
        p.settings_path = settings;
        const int ok = soundkit_init(p);
        std::printf("%d %d %d", ok, p.mixing_rate, p.volume);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 44100 30");
}

TEST(SoundKitFatal, MessagesGoOutAfterWhatWasPrintedAndEndWithStatusZero) {
    const char *const messages[] = {
        "could not init\r\n",
        "[IMS ERROR]: could not open\r\n",
        "[IMS ERROR]: could not load\r\n",
        "[IMS ERROR]: could not upload\r\n",
        "[IMS ERROR]: could not play\r\n",
    };
    for (const char *m : messages) {
        const ProcessResult r = run_in_child([m] {
            std::printf("loading heavy memory..\n"); // still buffered
            soundkit_fatal(m);
        });
        EXPECT_EQ(r.status, 0) << m;
        EXPECT_EQ(r.out, std::string("loading heavy memory..\n") + m);
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
